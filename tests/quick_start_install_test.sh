#!/usr/bin/env bash
# An install after the README's quick start, which builds the compiler and
# tarnkey-dump alone: it installs what was built, says that it leaves the
# language server out, and the uninstall target takes every file and every
# directory that the install made away again. An install that fails part
# way has recorded what it installed before it failed, which the uninstall
# takes away too, and leaves the directories that were there before.
# Usage: tests/quick_start_install_test.sh JOBS (from the source tree).
set -euo pipefail
jobs=${1:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build

cmake -S . -B "$build" -DTARNKEY_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target tarnkey tarnkey-dump >/dev/null

fail() {
  echo "$1" >&2
  exit 1
}
files_in() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }
everything_in() { (cd "$1" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort); }

# Into a prefix that does not exist yet, two directories deep.
prefix=$work/fresh/opt/tarnkey
said=$(cmake --install "$build" --prefix "$prefix" 2>&1) || fail "the install failed: $said"
. tests/installed_files.sh
expected=$installed_files
[ "$(files_in "$prefix")" = "$expected" ] || {
  diff <(echo "$expected") <(files_in "$prefix") || true
  fail "the install after the quick start holds other files"
}
# Where the server could have been built, the install says why it is left out.
if [ -d "$build/CMakeFiles/tarnkey-lsp.dir" ]; then
  grep -q "Not installing tarnkey-lsp and its editor files" <<<"$said" ||
    fail "the install did not say that it leaves the server out: $said"
fi
[ ! -e "$build/install_manifest_Unspecified.txt" ] || fail "the install wrote a part's manifest"
cmake --build "$build" --target uninstall >/dev/null
[ ! -e "$work/fresh" ] || {
  everything_in "$work/fresh" >&2
  fail "the uninstall left what the install made"
}

# An install that fails part way: a file stands where a directory of the
# install goes. What it installed before is recorded and taken away; the
# directory that was there before stays.
prefix=$work/partial
mkdir -p "$prefix/share"
: >"$prefix/share/vim"
if cmake --install "$build" --prefix "$prefix" >/dev/null 2>&1; then
  fail "the install succeeded where a file stands in its way"
fi
[ -f "$prefix/bin/tarnkey" ] || fail "the failing install did not get as far as the programs"
rm "$prefix/share/vim"
cmake --build "$build" --target uninstall >/dev/null
[ "$(everything_in "$prefix")" = "share" ] || {
  everything_in "$prefix" >&2
  fail "the uninstall after a failed install left files, or took the directory that was there"
}
echo "the install after the quick start holds $(echo "$expected" | wc -l) files; the uninstall" \
  "takes them and the directories made, after a failed install too"
