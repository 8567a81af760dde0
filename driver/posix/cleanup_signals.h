// The signals that end a run from outside: every one whose default action
// ends the process and that can be caught (HUP, INT, QUIT, TERM, ALRM,
// USR1, USR2, PIPE, XCPU, VTALRM, PROF, the real-time signals and any
// other that the system has). While a key file is written to a regular file they are held, so
// that none takes effect with a temporary file or a torn file on disk; a
// write that waits for a reader (a pipe, a FIFO, a device) holds none.
// While a terminal is in raw mode, they put it back before they end the
// process. The signals of a fault in the program itself (SEGV, BUS, FPE,
// ILL, TRAP, ABRT, SYS) keep their own handling: a sanitizer reports them,
// and holding them would not make a file whole.
#pragma once

#include <signal.h>
#include <termios.h>

namespace tarnkey::platform {

/// Holds the signals for its lifetime: one that arrives meanwhile takes
/// effect when the hold ends.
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
  sigset_t saved_;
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
