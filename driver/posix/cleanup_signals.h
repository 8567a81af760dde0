// The signals that end a run early (HUP, INT, QUIT, TERM) while a key file
// is written: they remove the temporary file, if one is pending, and then
// end the process as they would have; while the key file is written in
// place, they are held and take effect once it is whole.
#pragma once

#include <signal.h>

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
/// cleared.
void set_pending_temporary(int dir, const char* name);

}  // namespace tarnkey::platform
