#!/usr/bin/env bash
# Runs every test, from a fresh Debian machine: installs what the tests need
# and the machine lacks, then builds tarnkey, with warnings as errors, and
# tests it in each of these builds:
#   release   the release build, whose Debian package is checked with lintian
#             and built again, to the same bytes, from its source release
#             under reprotest's variations (tests/release_test.sh); and a
#             Debian package built from that release with dh, as a
#             distribution builds it (tests/debian_package_test.sh)
#   parts     the optional parts left out, as a machine without them builds:
#             the server where nlohmann-json is not found, and where it is
#             turned off, each with its suite; and the tests where
#             GoogleTest is not found, with the install test alone
#   sanitize  AddressSanitizer and UndefinedBehaviorSanitizer, stopping at
#             the first finding
#   libcxx    clang and libc++, so that the code relies on no one standard
#             library
#   windows   cross-compiled with MinGW-w64 and run under Wine; its zip is
#             made and checked, and built again to the same bytes
#   aarch64   64-bit ARM, little-endian, without SSE2, run under QEMU
#   s390x     IBM Z, big-endian, run under QEMU
#   i686      32-bit x86, run under QEMU, as on a machine whose kernel runs
#             no 32-bit program; with TARNKEY_I686=native, run by this
#             machine itself where its kernel can (and the traced tests
#             with it), else under QEMU all the same
#   fuzz      each libFuzzer target for FUZZ_SECONDS (default 60)
# The builds for other systems write the release build's key files and
# messages byte for byte (tests/compare_builds.sh).
#
#   tests/run_all.sh [BUILD...]
#
# runs the builds named, or all of them; a build for another system brings
# the release build with it, to compare with. Each build configures its own
# directory, build-NAME, afresh with the options it needs, and a test run
# that finds no test fails. At the end, each build's time, test count and
# skipped tests, with the reason of each, are listed, and the programs that
# Wine could not start at the first try.
#
# TARNKEY_INSTALL=no skips the installing, for a machine set up by hand;
# TARNKEY_JOBS=N builds and tests with N jobs at once (default: one for
# each processor); TARNKEY_I686=native runs the i686 build natively where
# the kernel can (default: emulated, so that every machine runs the same).
set -euo pipefail
cd "$(dirname "$0")/.."

all_builds=(release parts sanitize libcxx windows aarch64 s390x i686 fuzz)
builds=("$@")
[ ${#builds[@]} -eq 0 ] && builds=("${all_builds[@]}")
for build in "${builds[@]}"; do
  [[ " ${all_builds[*]} " == *" $build "* ]] || { echo "no such build: $build" >&2; exit 2; }
done
wanted() { [[ " ${builds[*]} " == *" $1 "* ]]; }
# The builds for other systems compare with the release build.
for build in windows aarch64 s390x i686; do
  if wanted $build && ! wanted release; then builds=(release "${builds[@]}"); fi
done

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
acl setfacl
groff-base groff
mandoc mandoc
lintian lintian
vim vim
zsh zsh
e2fsprogs mkfs.ext4
dosfstools mkfs.vfat
fusefat fusefat
exfatprogs mkfs.exfat
exfat-fuse mount.exfat-fuse
btrfs-progs mkfs.btrfs
xfsprogs mkfs.xfs
googletest /usr/src/googletest/CMakeLists.txt
libc++-14-dev /usr/lib/llvm-14/lib/libc++.a
libc++abi-14-dev /usr/lib/llvm-14/lib/libc++abi.a
g++-mingw-w64-x86-64-posix x86_64-w64-mingw32-g++-posix
wine64 /usr/lib/wine/wine64
unzip unzip
python3 python3
g++-aarch64-linux-gnu aarch64-linux-gnu-g++
g++-s390x-linux-gnu s390x-linux-gnu-g++
g++-i686-linux-gnu i686-linux-gnu-g++
qemu-user-static qemu-s390x-static
nlohmann-json3-dev /usr/include/nlohmann/json.hpp
neovim nvim
emacs-nox emacs
elpa-eglot /usr/share/emacs/site-lisp/elpa/eglot-*
nodejs node
npm npm
chromium /usr/bin/chromium
ripgrep rg
pkg-config pkg-config
libkrb5-dev /usr/include/gssapi/gssapi.h
libx11-dev /usr/include/X11/Xlib.h
libxkbfile-dev /usr/include/X11/extensions/XKBfile.h
libsecret-1-dev /usr/include/libsecret-1/libsecret/secret.h
debhelper dh
devscripts hardening-check
reprotest reprotest
disorderfs disorderfs
faketime faketime
diffoscope-minimal diffoscope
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

# VS Code's protocol library, which a test drives the language server with,
# and its TextMate tokenizer, which a test runs the extension's grammar on,
# from npm into a directory of the tree's own (versions of LSP 3.17).
node_packages() {
  local modules=build-node/node_modules
  [ -d $modules/vscode-languageserver-protocol ] && [ -d $modules/vscode-textmate ] &&
    [ -d $modules/vscode-oniguruma ] && return
  [ "${TARNKEY_INSTALL:-yes}" = no ] && { echo "not installing Node's packages" >&2; return; }
  echo "== installing vscode-languageserver-protocol, vscode-jsonrpc, vscode-textmate and vscode-oniguruma"
  mkdir -p build-node
  npm install --prefix build-node --no-save --no-audit --no-fund \
    vscode-languageserver-protocol@3.17.5 vscode-jsonrpc@8.2.0 vscode-textmate@9.4.0 \
    vscode-oniguruma@2.0.1
}
if wanted release || wanted sanitize || wanted libcxx; then node_packages; fi

jobs=${TARNKEY_JOBS:-$(nproc 2>/dev/null || echo 2)}
export TARNKEY_JOBS=$jobs  # for the scripts below, which build again
summary=()

# The results of the last test run in DIR, from ctest's JUnit file: the
# number of tests on the first line, then each skipped test with its
# reason: the text after a GoogleTest "Skipped", else the last line that a
# script printed. Fails where the file holds no test.
junit_results() {
  python3 - "$1/junit.xml" <<'PY'
import re, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
cases = root.iter("testcase")
count, skipped = 0, []
noise = re.compile(r"^\[|^Output:$|^-+$|^Running main|^Note: ")
for case in cases:
    count += 1
    if case.find("skipped") is None and case.get("status") != "notrun":
        continue
    out = (case.findtext("system-out") or "").splitlines()
    reason = ""
    for i, line in enumerate(out):
        if line.endswith(": Skipped") and i + 1 < len(out):
            reason = out[i + 1]
    if not reason:
        lines = [l for l in out if l.strip() and not noise.search(l)]
        reason = lines[-1] if lines else ""
    skipped.append(f"  skipped {case.get('name')}: {reason}")
if count == 0:
    sys.exit("no test ran")
print(count)
print("\n".join(skipped))
PY
}

# The machine's mount points and loop devices in the tests' own temporary
# directories (tarnkey-test-*): a test mounts only in a namespace of its
# own, and leaves no loop device, whatever its outcome. (What others mount
# elsewhere meanwhile is theirs.)
mounts_and_loops() {
  { losetup -ln -O NAME,BACK-FILE 2>/dev/null || true; awk '{ print $5 }' /proc/self/mountinfo; } |
    grep 'tarnkey-test-' | LC_ALL=C sort || true
}

# build_and_test NAME [CMAKE OPTION...]: configures build-NAME afresh,
# builds it and runs its tests, and adds a line to the summary.
build_and_test() {
  local name=$1 dir=build-$1 start=$SECONDS
  shift
  echo "== $name build"
  cmake --fresh -S . -B "$dir" -DTARNKEY_WERROR=ON -DTARNKEY_TESTS=ON -DTARNKEY_SERVER=ON \
    -DTARNKEY_SYSTEM_TESTS=ON "$@"
  cmake --build "$dir" -j "$jobs"
  local before
  before=$(mounts_and_loops)
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" \
    --output-junit "$PWD/$dir/junit.xml"
  if [ "$(mounts_and_loops)" != "$before" ]; then
    diff <(echo "$before") <(mounts_and_loops) >&2 || true
    echo "the $name tests left the mounts or loop devices above on the machine" >&2
    exit 1
  fi
  local results count
  results=$(junit_results "$dir")
  count=$(head -n 1 <<<"$results")
  summary+=("$(printf '%-9s %4d tests  %4d s' "$name" "$count" $((SECONDS - start)))")
  while IFS= read -r line; do [ -n "$line" ] && summary+=("$line"); done < <(tail -n +2 <<<"$results")
}

if wanted release; then
  build_and_test release -DCMAKE_BUILD_TYPE=Release -DTARNKEY_LINK=static-c++
  echo "== Debian package"
  (cd build-release && cpack -G DEB >/dev/null)
  deb=$(echo build-release/tarnkey_*_"$(dpkg --print-architecture)".deb)
  dpkg-deb -c "$deb" | awk '{ print $NF }'
  # Each line of the long description is indented once, as dpkg shows prose.
  if dpkg-deb -f "$deb" Description | grep -q '^  '; then
    echo "the package description has a preformatted line" >&2
    exit 1
  fi
  lintian "$deb" 2>&1 | tee build-release/lintian.log
  if grep -qE '^(E|W):' build-release/lintian.log; then
    echo "lintian found errors or warnings" >&2
    exit 1
  fi
  echo "== the VS Code extension, and VS Code itself"
  start=$SECONDS
  summary+=("$(tests/vscode/package_test.sh build-release) ($((SECONDS - start)) s)")
  start=$SECONDS
  # code-server builds its native modules here (the notes of the machine
  # say how); the libraries above are what that build needs.
  if [ "${TARNKEY_INSTALL:-yes}" != no ]; then
    tests/editors/code_server_setup.sh build-node/code-server >build-node/code-server.log 2>&1 ||
      { cat build-node/code-server.log >&2; exit 1; }
  fi
  status=0
  said=$(tests/editors/code_server_test.sh "$PWD" "$PWD/build-release" \
    "$PWD/build-node/code-server") || status=$?
  [ $status -eq 0 ] || [ $status -eq 77 ] || exit 1
  summary+=("$said ($((SECONDS - start)) s)")
  echo "== an install after the quick start"
  start=$SECONDS
  summary+=("$(tests/quick_start_install_test.sh "$jobs") ($((SECONDS - start)) s)")
  echo "== the source release, and the Debian package built again"
  start=$SECONDS
  summary+=("$(tests/release_test.sh deb build-release) ($((SECONDS - start)) s)")
  echo "== a Debian package built as a distribution builds it"
  start=$SECONDS
  status=0
  said=$(tests/debian_package_test.sh build-release) || status=$?
  [ $status -eq 0 ] || [ $status -eq 77 ] || exit 1
  summary+=("$said ($((SECONDS - start)) s)")
fi

# A machine that lacks an optional part, as CMake sees it where the part's
# package is not installed; one directory, configured again for each.
if wanted parts; then
  start=$SECONDS
  echo "== parts build: no nlohmann-json"
  mkdir -p build-parts
  cmake --fresh -S . -B build-parts -DTARNKEY_WERROR=ON -DTARNKEY_TESTS=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON 2>&1 | tee build-parts/configure.log
  grep -q "nlohmann-json 3.11 or later is not found, which tarnkey-lsp, the language server, needs, so TARNKEY_SERVER=AUTO leaves it out (Debian: apt-get install nlohmann-json3-dev)" \
    <(tr -s ' \n' ' ' <build-parts/configure.log) ||
    { echo "configure did not say plainly that the server is left out, and why" >&2; exit 1; }
  parts_test() {
    cmake --build build-parts -j "$jobs"
    ctest --test-dir build-parts --output-on-failure --no-tests=error -j "$jobs"
  }
  parts_test
  echo "== parts build: the server turned off"
  cmake -S . -B build-parts -DTARNKEY_SERVER=OFF
  parts_test
  echo "== parts build: no GoogleTest"
  cmake --fresh -S . -B build-parts/no-gtest -DTARNKEY_WERROR=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON 2>&1 | tee build-parts/no-gtest.log
  grep -q 'GoogleTest is not found, which the tests need, so TARNKEY_TESTS=AUTO leaves it out' \
    <(tr -s ' \n' ' ' <build-parts/no-gtest.log) ||
    { echo "configure did not say plainly that the tests are left out, and why" >&2; exit 1; }
  cmake --build build-parts/no-gtest -j "$jobs"
  [ ! -e build-parts/no-gtest/CTestTestfile.cmake ] ||
    { echo "tests were configured without GoogleTest" >&2; exit 1; }
  tests/install_test.sh build-parts/no-gtest
  summary+=("$(printf '%-9s %4s        %4d s' parts "" $((SECONDS - start)))  without the server (not found, off) and without GoogleTest")
fi

if wanted sanitize; then
  build_and_test sanitize -DCMAKE_BUILD_TYPE=Debug -DTARNKEY_SANITIZE=ON
fi

if wanted libcxx; then
  CXX=clang++ build_and_test libcxx -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DTARNKEY_GTEST_FROM_SOURCE=ON
fi

if wanted windows; then
  rm -f build-windows/wine-prefix/restarts.log
  build_and_test windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DTARNKEY_REFERENCE_BUILD="$PWD/build-release"
  # The programs that Wine could not start at the first try (wine.sh).
  if [ -f build-windows/wine-prefix/restarts.log ]; then
    while IFS= read -r line; do summary+=("  Wine started again: $line"); done \
      <build-windows/wine-prefix/restarts.log
  fi
  tests/windows/check_zip.sh build-windows
  echo "== the Windows zip built again"
  start=$SECONDS
  summary+=("$(tests/release_test.sh zip build-windows) ($((SECONDS - start)) s)")
fi

for target in aarch64 s390x i686; do
  if wanted $target; then
    emulator=()
    if [ $target = i686 ]; then
      case ${TARNKEY_I686:-emulated} in
        native) ;;
        emulated) emulator=(-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/qemu-i386-static) ;;
        *) echo "TARNKEY_I686 is native or emulated, not $TARNKEY_I686" >&2; exit 2 ;;
      esac
    fi
    build_and_test $target -DCMAKE_TOOLCHAIN_FILE=cmake/$target-linux-gnu.cmake \
      -DCMAKE_BUILD_TYPE=Release -DTARNKEY_REFERENCE_BUILD="$PWD/build-release" "${emulator[@]}"
    if [ $target = i686 ]; then
      # The install test is given the emulator, where there is one.
      ran=natively
      grep -q qemu-i386 build-i686/tests/CTestTestfile.cmake && ran="under QEMU"
      summary+=("  i686 ran $ran (TARNKEY_I686=${TARNKEY_I686:-emulated})")
    fi
  fi
done

# The fuzz targets, for a bounded time each. New inputs go to a scratch
# corpus; the seeds in the repository stay.
if wanted fuzz; then
  start=$SECONDS
  echo "== fuzz build"
  command -v clang++ >/dev/null || { echo "clang++ is needed for the fuzz targets" >&2; exit 1; }
  CXX=clang++ cmake --fresh -S . -B build-fuzz -DTARNKEY_FUZZ=ON -DTARNKEY_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-fuzz -j "$jobs" --target fuzz_source fuzz_keyfile fuzz_lsp
  for target in source keyfile lsp; do
    scratch=build-fuzz/corpus-$target
    mkdir -p "$scratch"
    echo "== fuzzing $target for ${FUZZ_SECONDS:-60} s"
    build-fuzz/tests/fuzz/fuzz_$target -max_total_time="${FUZZ_SECONDS:-60}" \
      -dict=tests/fuzz/tarnkey.dict -print_final_stats=1 \
      -artifact_prefix=build-fuzz/ "$scratch" tests/fuzz/corpus/$target
  done
  summary+=("$(printf '%-9s %4s        %4d s' fuzz "" $((SECONDS - start)))")
fi

echo "== every build passed"
printf '%s\n' "${summary[@]}"
