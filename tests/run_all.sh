#!/usr/bin/env bash
# Builds tarnkey twice and runs every test in both builds: a release build
# with warnings as errors, and a build with AddressSanitizer and
# UndefinedBehaviorSanitizer that stops at the first finding.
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
echo "== sanitizer build"
build_and_test build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTARNKEY_SANITIZE=ON
