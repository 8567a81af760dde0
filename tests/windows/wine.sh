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
# The first start makes the prefix, which takes several seconds; tests that
# start together wait for it.
mkdir -p "$prefix"
if ! flock "$prefix/.made" sh -c '[ -f "$WINEPREFIX/system.reg" ] || "$0" wineboot --init' \
  "$loader" >/dev/null 2>&1; then
  echo "Wine cannot start here: Windows test skipped" >&2
  exit 77
fi
# A server that stays for a minute after the last program makes each start
# take a tenth of a second instead of one.
"$(dirname "$loader")/wineserver" -p60 >/dev/null 2>&1
exec "$loader" "$@"
