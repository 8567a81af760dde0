#!/usr/bin/env bash
# The Windows programs end to end under Wine, as a user runs them: the
# command line, the default files from HOME, INIT and the current directory
# with backslash paths, CRLF sources, standard input, a key file that cannot
# be replaced, names that are not ASCII. (tests/compare_builds.sh holds the
# key files to the Linux build's.)
#
#   programs.sh TARNKEY.EXE TARNKEY-DUMP.EXE WINE-PREFIX SOURCE-DIR VERSION
#
# Exits 77 (skipped) where Wine cannot start, 1 when a check fails.
set -u
exe=$1 dump=$2 prefix=$3 source_dir=$4 version=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

win() { "$here/wine.sh" "$prefix" "$@"; }
# The Windows name of a Unix path, as Wine maps it: drive Z:, backslashes.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

win "$exe" -V >/dev/null 2>"$work/start"
[ $? -eq 77 ] && { cat "$work/start" >&2; exit 77; }

. "$here/../checks.sh"
# run [VAR=value ...] PROGRAM ARGS...: runs under Wine in $work/run with
# the given environment; sets status, out and err, exactly.
run() {
  local env=()
  while [[ $# -gt 0 && $1 == *=* ]]; do
    env+=("$1")
    shift
  done
  capture "$work/run" env "${env[@]}" "$here/wine.sh" "$prefix" "$@"
}
# The directory of one case: empty, and the working directory of `run`.
fresh() {
  rm -rf "$work/run"
  mkdir -p "$work/run"
}
usage=$'usage: tarnkey [-o output] [input]\n'
quit_key=$(printf '\0M+Gc\3\0q\0\30e\0\0v\0\0xEnd' | od -An -tx1 | tr -d ' \n')
hex() { od -An -tx1 "$1" 2>/dev/null | tr -d ' \n'; }

# The command line: every row of the table that the Linux build's tests
# read keeps its result on Windows.
while IFS='|' read -r args want_status want_out want_err written; do
  [[ -z $args$want_status || $args == \#* ]] && continue
  fresh
  printf 'q quit\n' >"$work/run/src"
  printf 'q quit\n' >"$work/run/tarnkey.ini"
  # shellcheck disable=SC2086
  run WINEHOME="$(winpath "$work/run")" "$exe" $args
  for field in want_out want_err; do
    text=${!field}
    text=${text//\{usage\}/$usage}
    text=${text//\{version\}/$version}
    text=${text//\\n/$'\n'}
    printf -v "$field" '%s' "$text"
  done
  same "tarnkey $args: status" "$want_status" "$status"
  same "tarnkey $args: output" "$want_out" "$out"
  same "tarnkey $args: messages" "$want_err" "$err"
  listed="src tarnkey.ini"
  if [ -n "$written" ]; then
    same "tarnkey $args: key file $written" "$quit_key" "$(hex "$work/run/$written")"
    listed=$(printf '%s\n' src tarnkey.ini "$written" | LC_ALL=C sort | tr '\n' ' ')
    listed=${listed% }
  fi
  same "tarnkey $args: nothing else written" "$listed" "$(cd "$work/run" && LC_ALL=C ls | tr '\n' ' ' | sed 's/ $//')"
done <"$source_dir/tests/command_line.txt"

fresh
run "$exe" --help
same "tarnkey --help: status" 0 "$status"
same "tarnkey --help: usage line first" "$usage" "${out%%$'\n'*}"$'\n'
run "$dump" -h
same "tarnkey-dump -h: status" 0 "$status"
same "tarnkey-dump -h: usage line first" $'usage: tarnkey-dump [-k] [-o output] [keyfile]\n' "${out%%$'\n'*}"$'\n'
help=$out
run "$dump" '/?'
same "tarnkey-dump /?: the help, as -h" "$help" "$out"
printf 'q quit\n' >"$work/run/src"
run "$exe" -o k.key src
# Text as Windows writes it, which tarnkey reads back to the same key file.
run "$dump" -o again.ini k.key
same "tarnkey-dump -o: status" 0 "$status"
text=$(cat "$work/run/again.ini"; echo .)
lf=${text//$'\r\n'/$'\n'}
same "tarnkey-dump -o: CR LF line ends" "${lf//$'\n'/$'\r\n'}" "$text"
[[ $text == *$'\r\n'* ]] || fail "tarnkey-dump -o: no CR LF at all"
run "$exe" -o again.key again.ini
same_file "tarnkey-dump -o: compiles back" "$work/run/k.key" "$work/run/again.key"
run "$dump" -k k.key
same "tarnkey-dump -k: no console, status" 1 "$status"
same "tarnkey-dump -k: no console, message" \
  $'tarnkey-dump: -k shows the keys that you press, and standard input is no terminal\n' "$err"
run "$exe" -h
help=$out
run "$exe" '/?'
same "tarnkey /?: status" 0 "$status"
same "tarnkey /?: the help, as -h" "$help" "$out"
# The help speaks Windows: cmd's variables and the zip's pages.
for word in '%TARNKEY%' '%HOME%' '%INIT%' 'doc\tarnkey.1.html' 'doc\tarnkey.5.html'; do
  [[ $help == *"$word"* ]] || fail "tarnkey -h does not say $word"
done
[[ $help != *'$'* && $help != *'(5)'* ]] || fail "tarnkey -h speaks POSIX: $help"

# The default files: HOME, then INIT, then the current directory with a
# warning, each joined to the name with a backslash.
fresh
mkdir "$work/run/home" "$work/run/init"
printf 'q quit\n' >"$work/run/home/tarnkey.ini"
printf 'q quit\n' >"$work/run/init/tarnkey.ini"
printf 'q quit\n' >"$work/run/tarnkey.ini"
run WINEHOME="$(winpath "$work/run/home")" INIT="$(winpath "$work/run/init")" "$exe" \
  "$(winpath "$work/run/home")\\tarnkey.ini"
same "HOME: status" 0 "$status"
same "HOME: key file in HOME" "$quit_key" "$(hex "$work/run/home/tarn.ini")"
run INIT="$(winpath "$work/run/init")" "$exe" -o out
same "INIT: status" 0 "$status"
same "INIT: the source from INIT" "$quit_key" "$(hex "$work/run/out")"
run INIT="$(winpath "$work/run/init")" "$exe" "$(winpath "$work/run/init")\\tarnkey.ini"
same "INIT: key file in INIT" "$quit_key" "$(hex "$work/run/init/tarn.ini")"
stdin=$work/run/tarnkey.ini run "$exe" -
same "no home: status" 0 "$status"
same "no home: the warning, once for the key file" \
  $'cannot find $HOME - using current directory\n' "$err"
same "no home: key file .\\tarn.ini" "$quit_key" "$(hex "$work/run/tarn.ini")"
rm "$work/run/tarn.ini"
run "$exe" -c
same "no home, -c: the warning for the source only" \
  $'cannot find $HOME - using current directory\n' "$err"
run "$exe" -o "$(winpath "$work/run")\\missing\\out" "$(winpath "$work/run")\\missing\\src"
same "a missing source: status" 1 "$status"
[[ $err == "Z:"*"\\missing\\src: "?*$'\n'"$usage" ]] || fail "a missing source: $err"

# A name that is not ASCII: the home directory, a source and a key file.
fresh
mkdir "$work/run/José"
printf 'q quit\n' >"$work/run/José/tarnkey.ini"
run WINEHOME="$(winpath "$work/run/José")" "$exe" -o "Ñandú.key"
same "José: status" 0 "$status"
same "José: key file" "$quit_key" "$(hex "$work/run/Ñandú.key")"
run WINEHOME="$(winpath "$work/run/José")" "$exe" 'José\tarnkey.ini'
same "José: key file in José" "$quit_key" "$(hex "$work/run/José/tarn.ini")"
run "$exe" -o 'José\tarnkey.ini' 'José\tarnkey.ini'
same "José: own source refused" \
  $'tarnkey: José\\tarnkey.ini: the key file would overwrite its own source\n' "$err"

# Line ends and bytes: CRLF is LF, a lone CR and a Ctrl-Z are characters,
# standard input is read in binary.
fresh
printf 'q quit\n#env\nA=b\x1ac\n' >"$work/run/lf"
printf 'q quit\r\n#env\r\nA=b\x1ac\r\n' >"$work/run/crlf"
run "$exe" -o lf.key lf
run "$exe" -o crlf.key crlf
same_file "CRLF source" "$work/run/lf.key" "$work/run/crlf.key"
stdin=$work/run/crlf run "$exe" -o stdin.key -
same_file "CRLF on standard input" "$work/run/lf.key" "$work/run/stdin.key"
[[ $(hex "$work/run/lf.key") == *410081621a6300* ]] || fail "Ctrl-Z: $(hex "$work/run/lf.key")"
printf '#env\nA=b\rc\n' >"$work/run/cr"
run "$exe" -o cr.key cr
[[ $(hex "$work/run/cr.key") == *410081620d6300* ]] || fail "a lone CR: $(hex "$work/run/cr.key")"

# A key file that cannot be replaced stays as it was, and no temporary file
# is left; devices are written in place; a hard-linked key file keeps its
# names.
fresh
printf 'q quit\n' >"$work/run/src"
printf 'old' >"$work/run/ro.key"
chmod 444 "$work/run/ro.key"
run "$exe" -o ro.key src
same "read-only: status" 1 "$status"
[[ $err == "ro.key: "?*$'\n' ]] || fail "read-only: $err"
same "read-only: old bytes" "old" "$(cat "$work/run/ro.key")"
same "read-only: nothing left" "ro.key src" "$(cd "$work/run" && ls -A | tr '\n' ' ' | sed 's/ $//')"
# The source is refused as the key file even when it is read-only, and
# also when it comes on standard input, which Wine cannot identify: then
# no existing file is written over.
chmod 444 "$work/run/src"
run "$exe" -o src src
same "read-only source: refused as the source" \
  $'tarnkey: src: the key file would overwrite its own source\n' "$err"
chmod 644 "$work/run/src"
stdin=$work/run/src run "$exe" -o src -
same "source on standard input: status" 1 "$status"
same "source on standard input: refused" \
  $'tarnkey: src: the system does not say whether this is the source, so the key file is not written to it; name the source and the key file instead of redirecting them\n' \
  "$err"
same "source on standard input: kept" "q quit" "$(cat "$work/run/src")"
stdin=$work/run/src run "$exe" -o new.key -
same "source on standard input, a new key file" "$quit_key" "$(hex "$work/run/new.key")"
rm "$work/run/new.key"
# "-" is standard output, here a pipe.
same "-o - into a pipe" "$quit_key" \
  "$(cd "$work/run" && "$here/wine.sh" "$prefix" "$exe" -o - src | od -An -tx1 | tr -d ' \n')"
run "$exe" -o NUL src
same "NUL: status" 0 "$status"
printf 'old' >"$work/run/linked.key"
ln "$work/run/linked.key" "$work/run/other.key"
run "$exe" -o linked.key src
same "hard link: status" 0 "$status"
same "hard link: both names" "$quit_key $quit_key" \
  "$(hex "$work/run/linked.key") $(hex "$work/run/other.key")"
run "$exe" -o src.key src
run "$exe" -o x.key src.key
same "a key file as the source" \
  $'tarnkey: src.key: this is a compiled key file, not a source; tarnkey-dump src.key prints it as source\n' \
  "$err"

echo "$checks checks, $failures failed"
[ "$failures" -eq 0 ]
