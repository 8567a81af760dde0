#!/usr/bin/env bash
# A release as a distribution takes it, run by tests/run_all.sh:
#   release_test.sh deb BUILD   the source release of BUILD (cmake --build
#       BUILD --target dist) holds exactly the tracked files, the same
#       bytes each time, and the README's first command works in it
#       unpacked on its own; and its Debian package is the same, byte for
#       byte, as BUILD's, built again in another directory, later, with
#       another umask, locale and time zone
#   release_test.sh zip BUILD   the same for the Windows zip of BUILD, a
#       MinGW build
# A difference is shown with diffoscope where it is installed.
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "release: $*" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
stem=tarnkey-$version

# Shows how two files differ, and fails.
differ() {
  if command -v diffoscope >/dev/null; then
    diffoscope "$1" "$2" >&2 || true
  else
    cmp -l "$1" "$2" | head -20 >&2 || true
    echo "(diffoscope, where installed, shows what differs)" >&2
  fi
  fail "$3"
}

# The source release, unpacked under $work/unpacked/$stem.
cmake --build "$build" --target dist >/dev/null
archive=$build/$stem.tar.gz
mkdir -p "$work/unpacked"
tar -xzf "$archive" -C "$work/unpacked"
tree=$work/unpacked/$stem

if [ "$mode" = deb ]; then
  cp "$archive" "$work/first.tar.gz"
  sleep 1
  cmake --build "$build" --target dist >/dev/null
  cmp -s "$archive" "$work/first.tar.gz" || differ "$work/first.tar.gz" "$archive" \
    "two source releases of one commit differ"
  listed=$(tar -tzf "$archive" | grep -v '/$' | sed "s|^$stem/||" | LC_ALL=C sort)
  tracked=$(git -C "$source_dir" ls-files | LC_ALL=C sort)
  [ "$listed" = "$tracked" ] || { diff <(echo "$tracked") <(echo "$listed") >&2; \
    fail "the source release does not hold exactly the tracked files"; }
  (cd "$build" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
  grep -q " $stem.tar.gz\$" "$build/SHA256SUMS" || fail "SHA256SUMS lacks the source release"

  # The README's first command, in the unpacked release alone.
  quick_start=$(grep -m1 '^    cmake -S \. -B build' "$tree/README.md")
  (cd "$tree" && eval "$quick_start") >"$work/quick-start.log" 2>&1 ||
    { cat "$work/quick-start.log" >&2; fail "the README's first command failed in the release"; }
  [ -s "$tree/tarn.ini" ] || fail "the quick start wrote no tarn.ini"
  "$tree/build/tarnkey-dump" "$tree/tarn.ini" >/dev/null || fail "tarnkey-dump cannot read it"
fi

# The package again, from the unpacked release: another directory, another
# time, umask, locale and time zone.
again=$tree/build-again
case $mode in
  deb) options=(-DCMAKE_BUILD_TYPE=Release -DTARNKEY_LINK=static-c++) generator=DEB
       package=$(cd "$build" && echo tarnkey_"$version"_*.deb) ;;
  zip) options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
       generator=ZIP package=$stem-windows-x86_64.zip ;;
  *) fail "no such mode: $mode" ;;
esac
[ -f "$build/$package" ] || fail "$build holds no $package"
(
  umask 077
  export LC_ALL=C TZ=Pacific/Kiritimati
  cd "$tree"
  cmake -S . -B "$again" -DTARNKEY_TESTS=OFF "${options[@]}" >/dev/null
  cmake --build "$again" -j "$(nproc)" >/dev/null
  cd "$again" && cpack -G $generator >/dev/null
) >"$work/again.log" 2>&1 || { cat "$work/again.log" >&2; fail "the second build failed"; }
cmp -s "$build/$package" "$again/$package" || differ "$build/$package" "$again/$package" \
  "two builds of one source give other bytes in $package"
echo "release: $package is the same from two builds$([ "$mode" = deb ] && echo \
  "; the source release holds the tracked files, is the same twice, and builds")"
