# Sourced by the release tests.

# build_version BUILD: the version that the build in BUILD was configured
# with.
build_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"; }

# in_git_checkout: whether this tree is a git checkout, not an unpacked
# release.
in_git_checkout() {
  git -C "$(dirname "${BASH_SOURCE[0]}")/.." rev-parse --is-inside-work-tree >/dev/null 2>&1
}

# source_release BUILD DIR writes the source release of the tree into DIR
# as tarnkey-VERSION.tar.gz and prints its path. In a git checkout it is
# the release itself (the dist target); in an unpacked release, which has
# no git, the tree is packed again as it is, with a word on standard error,
# since the release it came from is the one that was made.
source_release() {
  local build=$1 out=$2 tree stem
  tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  stem=tarnkey-$(build_version "$build")
  if in_git_checkout; then
    cmake --build "$build" --target dist >/dev/null || return 1
    cp "$build/$stem.tar.gz" "$out/$stem.tar.gz" || return 1
  else
    echo "release: $tree is no git checkout (an unpacked release?): its files are packed as they" \
      "are, and the checks of the release itself are skipped" >&2
    tar -C "$tree/.." --exclude="$(basename "$tree")/build*" --exclude="$(basename "$tree")/tarn.ini" \
      --transform="s|^$(basename "$tree")|$stem|" --sort=name --owner=0 --group=0 --numeric-owner \
      -czf "$out/$stem.tar.gz" "$(basename "$tree")" || return 1
  fi
  echo "$out/$stem.tar.gz"
}
