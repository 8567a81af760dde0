#!/usr/bin/env bash
# Makes the Windows zip in the build directory given and checks that it
# holds exactly what a Windows user needs.
set -euo pipefail
build=$1
(cd "$build" && cpack -G ZIP >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
stem=tarnkey-$version-windows-x86_64
zip=$build/$stem.zip
listed=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
expected=$(printf "$stem/%s\n" LICENSE README.md doc/tarnkey-dump.1.html doc/tarnkey.1.html \
  doc/tarnkey.5.html tarnkey-dump.exe tarnkey.exe tarnkey.ini)
if [ "$listed" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$listed") >&2 || true
  echo "the Windows zip does not hold what it should" >&2
  exit 1
fi
echo "$zip holds $(echo "$listed" | wc -l) files"
