#!/usr/bin/env bash
# Measures tarnkey against the physical limits of this machine and prints
# each ratio against its target:
#   1. instructions of a typical compile / instructions of an empty static C
#      program (valgrind --tool=callgrind)                         <= 2.0
#   2. wall time on a 200 MB source of comments / wall time of wc -l <= 2.0
#   3. peak resident memory <= 4 MiB + the longest line
#   4. time of a million errors / time of half a million            <= 2.2
# Uses valgrind, /usr/bin/time, wc, and hyperfine when it is installed.
# Exits 1 if a target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNKEY_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarnkey >/dev/null
tarnkey=$build/tarnkey
failed=0

verdict() {  # name ratio target
  if awk -v r="$2" -v t="$3" 'BEGIN { exit !(r <= t) }'; then
    printf '%-44s %8s   target <= %s   met\n' "$1" "$2" "$3"
  else
    printf '%-44s %8s   target <= %s   MISSED\n' "$1" "$2" "$3"
    failed=1
  fi
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Median wall seconds of a command over several runs, after a warm-up.
wall() {
  if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 2 --runs 15 --export-json "$work/h.json" -- "$*" >/dev/null 2>&1
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' \
      "$work/h.json"
  else
    local times=()
    "$@" >/dev/null 2>&1 || true
    for _ in $(seq 15); do
      local start end
      start=$(date +%s%N)
      "$@" >/dev/null 2>&1 || true
      end=$(date +%s%N)
      times+=($((end - start)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.6f", t[int((NR + 1) / 2)] / 1e9 }'
  fi
}

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/refs:/ { gsub(",", "", $NF); print $NF }'
}

echo "== inputs"
printf 'int main(void) { return 0; }\n' >"$work/empty.c"
gcc -O2 -static "$work/empty.c" -o "$work/empty"
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
comment = b"# a comment line that explains the binding below it, as people write\n"
block = (comment * 9 + b"\n" + b"    \t # an indented comment\n") * 1000
with open(f"{work}/comments.ini", "wb") as out:
    out.write(b"q quit\n")
    written = 0
    while written < 200 * 1024 * 1024:
        out.write(block)
        written += len(block)
with open(f"{work}/longline.ini", "wb") as out:
    out.write(b"# " + b"x" * (10 * 1024 * 1024) + b"\nq quit\n")
# Every error line adds bytes to a section, which holds 500, so the errors
# come as many null characters on each of 125 lines (4 bytes a line).
for name, per_line in (("errors-1m", 8000), ("errors-500k", 4000)):
    with open(f"{work}/{name}.ini", "wb") as out:
        for _ in range(125):
            out.write(b"a examine " + b"\\0" * per_line + b"\n")
PY
ls -l "$work"/*.ini | awk '{ print "   " $5 " bytes  " $NF }'
cat "$work"/comments.ini >/dev/null

echo "== 1. start-up and a typical compile"
empty_ir=$(instructions "$work/empty")
compile_ir=$(instructions "$tarnkey" -o "$work/out.key" examples/tarnkey.ini)
echo "   empty static C program: $empty_ir instructions; tarnkey on examples/tarnkey.ini: $compile_ir"
verdict "instructions, compile / empty program" "$(ratio "$compile_ir" "$empty_ir")" 2.0

echo "== 2. throughput"
t_tarnkey=$(wall "$tarnkey" -o "$work/out.key" "$work/comments.ini")
t_wc=$(wall wc -l "$work/comments.ini")
echo "   tarnkey: $t_tarnkey s; wc -l: $t_wc s (medians)"
verdict "wall time, 200 MB source / wc -l" "$(ratio "$t_tarnkey" "$t_wc")" 2.0

echo "== 3. memory"
for input in examples/tarnkey.ini "$work/comments.ini" "$work/longline.ini"; do
  longest=$(awk '{ if (length($0) + 1 > m) m = length($0) + 1 } END { print m + 0 }' "$input")
  peak_kib=$(/usr/bin/time -f '%M' "$tarnkey" -o "$work/out.key" "$input" 2>&1 >/dev/null | tail -1)
  limit_kib=$((4096 + longest / 1024))
  echo "   $(basename "$input"): peak $peak_kib KiB, longest line $longest bytes"
  verdict "peak KiB / (4 MiB + longest line), $(basename "$input")" \
    "$(ratio "$peak_kib" "$limit_kib")" 1.0
done

echo "== 4. errors scale linearly"
t_million=$(wall "$tarnkey" -o "$work/out.key" "$work/errors-1m.ini")
t_half=$(wall "$tarnkey" -o "$work/out.key" "$work/errors-500k.ini")
echo "   1,000,000 errors: $t_million s; 500,000 errors: $t_half s"
verdict "wall time, 1M errors / 500k errors" "$(ratio "$t_million" "$t_half")" 2.2

exit $failed
