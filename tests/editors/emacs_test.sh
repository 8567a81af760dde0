#!/usr/bin/env bash
# Emacs in batch with eglot, as a user has it after an install: the
# installed tarnkey-mode, the server that its eglot entry starts, and
# flymake's diagnostics, the same as tarnkey -c -W prints.
#   emacs_test.sh SOURCE_DIR BUILD_DIR
. "$(dirname "$0")/common.sh" "$@"
command -v emacs >/dev/null || skip "Emacs is not installed"
emacs --batch --eval "(require 'eglot)" >/dev/null 2>&1 || skip "eglot is not installed"

TARNKEY_SOURCE=$work/typed.tarnkey TARNKEY_OUT=$work/seen timeout 60 \
  emacs --batch -L "$work/usr/share/emacs/site-lisp" -l "$source_dir/tests/editors/eglot.el" \
  </dev/null >"$work/emacs.log" 2>&1 || { cat "$work/emacs.log" >&2; exit 1; }

{ echo "mode tarnkey-mode"; compiler_findings typed.tarnkey; } >want
same want seen "eglot's diagnostics differ from tarnkey -c -W"
echo "Emacs: eglot's diagnostics as tarnkey -c -W says"
