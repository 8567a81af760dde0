# What the editor tests share: the programs installed into a prefix of the
# test's own, as a user installs them, and the compiler's own findings to
# compare each editor's with.
#   . common.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
skip() { echo "skipped: $*"; exit 77; }
# An editor writes its logs, state and caches under the user's home (Neovim
# its LSP log under ~/.local/state): here they go to the test's own.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
  XDG_STATE_HOME=$work/home/.local/state XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME"
[ -x "$build_dir/tarnkey-lsp" ] || skip "tarnkey-lsp is not built"
cmake --install "$build_dir" --prefix "$work/usr" >/dev/null
export PATH="$work/usr/bin:$PATH"
cp "$source_dir/tests/editors/typed.tarnkey" "$work/typed.tarnkey"
cd "$work"

# The compiler's findings in FILE as "LINE:COLUMN SEVERITY MESSAGE" (the
# column in bytes from 1), sorted by place.
compiler_findings() {
  { tarnkey -c -W "$1" 2>&1 || true; } |
    sed -n 's/^[^:]*:\([0-9]*\):\([0-9]*\): \(error\|warning\): /\1:\2 \3 /p' | sort -t: -k1,1n -k2,2n
}

# Fails, showing both, where the two files differ (or the first is empty).
same() {
  [ -s "$1" ] || { echo "nothing to compare for: $3" >&2; exit 1; }
  if ! diff -u "$1" "$2"; then
    echo "$3" >&2
    exit 1
  fi
}
