#!/usr/bin/env bash
# A release as a distribution takes it, run by tests/run_all.sh:
#   release_test.sh deb BUILD   the source release of BUILD (cmake --build
#       BUILD --target dist) holds exactly the tracked files, with modes
#       644 and 755, the same bytes each time, whatever the releaser's git
#       settings, and the README's first command works in it unpacked on
#       its own; and its Debian package is the same, byte for byte, as
#       BUILD's, built again from the unpacked release
#   release_test.sh zip BUILD   the same for the Windows zip of BUILD, a
#       MinGW build
# Each second build is reprotest's, with the variations that it makes: the
# build path, the time (faketime), the umask, the locale, the time zone,
# the order in which directories list (disorderfs), the number of
# processors, the home, the PATH, the environment, the kernel's name and
# address randomization. The source release is built twice under them too.
# reprotest shows a difference with diffoscope. In an unpacked release,
# which has no git, the source release is not made again: its checks are
# skipped with a word, and the packages are built from the tree.
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
. "$source_dir/tests/source_release.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "release: $*" >&2; exit 1; }
command -v reprotest >/dev/null || fail "reprotest is not installed (tests/run_all.sh installs it)"
version=$(build_version "$build")
stem=tarnkey-$version
in_git=no
in_git_checkout && in_git=yes

# reprotest SOURCE COMMAND ARTEFACT CONTROL: builds ARTEFACT from a copy of
# SOURCE with COMMAND under the variations, and compares it with CONTROL,
# the artefact as it was built first.
vary() {
  # reprotest keeps a build's artefacts under source-root/.
  mkdir -p "$work/control/source-root/$(dirname "$3")"
  cp "$4" "$work/control/source-root/$3"
  # user_group and domain_host need users and a namespace set up for them.
  (cd "$1" && reprotest --vary=-user_group,-domain_host --min-cpus=1 \
    --control-build "$work/control" -s . "$2" "$3") >"$work/reprotest.log" 2>&1 || {
    tail -n 80 "$work/reprotest.log" >&2
    fail "$3 differs when built again under reprotest's variations"
  }
  rm -rf "$work/control"
}

release=$(source_release "$build" "$work")
mkdir -p "$work/unpacked"
tar -xzf "$release" -C "$work/unpacked"
tree=$work/unpacked/$stem

if [ "$mode" = deb ] && [ $in_git = yes ]; then
  listed=$(tar -tzf "$release" | grep -v '/$' | sed "s|^$stem/||" | LC_ALL=C sort)
  tracked=$(git -C "$source_dir" ls-files | LC_ALL=C sort)
  [ "$listed" = "$tracked" ] || { diff <(echo "$tracked") <(echo "$listed") >&2; \
    fail "the source release does not hold exactly the tracked files"; }
  modes=$(tar -tvzf "$release" | awk '{ print $1 }' | LC_ALL=C sort -u | tr '\n' ' ')
  [ "$modes" = "-rw-r--r-- -rwxr-xr-x drwxr-xr-x " ] || fail "the source release's modes are $modes"
  (cd "$build" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
  grep -q " $stem.tar.gz\$" "$build/SHA256SUMS" || fail "SHA256SUMS lacks the source release"
  # A releaser whose git turns line ends and keeps group-writable modes.
  mkdir "$work/home"
  printf '[core]\n\tautocrlf = true\n[tar]\n\tumask = 0002\n' >"$work/home/.gitconfig"
  HOME=$work/home cmake --build "$build" --target dist >/dev/null
  cmp -s "$release" "$build/$stem.tar.gz" || fail "the source release changes with git's settings"
  # Twice under the variations, from a clone.
  git clone -q "$source_dir" "$work/clone"
  vary "$work/clone" "mkdir -p out && cmake -DSOURCE=. -DOUT=out -DVERSION=$version \
-P misc/dist.cmake >/dev/null" "out/$stem.tar.gz" "$release"
  rm -rf "$work/clone"
fi

if [ "$mode" = deb ]; then
  # The README's first command, in the unpacked release alone.
  quick_start=$(grep -m1 '^    cmake -S \. -B build' "$tree/README.md")
  (cd "$tree" && eval "$quick_start") >"$work/quick-start.log" 2>&1 ||
    { cat "$work/quick-start.log" >&2; fail "the README's first command failed in the release"; }
  [ -s "$tree/tarn.ini" ] || fail "the quick start wrote no tarn.ini"
  "$tree/build/tarnkey-dump" "$tree/tarn.ini" >/dev/null || fail "tarnkey-dump cannot read it"
  rm -rf "$tree/build" "$tree/tarn.ini"
fi

case $mode in
  deb) options="-DCMAKE_BUILD_TYPE=Release -DTARNKEY_LINK=static-c++" generator=DEB
       package=$(cd "$build" && echo tarnkey_"$version"_*.deb) ;;
  zip) options="-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake"
       generator=ZIP package=$stem-windows-x86_64.zip ;;
  *) fail "no such mode: $mode" ;;
esac
[ -f "$build/$package" ] || fail "$build holds no $package"
# As many jobs as the processors that reprotest leaves the build, which it
# varies, and at most TARNKEY_JOBS.
jobs=${TARNKEY_JOBS:-$(nproc)}
vary "$tree" "cmake -S . -B again -DTARNKEY_TESTS=OFF -DTARNKEY_SERVER=ON $options >/dev/null && \
cmake --build again -j \$(( \$(nproc) < $jobs ? \$(nproc) : $jobs )) >/dev/null && cd again && \
cpack -G $generator >/dev/null" \
  "again/$package" "$build/$package"
echo "release: $package is the same when built again under reprotest's variations$(
  [ "$mode" = deb ] && [ $in_git = yes ] &&
  echo "; the source release holds the tracked files, is the same under them and git's settings, and builds")"
