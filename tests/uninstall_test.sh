#!/usr/bin/env bash
# The README's order, as a user follows it: an install into a prefix, then
# the Debian package of the same build installed with dpkg, then the
# uninstall target. The uninstall takes away the prefix's files, and only
# them: the package's files are all still there (dpkg -V finds nothing
# missing), and a file changed since the install is left, with a message.
# Needs root and dpkg, no tarnkey package installed before, and none of
# the package's files there already outside a package (a user's own
# `cmake --install build --prefix /usr`, which the package would replace
# and the purge take away); else skipped (77). It changes the machine while it runs, and so runs only in a
# build configured with -DTARNKEY_SYSTEM_TESTS=ON; at the end the package
# is purged again, or the test fails and says so.
set -euo pipefail
build=$(cd "$1" && pwd)
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "dpkg -i needs root"
command -v dpkg >/dev/null && command -v cpack >/dev/null || skip "no dpkg or cpack"
if dpkg-query -W -f '${Status}' tarnkey 2>/dev/null | grep -q installed; then
  skip "a tarnkey package is installed here already"
fi
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(echo "$build"/tarnkey_*_"$(dpkg --print-architecture)".deb)
while read -r path; do
  path=${path#.}
  [ -e "$path" ] || [ -L "$path" ] || continue
  [ -d "$path" ] && [ ! -L "$path" ] && continue
  dpkg -S "$path" >/dev/null 2>&1 ||
    skip "$path is there and belongs to no package: installing the package would replace it"
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t)
prefix=$(mktemp -d)
# dpkg fails at once where another dpkg holds its lock: the purge is tried
# again for up to two minutes, and then checked.
purge() {
  local tries=0
  until dpkg --purge tarnkey >/dev/null 2>&1 || [ $((tries += 1)) -ge 120 ]; do sleep 1; done
  case $(dpkg-query -W -f '${db:Status-Status}' tarnkey 2>/dev/null || echo not-installed) in
    not-installed) ;;
    *) echo "the tarnkey package that the test installed is still there: dpkg --purge tarnkey" >&2
       return 1 ;;
  esac
}
trap 'status=$?; rm -rf "$prefix"; purge || status=1; exit $status' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
dpkg -i "$deb" >/dev/null
echo "# mine" >>"$prefix/share/doc/tarnkey/examples/tarnkey.ini"
out=$(cmake --build "$build" --target uninstall)

left=$(cd "$prefix" && find . -type f | sed 's|^\./||')
if [ "$left" != "share/doc/tarnkey/examples/tarnkey.ini" ]; then
  printf 'left under the prefix:\n%s\n' "$left" >&2
  exit 1
fi
grep -qF "Left $prefix/share/doc/tarnkey/examples/tarnkey.ini: it has changed since it was installed" \
  <<<"$out" || { echo "no message for the changed file: $out" >&2; exit 1; }
if [ -n "$(dpkg -V tarnkey)" ]; then
  dpkg -V tarnkey >&2
  echo "the uninstall touched the package's files" >&2
  exit 1
fi
for file in $(dpkg -L tarnkey); do
  [ -e "$file" ] || { echo "missing: $file" >&2; exit 1; }
done
# The record keeps the file that was left, and nothing else.
out=$(cmake --build "$build" --target uninstall)
grep -q "Left .*tarnkey.ini" <<<"$out" || { echo "$out" >&2; exit 1; }
echo "the uninstall removed the files of the install, left the changed one and every file of the package"
