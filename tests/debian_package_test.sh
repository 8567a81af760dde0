#!/usr/bin/env bash
# A Debian package built from the source release as a packager builds it:
# the release as the upstream tarball of a non-native version VERSION-1,
# the minimal debian/ of tests/debian (dh with the cmake build system, so
# Debian's own flags, build type and directories), dpkg-buildpackage run as
# an unprivileged user with no network, with the tests on: dh_auto_test runs
# them with make test, as that user, without the network, which is where
# a distribution's build daemon runs them. Then:
#   - lintian --pedantic finds nothing, with no overrides;
#   - hardening-check finds every program position-independent, with stack
#     protection, fortified functions, read-only relocations and immediate
#     binding (its control-flow check is left out: Debian 12's own start
#     files lack the marks it looks for, in every program built there);
#   - the package depends on the shared libraries that it loads, and holds
#     one changelog of each kind, upstream's and Debian's;
#   - the build printed no compiler warning under those flags.
# Run by tests/run_all.sh as root (for the user and the network namespace);
# elsewhere skipped (77).
#   debian_package_test.sh BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "debian package: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "needs root, to build as another user without a network"
for tool in dpkg-buildpackage dh lintian hardening-check unshare setpriv; do
  command -v $tool >/dev/null || skip "$tool is not installed"
done
. "$source_dir/tests/source_release.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
version=$(build_version "$build")
release=$(source_release "$build" "$work")
mv "$release" "$work/tarnkey_$version.orig.tar.gz"
tar -xzf "$work/tarnkey_$version.orig.tar.gz" -C "$work"
tree=$work/tarnkey-$version
cp -r "$source_dir/tests/debian" "$tree/debian"
cp "$source_dir/misc/copyright" "$tree/debian/copyright"
cat >"$tree/debian/changelog" <<CHANGES
tarnkey ($version-1) unstable; urgency=medium

  * Initial release. (Closes: #999999)

 -- A Packager <packager@example.net>  $(date -u -R -d "$(sed -n '1,/^## /s/^## [^ ]* (\(.*\))$/\1/p' "$tree/NEWS.md")")
CHANGES
mkdir "$work/home"
chown -R nobody:nogroup "$work"

# A command as the packager: nobody, with no network and a home of its own
# (run from a directory of the test's, which nobody may enter).
as_packager() {
  unshare -n setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work/home" LC_ALL=C.UTF-8 "$@"
}
if ! (cd "$tree" && as_packager DEB_BUILD_OPTIONS="parallel=${TARNKEY_JOBS:-$(nproc)}" \
  dpkg-buildpackage -us -uc) >"$work/build.log" 2>&1; then
  # The tests that failed, with their output, else the end of the log.
  if grep -q 'tests failed out of' "$work/build.log"; then
    sed -n '/tests passed, .* tests failed out of/,$p' "$work/build.log" | head -n 40 >&2
    grep -B2 -A30 '\*\*\*Failed\|(Failed)' "$work/build.log" | head -n 200 >&2
  else
    tail -n 60 "$work/build.log" >&2
  fi
  fail "dpkg-buildpackage failed"
fi
tests=$(grep -o '[0-9]*% tests passed, [0-9]* tests failed out of [0-9]*' "$work/build.log") ||
  fail "dh_auto_test ran no test"
# The compiler's and the linker's warnings, before the tests run (whose
# output holds the program's own); make's notes on its jobserver are no
# compiler's warning.
sed '/^ *dh_auto_test/q' "$work/build.log" >"$work/building.log"
if grep -E 'warning:' "$work/building.log" |
  grep -Ev '^(dpkg-[a-z]+|dh_[a-z_]+|make(\[[0-9]+\])?): ' >"$work/warnings"; then
  cat "$work/warnings" >&2
  fail "the build under Debian's flags gave warnings"
fi

deb=$(echo "$work"/tarnkey_"$version"-1_*.deb)
[ -f "$deb" ] || fail "no package was made"
(cd "$work" && as_packager lintian --pedantic --no-override tarnkey_"$version"-1_*.changes) \
  >"$work/lintian.log" 2>&1 || true
if [ -s "$work/lintian.log" ]; then
  cat "$work/lintian.log" >&2
  fail "lintian --pedantic found the above"
fi

mkdir "$work/contents"
dpkg-deb -x "$deb" "$work/contents"
for program in tarnkey tarnkey-dump tarnkey-lsp; do
  hardening-check --nocfprotection "$work/contents/usr/bin/$program" >"$work/hardening" ||
    { cat "$work/hardening" >&2; fail "$program lacks a hardening"; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libgcc-s1; do
  [[ "$depends" == *"$library "* ]] || fail "Depends: $depends lacks $library"
done
changelogs=$(cd "$work/contents/usr/share/doc/tarnkey" && ls | grep -i 'change\|news' | tr '\n' ' ')
[ "$changelogs" = "changelog.Debian.gz changelog.gz " ] ||
  fail "the package's changelogs are $changelogs, not changelog.gz and changelog.Debian.gz"
echo "Debian package: built and tested ($tests) as nobody, offline, with make test;" \
  "lintian --pedantic clean, hardened, Depends: $depends"
