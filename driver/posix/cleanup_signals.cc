#include "driver/posix/cleanup_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace tarnkey::platform {

namespace {

// Each signal that ends a process by default and may come from outside.
// Where a system lacks one, it is simply not listed.
constexpr int CLEANUP_SIGNALS[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE, SIGXCPU, SIGVTALRM,
#ifdef SIGPROF
    SIGPROF,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

// The real-time signals end a process by default too.
template <typename Each>
void for_each_cleanup_signal(Each each) {
  for (int s : CLEANUP_SIGNALS) each(s);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) each(s);
#endif
}

// Lock-free atomics, which a signal handler may read.
std::atomic<int> pending_directory{-1};
std::atomic<const char*> pending_name{nullptr};
std::atomic<const struct termios*> pending_terminal{nullptr};

extern "C" void remove_and_reraise(int signal_number) {
  if (const char* name = pending_name.load()) ::unlinkat(pending_directory.load(), name, 0);
  if (const struct termios* settings = pending_terminal.load())
    ::tcsetattr(STDIN_FILENO, TCSANOW, settings);
  std::signal(signal_number, SIG_DFL);
  // Blocked while the handler runs, the signal takes effect as it returns.
  std::raise(signal_number);
}

sigset_t cleanup_set() {
  sigset_t set;
  sigemptyset(&set);
  for_each_cleanup_signal([&](int s) { sigaddset(&set, s); });
  return set;
}

}  // namespace

SignalHold::SignalHold() {
  const sigset_t set = cleanup_set();
  sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalHold::~SignalHold() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

void prepare_cleanup_signals() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  std::signal(SIGXFSZ, SIG_IGN);
  // A signal that was ignored when we started is set back at once, while
  // the signals are held, so that it cannot reach the handler in between.
  SignalHold hold;
  struct sigaction action {};
  action.sa_handler = remove_and_reraise;
  sigemptyset(&action.sa_mask);
  for_each_cleanup_signal([&](int s) {
    struct sigaction old_action {};
    if (::sigaction(s, &action, &old_action) == 0 && old_action.sa_handler == SIG_IGN)
      ::sigaction(s, &old_action, nullptr);
  });
}

void set_pending_terminal(const struct termios* settings) { pending_terminal.store(settings); }

void set_pending_temporary(int dir, const char* name) {
  pending_directory.store(dir);
  pending_name.store(name);
}

}  // namespace tarnkey::platform
