#!/usr/bin/env bash
# Runs a Windows program under Wine, in the prefix given first (one of the
# build's own), for ctest. Exits 77, which ctest counts as skipped, where
# Wine is not installed or cannot start.
set -u
prefix=$1
shift
loader=
for candidate in /usr/lib/wine/wine64 /usr/bin/wine64 /usr/bin/wine; do
  if [ -x "$candidate" ]; then
    loader=$candidate
    break
  fi
done
if [ -z "$loader" ]; then
  echo "Wine is not installed (Debian: apt-get install wine64): Windows test skipped" >&2
  exit 77
fi
export WINEPREFIX=$prefix WINEDEBUG=-all

# Whether a server of this prefix is running.
serving() {
  local pid
  for pid in $(pgrep -x wineserver64; pgrep -x wineserver); do
    ls -l "/proc/$pid/fd" 2>/dev/null | grep -q " -> $WINEPREFIX\$" && return 0
  done
  return 1
}

# The first start makes the prefix, which takes several seconds. The first
# program of a server starts Wine's services, which keep that program's
# standard streams open for as long as they run: ctest would wait for them
# a minute after the test. So each server is started here, with its
# services, on /dev/null; tests that start together wait for it. It stays
# for a minute after the last program, which makes each start take a tenth
# of a second instead of one. Nothing it starts may keep the lock's
# descriptor.
mkdir -p "$prefix"
exec 9>"$prefix/.made"
flock 9
if [ ! -f "$prefix/system.reg" ] || ! serving; then
  init=
  [ -f "$prefix/system.reg" ] || init=--init
  # The server may have been started meanwhile by a program of another
  # test; then it stays as that one started it.
  if ! { "$(dirname "$loader")/wineserver" -p60; "$loader" wineboot $init; } \
    </dev/null >/dev/null 2>&1 9>&-; then
    echo "Wine cannot start here: Windows test skipped" >&2
    exit 77
  fi
fi
exec 9>&-
exec "$loader" "$@"
