#!/usr/bin/env bash
# Runs every test, from a fresh Debian machine: installs what the tests need
# and the machine lacks, then builds tarnkey, with warnings as errors, and
# tests it in
#   a release build, whose Debian package is checked with lintian;
#   a build with AddressSanitizer and UndefinedBehaviorSanitizer that stops
#   at the first finding;
#   a build with clang and libc++, so that the code relies on no one
#   standard library;
#   a Windows build, cross-compiled with MinGW-w64 and run under Wine, whose
#   key files are compared with the release build's; its zip is made;
# and then runs the libFuzzer targets for a bounded time (FUZZ_SECONDS,
# default 60).
#
# TARNKEY_INSTALL=no skips the installing, for a machine set up by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

# The Debian packages the tests use, each with a file that shows it is
# there.
install_missing() {
  local need=() package probe
  while read -r package probe; do
    compgen -G "$probe" >/dev/null || command -v "$probe" >/dev/null 2>&1 || need+=("$package")
  done <<'EOF'
cmake cmake
g++ g++
libgtest-dev /usr/include/gtest/gtest.h
clang clang++
libclang-rt-14-dev /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a
gdb gdb
strace strace
groff-base groff
mandoc mandoc
lintian lintian
vim vim
zsh zsh
e2fsprogs mkfs.ext4
googletest /usr/src/googletest/CMakeLists.txt
libc++-14-dev /usr/lib/llvm-14/lib/libc++.a
libc++abi-14-dev /usr/lib/llvm-14/lib/libc++abi.a
g++-mingw-w64-x86-64-posix x86_64-w64-mingw32-g++-posix
wine64 /usr/lib/wine/wine64
unzip unzip
EOF
  [ ${#need[@]} -eq 0 ] && return
  [ "${TARNKEY_INSTALL:-yes}" = no ] && { echo "not installing: ${need[*]}" >&2; return; }
  local as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  echo "== installing ${need[*]}"
  "${as_root[@]}" apt-get update
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${need[@]}"
}
install_missing

jobs=$(nproc 2>/dev/null || echo 2)

build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DTARNKEY_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== release build"
build_and_test build-release -DCMAKE_BUILD_TYPE=Release

echo "== Debian package"
(cd build-release && cpack -G DEB >/dev/null)
dpkg-deb -c build-release/tarnkey_*_amd64.deb | awk '{ print $NF }'
# Each line of the long description is indented once, as dpkg shows prose.
if dpkg-deb -f build-release/tarnkey_*_amd64.deb Description | grep -q '^  '; then
  echo "the package description has a preformatted line" >&2
  exit 1
fi
if command -v lintian >/dev/null; then
  lintian build-release/tarnkey_*_amd64.deb 2>&1 | tee build-release/lintian.log
  if grep -qE '^(E|W):' build-release/lintian.log; then
    echo "lintian found errors or warnings" >&2
    exit 1
  fi
fi
echo "== sanitizer build"
build_and_test build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTARNKEY_SANITIZE=ON

echo "== clang and libc++ build"
CXX=clang++ build_and_test build-libcxx -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DTARNKEY_GTEST_FROM_SOURCE=ON

echo "== Windows build, tested under Wine"
build_and_test build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTARNKEY_LINUX_BINARY_DIR="$PWD/build-release"
(cd build-windows && cpack -G ZIP >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
stem=tarnkey-$version-windows-x86_64
zip=build-windows/$stem.zip
listed=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
expected=$(printf "$stem/%s\n" LICENSE README.md doc/tarnkey-dump.1.html doc/tarnkey.1.html \
  doc/tarnkey.5.html tarnkey-dump.exe tarnkey.exe tarnkey.ini)
if [ "$listed" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$listed") >&2 || true
  echo "the Windows zip does not hold what it should" >&2
  exit 1
fi
echo "$zip holds $(echo "$listed" | wc -l) files"

# The fuzz targets, for a bounded time each (FUZZ_SECONDS, default 60).
# New inputs go to a scratch corpus; the seeds in the repository stay.
echo "== fuzz build"
if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: fuzzing skipped" >&2
  exit 0
fi
CXX=clang++ cmake -S . -B build-fuzz -DTARNKEY_FUZZ=ON -DTARNKEY_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$jobs" --target fuzz_source fuzz_keyfile
for target in source keyfile; do
  scratch=build-fuzz/corpus-$target
  mkdir -p "$scratch"
  echo "== fuzzing $target for ${FUZZ_SECONDS:-60} s"
  build-fuzz/tests/fuzz/fuzz_$target -max_total_time="${FUZZ_SECONDS:-60}" \
    -dict=tests/fuzz/tarnkey.dict -print_final_stats=1 \
    -artifact_prefix=build-fuzz/ "$scratch" tests/fuzz/corpus/$target
done
