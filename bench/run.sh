#!/usr/bin/env bash
# Measures tarnkey against the physical limits of this machine and prints
# each ratio against its target:
#   1. instructions of a typical compile against the empty program of the
#      build's own kind (valgrind --tool=callgrind; exact, the same every
#      run), for each way of linking: static against an empty static C
#      program (<= 1.5), static-c++ against an empty dynamic C program
#      (<= 1.5), dynamic against an empty dynamic C++ program (<= 1.1);
#      the empty programs are hardened as the builds are
#   2. wall time on a 200 MB source of comments / wall time of wc -l   <= 1.5
#   3. peak resident memory <= 4 MiB + the longest line
#   4. time of a million errors / time of half a million              <= 2.2
#   5. the language server (bench/lsp.py): an edit checked against a
#      tarnkey -c -W run, on the example (<= 0.1) and on 10,000 lines
#      (<= 2), its memory against 4 times its documents + 8 MiB, and a
#      burst of 30 edits of 20 MB against one (<= 3), and each request of
#      the example against a tarnkey -c -W run (<= 0.1)
# Times come from paired runs: the two commands run in turn, RUNS times
# each (default 11) after a warm-up, and the ratio is taken pair by pair,
# so that a machine whose speed drifts during the measurement still gives
# a fair ratio. The median ratio is the figure; min and max show the
# spread. Uses valgrind, python3, /usr/bin/time and wc. Exits 1 if a
# target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The program linked each way; the static one is measured from section 2
# on, the language server as a distribution links it.
for link in static static-c++ dynamic; do
  cmake -S . -B "$build-$link" -DCMAKE_BUILD_TYPE=Release -DTARNKEY_TESTS=OFF \
    -DTARNKEY_SERVER=AUTO -DTARNKEY_LINK=$link >/dev/null
  cmake --build "$build-$link" -j "$(nproc)" --target tarnkey >/dev/null
done
# The language server, where nlohmann-json lets it be built.
cmake --build "$build-dynamic" -j "$(nproc)" --target tarnkey-lsp >/dev/null 2>&1 || true
tarnkey=$build-static/tarnkey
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
ratio4() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }

# Runs two commands in turn and prints "median min max" of the ratios of
# their wall times, pair by pair, then the median seconds of each.
paired() {  # "command A" "command B"
  python3 - "${RUNS:-11}" "$1" "$2" <<'PY'
import shlex, statistics, subprocess, sys, time
runs, a, b = int(sys.argv[1]), shlex.split(sys.argv[2]), shlex.split(sys.argv[3])
def seconds(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start
seconds(a), seconds(b)  # warm-up: caches, page cache
pairs = [(seconds(a), seconds(b)) for _ in range(runs)]
ratios = [x / y for x, y in pairs]
print("%.2f %.2f %.2f %.4f %.4f" % (statistics.median(ratios), min(ratios), max(ratios),
                                    statistics.median(x for x, _ in pairs),
                                    statistics.median(y for _, y in pairs)))
PY
}

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/refs:/ { gsub(",", "", $NF); print $NF }'
}

echo "== inputs"
printf 'int main(void) { return 0; }\n' >"$work/empty.c"
hardened=(-O2 -fstack-protector-strong -fstack-clash-protection -fcf-protection)
gcc "${hardened[@]}" -static "$work/empty.c" -o "$work/empty-static"
gcc "${hardened[@]}" -fPIE -pie -Wl,-z,relro,-z,now "$work/empty.c" -o "$work/empty-dynamic"
# An empty C++ program that loads the C++ library, as every C++ program
# that uses it does.
g++ "${hardened[@]}" -x c++ -fPIE -pie -Wl,-z,relro,-z,now -Wl,--no-as-needed "$work/empty.c" \
  -o "$work/empty-c++"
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
while read -r link empty target what; do
  empty_ir=$(instructions "$work/$empty")
  compile_ir=$(instructions "$build-$link/tarnkey" -o "$work/out.key" examples/tarnkey.ini)
  echo "   $what: $empty_ir instructions; tarnkey ($link) on examples/tarnkey.ini: $compile_ir"
  verdict "instructions, $link compile / its empty program" "$(ratio4 "$compile_ir" "$empty_ir")" \
    "$target"
done <<'EOF'
static empty-static 1.5 empty static C program
static-c++ empty-dynamic 1.5 empty dynamic C program
dynamic empty-c++ 1.1 empty dynamic C++ program
EOF

echo "== 2. throughput (${RUNS:-11} paired runs)"
read -r median low high t_tarnkey t_wc < <(paired "$tarnkey -o $work/out.key $work/comments.ini" \
  "wc -l $work/comments.ini")
echo "   tarnkey: $t_tarnkey s; wc -l: $t_wc s (medians); ratio spread $low to $high"
verdict "wall time, 200 MB source / wc -l" "$median" 1.5

echo "== 3. memory"
for input in examples/tarnkey.ini "$work/comments.ini" "$work/longline.ini"; do
  longest=$(awk '{ if (length($0) + 1 > m) m = length($0) + 1 } END { print m + 0 }' "$input")
  peak_kib=$(/usr/bin/time -f '%M' "$tarnkey" -o "$work/out.key" "$input" 2>&1 >/dev/null | tail -1)
  limit_kib=$((4096 + longest / 1024))
  echo "   $(basename "$input"): peak $peak_kib KiB, longest line $longest bytes"
  verdict "peak KiB / (4 MiB + longest line), $(basename "$input")" \
    "$(ratio "$peak_kib" "$limit_kib")" 1.0
done

echo "== 4. errors scale linearly (${RUNS:-11} paired runs)"
read -r median low high t_million t_half < <(paired \
  "$tarnkey -o $work/out.key $work/errors-1m.ini" "$tarnkey -o $work/out.key $work/errors-500k.ini")
echo "   1,000,000 errors: $t_million s; 500,000 errors: $t_half s (medians); ratio spread $low to $high"
verdict "wall time, 1M errors / 500k errors" "$median" 2.2

if [ -x "$build/tarnkey-lsp" ]; then
  echo "== 5. the language server"
  python3 bench/lsp.py "$tarnkey" "$build/tarnkey-lsp" | sed 's/^== /   /' || failed=1
fi

exit $failed
