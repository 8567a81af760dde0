#!/usr/bin/env bash
# The uninstall test beside a user's own install under /usr, as the README's
# quick start followed by `cmake --install build --prefix /usr` leaves it:
# the test skips, since the package would replace those files and its purge
# delete them, and the user's files are all there afterwards, unchanged.
# Needs root; runs only with -DTARNKEY_SYSTEM_TESTS=ON, as it installs under
# /usr for its time, and takes that install away again, or fails saying so.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "an install under /usr needs root"
command -v dpkg >/dev/null && command -v cpack >/dev/null || skip "no dpkg or cpack"
[ ! -e /usr/bin/tarnkey ] || skip "/usr/bin/tarnkey is there already"
record=$(mktemp)
# The install goes again whatever happens.
undo() {
  local status=$?
  cmake --build "$build" --target uninstall >/dev/null 2>&1 || status=1
  [ ! -e /usr/bin/tarnkey ] || { echo "the install under /usr is still there" >&2; status=1; }
  rm -f "$record"
  exit $status
}
trap undo EXIT
cmake --install "$build" --prefix /usr >/dev/null
sha256sum /usr/bin/tarnkey /usr/bin/tarnkey-dump >"$record"
status=0
said=$(bash "$here/uninstall_test.sh" "$build") || status=$?
[ $status -eq 77 ] || { echo "the uninstall test did not skip beside a user's install: $status, $said" >&2; exit 1; }
[[ "$said" == *"/usr/"*"belongs to no package"* ]] || { echo "no reason given: $said" >&2; exit 1; }
sha256sum --quiet -c "$record" || { echo "the user's files changed" >&2; exit 1; }
echo "the uninstall test skips beside a user's install under /usr, which it leaves as it was"
