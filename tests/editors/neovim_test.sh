#!/usr/bin/env bash
# Neovim, headless, as a user has it after an install: the file type found
# by the installed files, the language server started by their plugin, and
# its diagnostics, edits, completion, quick fix and hover seen through
# Neovim's own client.
#   neovim_test.sh SOURCE_DIR BUILD_DIR
. "$(dirname "$0")/common.sh" "$@"
command -v nvim >/dev/null || skip "Neovim is not installed"

printf '\357\273\277q quit\nw left\n' >bom.tarnkey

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
cat >want <<'EOF'
omnifunc v:lua.vim.lsp.omnifunc
mapping K buffer tarnkey: explain the key, action or line under the cursor
mapping gra buffer tarnkey: quick fixes of the line
mapping gO buffer tarnkey: the sections and their bindings
omni -2 forw-complete
mapped fix q help
new filetype tarnkey
EOF
grep -E '^(omnifunc|mapping|omni|mapped fix|new filetype) ' seen >got
same want got "the plugin's completion, K, mappings, or the quick fix through the mapping"
for name in renamed new; do
  compiler_findings $name.tarnkey | sed "s/^/$name /" >want
  grep "^$name [0-9]" seen >got
  same want got "the diagnostics of $name.tarnkey differ from tarnkey -c -W"
done
# The byte-order mark is skipped alike; only the compiler sees it to say so.
compiler_findings bom.tarnkey | grep -v 'byte-order mark' | sed 's/^/bom /' >want
grep '^bom ' seen >got
same want got "the diagnostics of a source with a byte-order mark differ from tarnkey -c -W"
# Without tarnkey-lsp on the PATH the plugin says so, once for two sources.
mkdir nvim-alone && ln -s "$(command -v nvim)" nvim-alone/nvim
PATH=$work/nvim-alone "$(command -v timeout)" 60 nvim --headless --clean \
  --cmd "set runtimepath^=$work/usr/share/nvim/site" -c "edit typed.tarnkey" -c "edit bom.tarnkey" \
  -c "lua io.open('messages', 'w'):write(vim.api.nvim_exec('messages', true))" -c 'qall!' \
  </dev/null >/dev/null 2>&1
echo 'tarnkey-lsp is not on the PATH, so tarnkey sources are not checked as you type; install it, or add its directory to the PATH' >want
grep 'tarnkey-lsp' messages >got || true
same want got "the plugin did not say once that the server is missing"
echo "Neovim: diagnostics, edit, completion, quick fix and hover as tarnkey -c -W says;" \
  "the plugin's omnifunc, K and mappings; a renamed, a new and a marked source; no server"
