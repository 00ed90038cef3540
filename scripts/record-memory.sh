#!/usr/bin/env bash
# Peak memory of gnrecord's commands on a short and a long demo file: with a streaming reader
# the peak does not grow with the file (the long one is expected within 10 % of the short one).
#
# Usage: scripts/record-memory.sh [BUILD_DIR] [LONG_DURATION]
#   BUILD_DIR      a configured and built tree (default build/default)
#   LONG_DURATION  the long run's --duration (default 3d, a file of about 2.7 GB)
# The files are made by the demo in BUILD_DIR/record-memory/ and deleted at the end. Needs
# /usr/bin/time (Debian package `time`) and about 3 GB of free disk for 3d.
set -euo pipefail

build=${1:-build/default}
long=${2:-3d}
demo=$build/examples/demo/gndecoder-demo
tool=$build/tools/gnrecord/gnrecord
work=$build/record-memory
mkdir -p "$work"
trap 'rm -f "$work"/*.gnr "$work"/*.svg' EXIT

for duration in 1h "$long"; do
    if [[ ! -s $work/$duration.gnr ]]; then
        "$demo" --duration "$duration" --out "$work/$duration.gnr" >/dev/null
    fi
done

# Peak resident memory in KiB of one command, its output thrown away.
peak() {
    /usr/bin/time -f '%M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" || {
        echo "failed ($?): $*" >&2
        cat "$work/stderr.txt" >&2
        exit 1
    }
    cat "$work/time.txt"
}

printf '%-12s %14s %14s %14s %8s\n' command "1h KiB" "$long KiB" "$long bytes" ratio
status=0
for command in stats check "plot --out $work/plot.svg" "dump --json" "dump --jsonl"; do
    short_peak=$(peak "$tool" $command "$work/1h.gnr")
    long_peak=$(peak "$tool" $command "$work/$long.gnr")
    ratio=$(awk -v a="$long_peak" -v b="$short_peak" 'BEGIN { printf "%.3f", a / b }')
    printf '%-12s %14s %14s %14s %8s\n' "${command%% --out*}" "$short_peak" "$long_peak" \
        "$(stat -c %s "$work/$long.gnr")" "$ratio"
    if awk -v r="$ratio" 'BEGIN { exit !(r > 1.10) }'; then
        status=1
    fi
done
exit $status
