#!/usr/bin/env bash
# Emacs in batch with eglot, as a user has it after an install: the
# installed tarnkey-mode, the server that its eglot entry starts, and
# flymake's diagnostics, the same as tarnkey -c -W prints.
#   emacs_test.sh SOURCE_DIR BUILD_DIR
. "$(dirname "$0")/common.sh" "$@"
command -v emacs >/dev/null || skip "Emacs is not installed"
emacs --batch --eval "(require 'eglot)" >/dev/null 2>&1 || skip "eglot is not installed"

printf '\357\273\277q quit\nw left\n' >bom.tarnkey
TARNKEY_SOURCE=$work/typed.tarnkey TARNKEY_OUT=$work/seen timeout 60 \
  emacs --batch -L "$work/usr/share/emacs/site-lisp" -l "$source_dir/tests/editors/eglot.el" \
  </dev/null >"$work/emacs.log" 2>&1 || { cat "$work/emacs.log" >&2; exit 1; }

{ echo "mode tarnkey-mode"; compiler_findings typed.tarnkey; } >want
grep -E '^(mode |[0-9])' seen >got
same want got "eglot's diagnostics differ from tarnkey -c -W"
cat >want <<'EOF'
face key font-lock-constant-face
face action font-lock-function-name-face
face variable font-lock-variable-name-face
completed '#'
completed '#command'
EOF
grep -E '^(face|completed) ' seen >got
same want got "the mode's faces, or completion after a '#'"
compiler_findings renamed.tarnkey | sed 's/^/renamed /' >want
grep '^renamed ' seen >got
same want got "the diagnostics of a source written under another name differ from tarnkey -c -W"
compiler_findings bom.tarnkey | grep -v 'byte-order mark' | sed 's/^/bom /' >want
grep '^bom ' seen >got
same want got "the diagnostics of a source with a byte-order mark differ from tarnkey -c -W"
echo "Emacs: eglot's diagnostics as tarnkey -c -W says, of a renamed and a marked source too;" \
  "the mode's faces; completion after a '#'"
