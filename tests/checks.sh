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
