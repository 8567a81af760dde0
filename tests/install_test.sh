#!/usr/bin/env bash
# An install into an empty prefix holds exactly the files a user needs, the
# installed program works, and the uninstall target takes every file away.
set -euo pipefail
build=$1
emulator=${2:-}  # runs the installed programs, where they are for another processor
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
expected="bin/tarnkey
bin/tarnkey-dump
share/bash-completion/completions/tarnkey
share/bash-completion/completions/tarnkey-dump
share/doc/tarnkey/NEWS.md
share/doc/tarnkey/README.md
share/doc/tarnkey/changelog
share/doc/tarnkey/copyright
share/doc/tarnkey/tarnkey.ini
share/man/man1/tarnkey-dump.1
share/man/man1/tarnkey.1
share/man/man5/tarnkey.5
share/vim/vimfiles/compiler/tarnkey.vim
share/vim/vimfiles/ftdetect/tarnkey.vim
share/vim/vimfiles/ftplugin/tarnkey.vim
share/vim/vimfiles/syntax/tarnkey.vim
share/zsh/vendor-completions/_tarnkey"
# The language server and its editor files, where it is built.
if [ -e "$build/tarnkey-lsp" ] || [ -e "$build/tarnkey-lsp.exe" ]; then
  expected=$(LC_ALL=C sort <<EOF
$expected
bin/tarnkey-lsp
share/emacs/site-lisp/tarnkey-mode.el
share/man/man1/tarnkey-lsp.1
share/nvim/site/compiler/tarnkey.vim
share/nvim/site/ftdetect/tarnkey.vim
share/nvim/site/ftplugin/tarnkey.lua
share/nvim/site/ftplugin/tarnkey.vim
share/nvim/site/syntax/tarnkey.vim
EOF
)
fi
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
$emulator "$prefix/bin/tarnkey" -o "$prefix/key" "$prefix/share/doc/tarnkey/tarnkey.ini"
$emulator "$prefix/bin/tarnkey-dump" "$prefix/key" >/dev/null
if [ -e "$prefix/bin/tarnkey-lsp" ]; then
  $emulator "$prefix/bin/tarnkey-lsp" --version >/dev/null
fi
rm "$prefix/key"
cmake --build "$build" --target uninstall >/dev/null
left=$(cd "$prefix" && find . -type f -o -type l)
if [ -n "$left" ]; then
  echo "left after uninstalling:" >&2
  echo "$left" >&2
  exit 1
fi
echo "install holds $(echo "$expected" | wc -l) files; the installed programs run; uninstall removes them"
