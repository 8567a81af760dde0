#!/usr/bin/env bash
# Builds tarnkey and runs every test: in a release build
# with warnings as errors and in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer that stops at the first finding; builds the
# Debian package and checks it with lintian where installed; then runs the
# libFuzzer targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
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
if command -v lintian >/dev/null; then
  lintian build-release/tarnkey_*_amd64.deb 2>&1 | tee build-release/lintian.log
  if grep -q '^E:' build-release/lintian.log; then
    echo "lintian found errors" >&2
    exit 1
  fi
fi
echo "== sanitizer build"
build_and_test build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTARNKEY_SANITIZE=ON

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
