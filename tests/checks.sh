# The checks that the end-to-end scripts make, sourced by them: each counts
# in `checks`, and a failed one says what differs and counts in `failures`.
checks=0
failures=0

# fail WHAT: a check that failed.
fail() {
  echo "FAIL: $1" >&2
  failures=$((failures + 1))
}
# same WHAT EXPECTED ACTUAL: two texts, byte for byte.
same() {
  checks=$((checks + 1))
  [ "$2" == "$3" ] && return 0
  fail "$1"
  printf '  expected: %q\n  actual:   %q\n' "$2" "$3" >&2
  return 1
}
# same_file WHAT EXPECTED-FILE ACTUAL-FILE
same_file() {
  checks=$((checks + 1))
  cmp -s "$2" "$3" && return 0
  fail "$1: $3 differs from $2"
}

# capture DIR COMMAND...: runs COMMAND in DIR, with standard input from
# ${stdin:-/dev/null}; sets status, out and err, exactly: a sentinel after
# each keeps its trailing newlines. Uses $work for the two files.
capture() {
  local dir=$1
  shift
  (cd "$dir" && "$@" <"${stdin:-/dev/null}") >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out"; echo .)
  out=${out%.}
  err=$(cat "$work/err"; echo .)
  err=${err%.}
}
