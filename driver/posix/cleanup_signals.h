// The signals that end a run from outside. While a key file is written to
// a regular file every signal that can end the process and can be held is
// held, so that none takes effect with a temporary file or a torn file on
// disk: those whose default action ends the process (HUP, INT, QUIT, TERM,
// ALRM, USR1, USR2, PIPE, XCPU, VTALRM, PROF, the real-time signals and any
// other that the system has), the signals of a fault (SEGV, BUS, FPE, ILL,
// TRAP, ABRT, SYS), which kill(1), a watchdog or timeout(1) may send too,
// and on Linux the two that the C library keeps for its threads (32 and
// 33), which no program of ours uses. A real fault of the program still
// ends it at once: the kernel unblocks a fault signal that it raises itself.
// A write that waits for a reader (a pipe, a FIFO, a device) holds none.
// While a terminal is in raw mode, the signals that end a run by default
// put it back before they end the process; a fault keeps its own handling,
// so that a sanitizer reports it. A signal whose action is to be ignored
// does nothing, as it would do without the hold: it is never counted as
// waiting, and it is dropped when the hold ends.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdint>

namespace tarnkey::platform {

/// Holds the signals for its lifetime: one that arrives meanwhile takes
/// effect when the hold ends. Holds nest. Never fails.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

  /// Whether one of the signals has arrived and waits for the hold to end:
  /// the run is to end, and whatever has not begun to change is better left
  /// alone.
  static bool any_waiting();

 private:
#if defined(__linux__)
  // The kernel's own set: the C library's sigprocmask drops 32 and 33.
  std::uint64_t saved_ = 0;
#else
  sigset_t saved_;
#endif
};

/// Makes a file-size limit fail a write with EFBIG instead of ending the
/// process. Never fails.
void make_size_limit_an_error();

/// Installs the handlers that put standard input's terminal back, once; a
/// signal that was ignored when the program started stays ignored. Never
/// fails.
void prepare_terminal_signals();

/// The settings that a signal must give standard input's terminal back;
/// null for none. Set it only under a SignalHold, so that the handler sees
/// none or whole ones; `settings` must stay valid until it is cleared.
void set_pending_terminal(const struct termios* settings);

}  // namespace tarnkey::platform
