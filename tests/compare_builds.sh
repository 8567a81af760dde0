#!/usr/bin/env bash
# The programs of a build for another system give what the x86-64 Linux
# build gives, byte for byte: for the shipped example, the fuzz seeds and
# the diagnostics fixtures, the same status and messages, plain and
# detailed, the same key file, and the same dump, which compiles back to
# the key file.
#
#   compare_builds.sh SOURCE-DIR REFERENCE-BUILD TARNKEY TARNKEY-DUMP [RUNNER...]
#
# RUNNER, where given, runs the programs of the build: an emulator, or
# tests/windows/wine.sh and its prefix. Exits 77 (skipped) where the runner
# cannot start, 1 when anything differs.
set -u
source_dir=$1 reference=$2 exe=$3 dump=$4
shift 4
runner=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run"
. "$(dirname "$0")/checks.sh"

"${runner[@]}" "$exe" -V >/dev/null 2>"$work/start"
[ $? -eq 77 ] && { cat "$work/start" >&2; exit 77; }

# run WHO ARGS...: runs the reference's programs (WHO=reference) or the
# build's (WHO=build) in $work/run; sets status, out and err, exactly.
run() {
  local who=$1
  shift
  if [ "$who" = reference ]; then
    capture "$work/run" "$@"
  else
    capture "$work/run" "${runner[@]}" "$@"
  fi
}

for source in "$source_dir"/examples/tarnkey.ini "$source_dir"/tests/fuzz/corpus/source/* \
  "$source_dir"/tests/diagnostics/*.tarnkey; do
  name=$(basename "$source")
  cp "$source" "$work/run/$name"
  for mode in "-o" "-c -W -o"; do
    # shellcheck disable=SC2086
    run reference "$reference/tarnkey" $mode reference.key "$name"
    want_status=$status want_err=$err
    # shellcheck disable=SC2086
    run build "$exe" $mode build.key "$name"
    same "$name $mode: status" "$want_status" "$status"
    same "$name $mode: messages" "$want_err" "$err"
  done
  if [ -f "$work/run/reference.key" ]; then
    same_file "$name: key file" "$work/run/reference.key" "$work/run/build.key"
    run reference "$reference/tarnkey-dump" reference.key
    want_out=$out
    run build "$dump" build.key
    # A Windows build writes text with CR LF line ends.
    lf=${out//$'\r\n'/$'\n'}
    if [[ $exe == *.exe ]]; then
      same "$name: dump with CR LF line ends" "${lf//$'\n'/$'\r\n'}" "$out"
    fi
    same "$name: dump" "$want_out" "$lf"
    printf '%s' "$out" >"$work/run/dumped"
    run build "$exe" -o again.key dumped
    same_file "$name: the dump compiles back" "$work/run/build.key" "$work/run/again.key"
  fi
  rm -f "$work/run"/*.key "$work/run/$name"
done

echo "$checks checks against $reference, $failures failed"
[ "$failures" -eq 0 ]
