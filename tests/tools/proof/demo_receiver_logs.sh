#!/usr/bin/env bash
# The demo run on real receiver logs through --input: for each log, the demo's RINEX files are
# those of `gnrecord decode` exported by `to-rinex` (the same epochs and satellites), convbin
# -r rinex reads each observation file without error and gives the same epochs, each with the
# same GPS and GLONASS satellites, and, where the log carries ephemerides, rnx2rtkp positions
# from the demo's files lie within 1 mm of its positions from convbin's own RINEX of the log,
# at every epoch that convbin's gives one.
#
# Usage: demo_receiver_logs.sh DEMO GNRECORD SOURCE_DIR WORK_DIR. The logs of rtklib's test
# data are found in GNDECODER_RTKLIB_DATA (or its rcvraw folder), else in
# SOURCE_DIR/build/rtklib-data/rcvraw; without them only the repository's log runs and the
# test ends skipped (77), as it does without convbin or rnx2rtkp.
set -euo pipefail
demo=$(realpath "$1")
gnrecord=$(realpath "$2")
source_dir=$(realpath "$3")
work=$4
for program in convbin rnx2rtkp; do
    command -v "$program" >/dev/null || {
        echo "SKIP: $program missing (Debian package rtklib: scripts/install-deps.sh)"; exit 77; }
done

# log, --receiver name, convbin's format, whether it carries ephemerides for positions, where
# it is (the repository's logs are never skipped).
logs=(
    "ubx_20080526.ubx ubx ubx yes rtklib"
    "oemv_200911218.gps novatel nov yes rtklib"
    "javad_20110115.jps javad javad yes rtklib"
    "ublox-neo-m8t.log ubx ubx no repository"
)

find_log() {
    local folder
    for folder in "$source_dir/tests/data/receiver-logs" ${GNDECODER_RTKLIB_DATA:+"$GNDECODER_RTKLIB_DATA" "$GNDECODER_RTKLIB_DATA/rcvraw"} "$source_dir/build/rtklib-data/rcvraw"; do
        if [ -f "$folder/$1" ]; then
            echo "$folder/$1"
            return 0
        fi
    done
    return 1
}

# Epoch times and the GPS and GLONASS satellites of each epoch, in order, of observation files.
layout() {
    awk 'FNR == 1 { body = 0 }
         /END OF HEADER/ { body = 1; next }
         body && /^>/ { if (line != "") print line; line = substr($0, 3, 27) ":"; next }
         body { sys = substr($0, 1, 1); if (sys == "G" || sys == "R") line = line " " substr($0, 1, 3) }
         END { if (line != "") print line }' "$@"
}

# rnx2rtkp's single-point positions of observation files with navigation files: "time x y z".
positions() {
    local out=$1 observation=$2
    shift 2
    rnx2rtkp -p 0 -e -t -sys G,R -o "$out" "$observation" "$@" >/dev/null 2>&1 || return 1
    awk '!/^%/ { print $1, $2, $3, $4, $5 }' "$out"
}

rm -rf "$work"
mkdir -p "$work"
skipped=0
for entry in "${logs[@]}"; do
    read -r name receiver format ephemerides origin <<<"$entry"
    log=$(find_log "$name") || {
        [ "$origin" = rtklib ] || { echo "FAIL: $name is missing from tests/data/receiver-logs"; exit 1; }
        echo "SKIP: $name not found (scripts/fetch-rtklib-data.sh or GNDECODER_RTKLIB_DATA)"
        skipped=1
        continue
    }
    dir="$work/$name"
    mkdir -p "$dir"
    cd "$dir"
    "$demo" --input "$log" --receiver "$receiver" --out demo.gnr --rinex rinex >demo.out 2>demo.err || {
        echo "FAIL: the demo on $name"; cat demo.out demo.err; exit 1; }
    grep -q "every one equal to what was stored" demo.out || {
        echo "FAIL: the demo's read-back of $name"; cat demo.out; exit 1; }
    shopt -s nullglob
    observations=(rinex/*_MO.rnx)
    navigation=(rinex/*_MN.rnx)
    shopt -u nullglob
    [ "${#observations[@]}" -ge 1 ] || { echo "FAIL: no observation file of $name"; ls rinex; exit 1; }

    # The same decode as gnrecord's, exported as one file.
    "$gnrecord" decode "$log" --receiver "$receiver" --out decode.gnr >decode.out 2>&1 || {
        echo "FAIL: gnrecord decode $name"; cat decode.out; exit 1; }
    "$gnrecord" to-rinex decode.gnr --obs decode.obs --nav decode.nav --version 3.04 >/dev/null || {
        echo "FAIL: gnrecord to-rinex of $name"; exit 1; }
    layout "${observations[@]}" >demo.layout
    layout decode.obs >decode.layout
    epochs=$(wc -l <demo.layout)
    [ "$epochs" -gt 0 ] || { echo "FAIL: no epoch in the demo's RINEX of $name"; exit 1; }
    if ! cmp -s demo.layout decode.layout; then
        echo "FAIL: the demo's RINEX of $name has other epochs or satellites than gnrecord's:"
        diff demo.layout decode.layout | head -10
        exit 1
    fi

    # Each observation file read back by convbin.
    for file in "${observations[@]}"; do
        rm -f back.obs
        convbin -r rinex -v 3.04 -o back.obs "$file" >convbin.out 2>&1 || {
            echo "FAIL: convbin -r rinex failed on $file of $name"; cat convbin.out; exit 1; }
        [ -s back.obs ] || { echo "FAIL: convbin read nothing from $file of $name"; exit 1; }
        layout "$file" >ours.layout
        layout back.obs >back.layout
        if ! cmp -s ours.layout back.layout; then
            echo "FAIL: convbin reads other epochs or satellites from $file of $name:"
            diff ours.layout back.layout | head -10
            exit 1
        fi
    done
    satellites=$(tr ' ' '\n' <demo.layout | grep -c '^[GR][0-9][0-9]$' || true)
    summary="$name: $epochs epochs, $satellites satellite observations, read back alike by convbin"

    if [ "$ephemerides" = yes ]; then
        [ "${#navigation[@]}" -ge 1 ] || { echo "FAIL: no navigation file of $name"; exit 1; }
        convbin -r "$format" -v 3.04 -od -os -o convbin.obs -n convbin.nav "$log" >/dev/null 2>&1 || {
            echo "FAIL: convbin -r $format on $name"; exit 1; }
        : >demo.pos.txt
        for file in "${observations[@]}"; do
            positions part.pos "$file" "${navigation[@]}" >>demo.pos.txt || {
                echo "FAIL: rnx2rtkp failed on $file of $name"; exit 1; }
        done
        positions convbin.pos convbin.obs convbin.nav >convbin.pos.txt || {
            echo "FAIL: rnx2rtkp failed on convbin's RINEX of $name"; exit 1; }
        # Every position from convbin's RINEX has one from the demo's at the same time (ours may
        # hold more: convbin leaves out a log's first epochs where it has no ephemeris yet).
        awk -v name="$name" '
            NR == FNR { ours[$1 " " $2] = $0; n++; next }
            { key = $1 " " $2; theirs++
              if (!(key in ours)) { missing++; if (!first) first = key; next }
              split(ours[key], f, " ")
              for (i = 3; i <= 5; i++) { d = f[i] - $i; if (d < 0) d = -d; if (d > worst) worst = d } }
            END {
                if (missing) { print "FAIL: " name ": " missing " of convbin\x27s positions missing from the demo\x27s, the first at " first; exit 1 }
                if (theirs == 0) { print "FAIL: " name ": no position from convbin\x27s RINEX"; exit 1 }
                if (worst > 0.001) { printf "FAIL: %s: positions differ by up to %.4f m\n", name, worst; exit 1 }
                printf "%d positions (%d from the demo\x27s files), largest difference %.4f m", theirs, n, worst
            }' demo.pos.txt convbin.pos.txt >compare.out || { cat compare.out; exit 1; }
        summary="$summary; $(cat compare.out) from convbin's own RINEX"
    fi
    echo "$summary"
done
[ "$skipped" -eq 0 ] || exit 77
