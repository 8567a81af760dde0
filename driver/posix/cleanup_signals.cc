#include "driver/posix/cleanup_signals.h"

#include <unistd.h>

#include <atomic>
#include <bit>
#include <csignal>
#include <iterator>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace tarnkey::platform {

namespace {

// The signals that cannot be caught, and those whose default action is to
// stop, go on or do nothing. SIGXFSZ is ignored by a run. None of them is
// held: every other signal would end the process.
constexpr int NOT_HELD[] = {
    SIGKILL, SIGSTOP, SIGCHLD, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU, SIGURG, SIGWINCH, SIGXFSZ,
};

// The signals of a fault. They are held like the others, but they do not
// put a terminal back: their handling is the C library's or a sanitizer's.
constexpr int FAULTS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS};

// The signals whose handler puts a terminal back: those that end a run by
// default and are no fault. Made once, on the first use.
const sigset_t& terminal_set() {
  static const sigset_t set = [] {
    sigset_t signals;
    sigfillset(&signals);
    for (int s : NOT_HELD) sigdelset(&signals, s);
    for (int s : FAULTS) sigdelset(&signals, s);
    return signals;
  }();
  return set;
}

#if defined(__linux__)
// The kernel numbers its signals 1 to 64, and bit N-1 of its set stands for
// signal N on every processor.
constexpr std::uint64_t held_bits() {
  std::uint64_t bits = ~std::uint64_t{0};
  for (int s : NOT_HELD) bits &= ~(std::uint64_t{1} << (s - 1));
  return bits;
}
constexpr std::uint64_t HELD = held_bits();
// What the kernel's calls take: its set is 64 bits on every processor, in
// one or two words of the processor's own order.
struct KernelSet {
  unsigned long words[64 / (8 * sizeof(unsigned long))];
};
static_assert(sizeof(KernelSet) == 8);

KernelSet kernel_set(std::uint64_t bits) {
  KernelSet set{};
  constexpr unsigned per_word = 8 * sizeof(unsigned long);
  for (unsigned i = 0; i < std::size(set.words); ++i)
    set.words[i] = static_cast<unsigned long>(bits >> (i * per_word));
  return set;
}

std::uint64_t bits_of(const KernelSet& set) {
  std::uint64_t bits = 0;
  constexpr unsigned per_word = 8 * sizeof(unsigned long);
  for (unsigned i = 0; i < std::size(set.words); ++i)
    bits |= static_cast<std::uint64_t>(set.words[i]) << (i * per_word);
  return bits;
}

// The kernel's record of a signal's action, as rt_sigaction gives it: the
// handler first, on every processor that this is built for, and room for
// the largest of its layouts.
#if defined(__mips__) || defined(__alpha__)
#error "the kernel's sigaction does not begin with the handler on this processor"
#endif
struct KernelAction {
  void (*handler)(int);
  unsigned long rest[8];
};

// Whether signal `s` is to be ignored: it does nothing when it comes
// (SIGHUP under nohup, SIGINT and SIGQUIT in a script's background job).
// Held, it waits as pending, and is dropped when the hold ends.
bool ignored(int s) {
  KernelAction action{};
  return ::syscall(SYS_rt_sigaction, s, nullptr, &action, sizeof(KernelSet)) == 0 &&
         action.handler == SIG_IGN;
}

// The kernel's own call, which takes every signal: the C library's wrapper
// leaves out 32 and 33. It fails only for a bad argument.
std::uint64_t change_mask(int how, std::uint64_t bits) {
  const KernelSet set = kernel_set(bits);
  KernelSet old{};
  ::syscall(SYS_rt_sigprocmask, how, &set, &old, sizeof(KernelSet));
  return bits_of(old);
}
#else
// POSIX systems other than Linux, whose C library's set is the kernel's.
// No build here compiles this branch, since each is for Linux or Windows:
// the signal tests (the ending signals of tests/output_safety_test.cc and
// tests/keys_test.cc) hold it on a port to such a system, as they hold the
// Linux branch here.
//
// Made once, on the first hold.
const sigset_t& held_set() {
  static const sigset_t set = [] {
    sigset_t signals;
    sigfillset(&signals);
    for (int s : NOT_HELD) sigdelset(&signals, s);
    return signals;
  }();
  return set;
}

bool ignored(int s) {
  struct sigaction action {};
  return ::sigaction(s, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}
#endif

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

#if defined(__linux__)
SignalHold::SignalHold() : saved_(change_mask(SIG_BLOCK, HELD)) {}

SignalHold::~SignalHold() { change_mask(SIG_SETMASK, saved_); }

bool SignalHold::any_waiting() {
  KernelSet waiting{};
  if (::syscall(SYS_rt_sigpending, &waiting, sizeof(KernelSet)) != 0) return false;
  // Only those that would do something: an ignored one is dropped when
  // the hold ends. Their actions are asked only where one is waiting.
  for (std::uint64_t bits = bits_of(waiting) & HELD; bits != 0; bits &= bits - 1)
    if (!ignored(std::countr_zero(bits) + 1)) return true;
  return false;
}
#else
SignalHold::SignalHold() { sigprocmask(SIG_BLOCK, &held_set(), &saved_); }

SignalHold::~SignalHold() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

bool SignalHold::any_waiting() {
  sigset_t waiting;
  if (sigpending(&waiting) != 0) return false;
  for (int s = 1; s < NSIG; ++s)
    if (sigismember(&waiting, s) == 1 && sigismember(&held_set(), s) == 1 && !ignored(s))
      return true;
  return false;
}
#endif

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
    if (sigismember(&terminal_set(), s) != 1) continue;
    struct sigaction old_action {};
    if (::sigaction(s, &action, &old_action) == 0 && old_action.sa_handler == SIG_IGN)
      ::sigaction(s, &old_action, nullptr);
  }
}

void set_pending_terminal(const struct termios* settings) { pending_terminal.store(settings); }

}  // namespace tarnkey::platform
