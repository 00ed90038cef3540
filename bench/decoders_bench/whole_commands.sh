#!/usr/bin/env bash
# The receiver decoders and the RTCM 3 conversion as a user runs them, in one run: the whole
# command `gnrecord decode BIG --receiver NAME --out X.gnr` (and `gnrecord from-rtcm BIG --out
# X.gnr --time 2012/10/14`) against `convbin -r FORMAT BIG -o X.obs -n X.nav` on the same
# bytes, with the wall time of each (best of three runs taken in turns, each writing its files
# anew), both tools' epoch counts, and the peak resident memory of ours on the long input and
# on one four times as long.
#
# Each log is cut at the end of its last whole frame (whole_frames.py: the logs were cut at a
# fixed size, so their last frame is truncated) and that copy is repeated to at least the size
# asked. Every copy after the first repeats the times of the first, so the epoch counts
# differ: decode counts and drops every epoch whose time does not advance (one copy's epochs
# are stored); convbin writes an epoch with the time of the one before once more at each
# seam (one copy's epochs plus one per seam); from-rtcm counts the epoch that goes back at
# each seam ("epochs earlier than the one before") and keeps the epochs of every copy.
#
# Usage: bench/decoders_bench/whole_commands.sh [build folder, default build/default]
#            [megabytes, default 50] [large megabytes for the memory, default 200]
# Pin it to a few cores of a quiet machine, e.g. taskset -c 12-14 bench/decoders_bench/...
# Needs convbin (install-deps.sh --proof), GNU time, python3 and the rtklib test data
# (scripts/fetch-rtklib-data.sh; GNDECODER_RTKLIB_DATA, else build/rtklib-data). Works in
# <build>/decoders-bench; the long inputs and outputs are removed at the end (KEEP=1 keeps the
# record files); the table (table.md), our reports (NAME-ours.report) and the cuts stay.
# Exits 1 when a ratio is below 5.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/default}"
megabytes="${2:-50}"
large="${3:-200}"
gnrecord="$build/tools/gnrecord/gnrecord"
rcvraw="${GNDECODER_RTKLIB_DATA:-build/rtklib-data}/rcvraw"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
for program in "$gnrecord" convbin /usr/bin/time "$python"; do
    command -v "$program" >/dev/null || { echo "whole_commands: $program missing" >&2; exit 1; }
done
work="$build/decoders-bench"
rm -rf "$work"
mkdir -p "$work"
table="$work/table.md"
load=$(cut -d' ' -f1-3 /proc/loadavg)
cpus=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //' || nproc)

# repeat ONCE MEGABYTES OUT: ONCE copied into OUT as often as it takes to reach MEGABYTES.
repeat() {
    local size times
    size=$(stat -c %s "$1")
    times=$(((${2} * 1000000 + size - 1) / size))
    : >"$3"
    for ((i = 0; i < times; ++i)); do cat "$1"; done >>"$3"
}

# measure NAME COMMAND...: wall seconds (nanosecond clock) and peak resident kilobytes of the
# command into $work/NAME.time; its standard output into NAME.out. A failing command stops.
measure() {
    local name=$1 start end
    shift
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$work/$name.rss" "$@" >"$work/$name.out" 2>"$work/$name.err" || {
        echo "whole_commands: $name failed:" >&2; cat "$work/$name.err" >&2; exit 1; }
    end=$(date +%s%N)
    echo "$(((end - start) / 1000)) $(cat "$work/$name.rss")" >"$work/$name.time"
}

# keep_best NAME: the wall time of NAME's last run into NAME.best (seconds) when it is the
# shortest so far.
keep_best() {
    local micros
    micros=$(cut -d' ' -f1 "$work/$1.time")
    if [ ! -e "$work/$1.micros" ] || [ "$micros" -lt "$(cat "$work/$1.micros")" ]; then
        echo "$micros" >"$work/$1.micros"
        awk -v m="$micros" 'BEGIN { printf "%.3f", m / 1e6 }' >"$work/$1.best"
    fi
}

megs() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1e6 }'; }
rss() { awk -v k="$(cut -d' ' -f2 "$work/$1.time")" 'BEGIN { printf "%.1f", k / 1024 }'; }

good=1
{
    echo "| decoder | log | input MB | ours (s) | convbin (s) | ratio | epochs ours | epochs convbin" \
        "| our max RSS (MB) at ${megabytes} / ${large} MB |"
    echo "|---|---|---|---|---|---|---|---|---|"
} >"$table"

# run NAME RECEIVER LOG FORMAT: one row of the table. RECEIVER is a registry name for decode,
# or rtcm3 for from-rtcm; FORMAT convbin's -r.
run() {
    local name=$1 receiver=$2 log=$3 format=$4
    local once="$work/$name.once" long="$work/$name.long" larger="$work/$name.larger"
    "$python" bench/decoders_bench/whole_frames.py "$receiver" "$log" "$once" >"$work/$name.trim"
    repeat "$once" "$megabytes" "$long"
    repeat "$once" "$large" "$larger"
    local ours theirs
    if [ "$receiver" = rtcm3 ]; then
        ours=("$gnrecord" from-rtcm --time 2012/10/14)
        theirs=(convbin -r rtcm3 -tr 2012/10/14 00:00:00)
    else
        ours=("$gnrecord" decode --receiver "$receiver")
        theirs=(convbin -r "$format" -v 3.04 -od -os)
    fi
    # Three runs of each, taking turns so that both meet the same machine; each run writes its
    # files anew, as a first run does (the earlier ones are removed outside the time).
    for run in 1 2 3; do
        rm -f "$work/$name.gnr"
        measure "$name-ours" "${ours[@]}" "$long" --out "$work/$name.gnr"
        keep_best "$name-ours"
        rm -f "$work/$name.obs" "$work/$name.nav"
        measure "$name-convbin" "${theirs[@]}" -o "$work/$name.obs" -n "$work/$name.nav" "$long"
        keep_best "$name-convbin"
    done
    measure "$name-ours-large" "${ours[@]}" "$larger" --out "$work/$name-large.gnr"
    local ourEpochs theirEpochs
    if [ "$receiver" = rtcm3 ]; then
        ourEpochs=$(sed -n 's/^decoded: \([0-9]*\) epochs.*/\1/p' "$work/$name-ours.out")
    else
        ourEpochs=$(sed -n 's/^decoded:.*RawObsBlock \([0-9]*\).*/\1/p' "$work/$name-ours.out")
    fi
    theirEpochs=$(grep -c '^>' "$work/$name.obs" || true)
    local ratio
    ratio=$(awk -v a="$(cat "$work/$name-convbin.best")" -v b="$(cat "$work/$name-ours.best")" \
        'BEGIN { printf "%.1f", a / b }')
    awk -v r="$ratio" 'BEGIN { exit !(r < 5) }' && good=0
    echo "| $receiver | $(basename "$log") | $(megs "$long") | $(cat "$work/$name-ours.best")" \
        "| $(cat "$work/$name-convbin.best") | $ratio | ${ourEpochs:-0} | $theirEpochs" \
        "| $(rss "$name-ours") / $(rss "$name-ours-large") |" >>"$table"
    cp "$work/$name-ours.out" "$work/$name-ours.report"
    rm -f "$long" "$larger" "$once" "$work/$name.obs" "$work/$name.nav" "$work/$name"-*.out \
        "$work/$name"-*.err "$work/$name"-*.rss "$work/$name"-*.time "$work/$name"-*.best \
        "$work/$name"-*.micros
    if [ "${KEEP:-0}" != 1 ]; then rm -f "$work/$name.gnr" "$work/$name-large.gnr"; fi
}

run ubx-2008 ubx "$rcvraw/ubx_20080526.ubx" ubx
run ubx-m8t ubx tests/data/receiver-logs/ublox-neo-m8t.log ubx
run novatel novatel "$rcvraw/oemv_200911218.gps" nov
run javad javad "$rcvraw/javad_20110115.jps" javad
run rtcm3 rtcm3 "$rcvraw/GMSD7_20121014.rtcm3" rtcm3
{
    echo
    echo "cores $cpus; load average before: $load; after: $(cut -d' ' -f1-3 /proc/loadavg)"
} >>"$table"
cat "$table"
[ "$good" = 1 ]
