#!/usr/bin/env bash
# An install into an empty prefix holds exactly the files a user needs, the
# installed program works, and the uninstall target takes every file away,
# and every directory that the install made; so too for an install under
# /usr into a DESTDIR, as a packager's. A build whose server was left out
# because nlohmann-json was not found (TARNKEY_SERVER=AUTO) refuses the
# install into a DESTDIR, with its reason, and leaves nothing there.
set -euo pipefail
build=$1
emulator=${2:-}  # runs the installed programs, where they are for another processor
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
. "$(dirname "$0")/installed_files.sh"
expected=$installed_files
# The language server and its editor files, where it is built.
if [ -e "$build/tarnkey-lsp" ] || [ -e "$build/tarnkey-lsp.exe" ]; then
  expected=$(printf '%s\n%s\n' "$installed_files" "$server_files" | LC_ALL=C sort)
fi
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
$emulator "$prefix/bin/tarnkey" -o "$prefix/key" "$prefix/share/doc/tarnkey/examples/tarnkey.ini"
$emulator "$prefix/bin/tarnkey-dump" "$prefix/key" >/dev/null
if [ -e "$prefix/bin/tarnkey-lsp" ]; then
  $emulator "$prefix/bin/tarnkey-lsp" --version >/dev/null
fi
rm "$prefix/key"
# Nothing is left but the prefix, which was there before.
uninstalled() {
  cmake --build "$build" --target uninstall >/dev/null
  left=$(cd "$prefix" && find . -mindepth 1)
  if [ -n "$left" ]; then
    echo "left after uninstalling$1:" >&2
    echo "$left" >&2
    exit 1
  fi
}
uninstalled ""
if [ ! -e "$build/tarnkey-lsp" ] && [ ! -e "$build/tarnkey-lsp.exe" ] &&
  grep -qx 'TARNKEY_SERVER:STRING=AUTO' "$build/CMakeCache.txt"; then
  if said=$(DESTDIR=$prefix/root cmake --install "$build" --prefix /usr 2>&1); then
    echo "a build that lacks the server unasked was installed into a DESTDIR" >&2
    exit 1
  fi
  grep -q 'This build has no tarnkey-lsp' <<<"$said" || { echo "$said" >&2; exit 1; }
  [ -z "$(find "$prefix" -mindepth 1 -type f)" ] || { echo "the refused install left files" >&2; exit 1; }
  echo "install holds $(echo "$expected" | wc -l) files; the installed programs run; uninstall" \
    "removes them and the directories made; without the server unasked, a DESTDIR is refused"
  exit 0
fi
DESTDIR=$prefix/root cmake --install "$build" --prefix /usr >/dev/null
[ -x "$prefix/root/usr/bin/tarnkey" ] || { echo "DESTDIR=$prefix/root installed no tarnkey" >&2; exit 1; }
uninstalled " the install into DESTDIR"
echo "install holds $(echo "$expected" | wc -l) files; the installed programs run; uninstall removes" \
  "them and the directories made, from a prefix and from a DESTDIR"
