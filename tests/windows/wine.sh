#!/usr/bin/env bash
# Runs a Windows program under Wine, in the prefix given first (one of the
# build's own), for ctest, with the program's status; a start that Wine
# fails before the program runs is tried again (below). Exits 77, which
# ctest counts as skipped, where Wine is not installed or cannot start.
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

# Now and then Wine cannot start a program at all: where the kernel's
# randomised layout has put something on the page that Wine must map for
# the system's shared data, it ends with status 1 before the program runs,
# and says only "failed to map the shared user data", which is an error of
# its own that WINEDEBUG=-all keeps quiet. It did so once in some two
# thousand runs here. As nothing of the program ran, not even a read of
# its input, it is started again; each restart is counted in restarts.log
# of the prefix, for tests/run_all.sh to list. Its messages are held back
# until then, and the error is shown where every attempt failed so.
export WINEDEBUG=-all,err+virtual
errors=$(mktemp) || exit 1
trap 'rm -f "$errors"' EXIT
for attempt in 1 2 3; do
  "$loader" "$@" 2>"$errors"
  status=$?
  if [ $status -eq 0 ] || [ $attempt -eq 3 ] ||
    ! grep -q 'failed to map the shared user data' "$errors"; then
    break
  fi
  echo "$*" >>"$prefix/restarts.log"
done
cat "$errors" >&2
exit "$status"
