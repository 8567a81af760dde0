#!/usr/bin/env bash
# Neovim, headless, as a user has it after an install: the file type found
# by the installed files, the language server started by their plugin, and
# its diagnostics, edits, completion, quick fix and hover seen through
# Neovim's own client.
#   neovim_test.sh SOURCE_DIR BUILD_DIR
. "$(dirname "$0")/common.sh" "$@"
command -v nvim >/dev/null || skip "Neovim is not installed"

# A prefix other than /usr is added to Neovim's runtime path, as the README
# says.
TARNKEY_SOURCE=$work/typed.tarnkey TARNKEY_OUT=$work/seen timeout 60 \
  nvim --headless --clean --cmd "set runtimepath^=$work/usr/share/nvim/site" \
  -c "luafile $source_dir/tests/editors/neovim.lua" </dev/null >/dev/null 2>"$work/nvim.err" || {
  cat "$work/nvim.err" "$work/seen" >&2
  exit 1
}

grep '^filetype ' seen >got; echo 'filetype tarnkey' >want; same want got "the file type"
compiler_findings typed.tarnkey | sed 's/^/opened /' >want
grep '^opened ' seen >got
same want got "the diagnostics of the opened source differ from tarnkey -c -W"
sed '2s/quit/qiut/' typed.tarnkey >edited.tarnkey
compiler_findings edited.tarnkey | sed 's/^/edited /' >want
grep '^edited ' seen >got
same want got "the diagnostics after an edit differ from tarnkey -c -W"
printf 'completion quit code 24\n' >want
printf "fix Write 'quit' for 'qiut'\n" >>want
printf 'line 3 \tcl\303\251\360\237\230\200 quit\n' >>want
printf 'hover Key \\e[A: the 3 bytes 1B 5B 41, which Up usually sends.\n' >>want
printf 'encoding utf-16\n' >>want
grep -E '^(completion|fix|line 3|hover|encoding) ' seen >got
same want got "completion, quick fix or hover"
sed '3s/qiut/quit/' edited.tarnkey >fixed.tarnkey
compiler_findings fixed.tarnkey | sed 's/^/fixed /' >want
grep '^fixed ' seen >got
same want got "the quick fix did not remove its error, or added a finding"
grep -q '^fixed 3:' seen && { echo "the quick fix left line 3's error" >&2; exit 1; }
echo "Neovim: diagnostics, edit, completion, quick fix and hover as tarnkey -c -W says"
