#include "driver/posix/cleanup_signals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace tarnkey::platform {

namespace {

// The signals that do not end a run from outside: those that cannot be
// caught, those whose default action is to stop, go on or do nothing, a
// fault of the program's own, and SIGXFSZ, which a run ignores. Every
// other signal, the real-time ones and any that a system adds, ends a
// process by default.
constexpr int NOT_ENDING[] = {
    SIGKILL, SIGSTOP, SIGCHLD, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU, SIGURG,  SIGWINCH,
    SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP, SIGABRT, SIGSYS,  SIGXFSZ,
};

// Made once, on the first hold.
const sigset_t& ending_set() {
  static const sigset_t set = [] {
    sigset_t signals;
    sigfillset(&signals);
    for (int s : NOT_ENDING) sigdelset(&signals, s);
    return signals;
  }();
  return set;
}

// A lock-free atomic, which a signal handler may read.
std::atomic<const struct termios*> pending_terminal{nullptr};

extern "C" void restore_and_reraise(int signal_number) {
  if (const struct termios* settings = pending_terminal.load())
    ::tcsetattr(STDIN_FILENO, TCSANOW, settings);
  std::signal(signal_number, SIG_DFL);
  // Blocked while the handler runs, the signal takes effect as it returns.
  std::raise(signal_number);
}

}  // namespace

SignalHold::SignalHold() { sigprocmask(SIG_BLOCK, &ending_set(), &saved_); }

SignalHold::~SignalHold() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

bool SignalHold::any_waiting() {
  sigset_t waiting;
  if (sigpending(&waiting) != 0) return false;
#ifdef __GLIBC__
  sigandset(&waiting, &waiting, &ending_set());
  return sigisemptyset(&waiting) == 0;
#else
  for (int s = 1; s < NSIG; ++s)
    if (sigismember(&waiting, s) == 1 && sigismember(&ending_set(), s) == 1) return true;
  return false;
#endif
}

void make_size_limit_an_error() {
  static bool made = false;
  if (made) return;
  made = true;
  std::signal(SIGXFSZ, SIG_IGN);
}

void prepare_terminal_signals() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  // A signal that was ignored when we started is set back at once, while
  // the signals are held, so that it cannot reach the handler in between.
  SignalHold hold;
  struct sigaction action {};
  action.sa_handler = restore_and_reraise;
  sigemptyset(&action.sa_mask);
  for (int s = 1; s < NSIG; ++s) {
    if (sigismember(&ending_set(), s) != 1) continue;
    struct sigaction old_action {};
    if (::sigaction(s, &action, &old_action) == 0 && old_action.sa_handler == SIG_IGN)
      ::sigaction(s, &old_action, nullptr);
  }
}

void set_pending_terminal(const struct termios* settings) { pending_terminal.store(settings); }

}  // namespace tarnkey::platform
