#!/usr/bin/env bash
# RINEX conversion beside a peer, in one run: gnrecord from-rinex and to-rinex of a 24-hour
# 1 Hz GPS and GLONASS observation file (the demo's, in RINEX 3.04) against convbin -r rinex
# converting the same file, with the peak memory of each, and the peak memory of a 1-hour
# file beside that of the 24-hour one.
#
# Usage: bench/rinex_bench/run.sh [build folder, default build/default] [hours, default 24]
# Needs convbin (install-deps.sh --proof) and GNU time. Works in <build>/rinex-bench; the
# converted files are removed at the end, the report (report.txt) and the timings stay.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/default}"
hours="${2:-24}"
demo="$build/examples/demo/gndecoder-demo"
gnrecord="$build/tools/gnrecord/gnrecord"
for program in "$demo" "$gnrecord" convbin /usr/bin/time; do
    command -v "$program" >/dev/null || { echo "rinex_bench: $program missing" >&2; exit 1; }
done
work="$build/rinex-bench"
rm -rf "$work"
mkdir -p "$work"
report="$work/report.txt"

# measure NAME COMMAND...: wall seconds and peak resident kilobytes into $work/NAME.time.
measure() {
    local name=$1
    shift
    /usr/bin/time -f "%e %M" -o "$work/$name.time" "$@" >/dev/null 2>"$work/$name.err" || {
        cat "$work/$name.err" >&2; exit 1; }
}
seconds() { cut -d' ' -f1 "$work/$1.time"; }
kilobytes() { cut -d' ' -f2 "$work/$1.time"; }

for span in 1 "$hours"; do
    "$demo" --duration "${span}h" --out "$work/demo-$span.gnr" >/dev/null 2>&1
    "$gnrecord" to-rinex "$work/demo-$span.gnr" --obs "$work/demo-$span.obs" >/dev/null
    rm -f "$work/demo-$span.gnr"
    measure "from-$span" "$gnrecord" from-rinex "$work/demo-$span.obs" --out "$work/from-$span.gnr"
    measure "to-$span" "$gnrecord" to-rinex "$work/from-$span.gnr" --obs "$work/to-$span.obs"
    rm -f "$work/from-$span.gnr" "$work/to-$span.obs"
done
measure convbin convbin -r rinex -o "$work/convbin.obs" "$work/demo-$hours.obs"
bytes=$(stat -c %s "$work/demo-$hours.obs")
epochs=$(grep -c '^>' "$work/demo-$hours.obs")
rm -f "$work"/*.obs

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }
growth() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.1f %%", (b > 0 ? (a - b) * 100 / b : 0) }'; }
{
    echo "RINEX conversion of a ${hours}-hour 1 Hz file: $epochs epochs, $bytes bytes"
    printf "  %-34s %8s s  %8s KB peak\n" "convbin -r rinex (peer)" "$(seconds convbin)" "$(kilobytes convbin)"
    printf "  %-34s %8s s  %8s KB peak  %sx faster\n" "gnrecord from-rinex" "$(seconds from-$hours)" \
        "$(kilobytes from-$hours)" "$(ratio "$(seconds convbin)" "$(seconds from-$hours)")"
    printf "  %-34s %8s s  %8s KB peak  %sx faster\n" "gnrecord to-rinex" "$(seconds to-$hours)" \
        "$(kilobytes to-$hours)" "$(ratio "$(seconds convbin)" "$(seconds to-$hours)")"
    echo "peak memory, ${hours} hours against 1 hour:"
    printf "  %-34s %8s KB against %8s KB (%s)\n" "from-rinex" "$(kilobytes from-$hours)" \
        "$(kilobytes from-1)" "$(growth "$(kilobytes from-$hours)" "$(kilobytes from-1)")"
    printf "  %-34s %8s KB against %8s KB (%s)\n" "to-rinex" "$(kilobytes to-$hours)" \
        "$(kilobytes to-1)" "$(growth "$(kilobytes to-$hours)" "$(kilobytes to-1)")"
} | tee "$report"
