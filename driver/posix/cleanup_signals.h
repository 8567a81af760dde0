// The signals that end a run from outside: every one whose default action
// ends the process and that can be caught (HUP, INT, QUIT, TERM, ALRM,
// USR1, USR2, PIPE, XCPU, VTALRM, PROF, the real-time signals and the
// like). They undo what is pending, the temporary file of a key file or
// the raw mode of a terminal, and then end the process as they would have;
// while a regular file is written in place, they are held and take effect
// once it is whole. The signals of a fault in the program itself (SEGV,
// BUS, FPE, ILL, TRAP, ABRT, SYS) keep their own handling: a sanitizer
// reports them, and holding them would not make the file whole.
#pragma once

#include <signal.h>
#include <termios.h>

namespace tarnkey::platform {

/// Installs the handlers, once; a signal that was ignored when the program
/// started stays ignored. Also makes a file-size limit fail a write with
/// EFBIG instead of ending the process. Never fails.
void prepare_cleanup_signals();

/// Holds the signals for its lifetime: one that arrives meanwhile takes
/// effect when the hold ends.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t saved_;
};

/// The temporary file `name` in the directory `dir` that a signal must
/// remove; null for none. Set it only under a SignalHold, so that the
/// handler sees no name or a whole one; `name` must stay valid until it is
/// cleared (PendingTemporary does both).
void set_pending_temporary(int dir, const char* name);

/// The settings that a signal must give standard input's terminal back;
/// null for none. The same rules as for set_pending_temporary hold.
void set_pending_terminal(const struct termios* settings);

}  // namespace tarnkey::platform
