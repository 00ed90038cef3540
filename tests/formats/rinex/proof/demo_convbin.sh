#!/usr/bin/env bash
# The demo's hourly RINEX files read back by convbin -r rinex: every observation file gives
# the same epochs, each with the same satellites in the same order.
#
# Usage: demo_convbin.sh DEMO WORK_DIR. Exit 77 (skipped) without convbin.
set -euo pipefail
demo=$(realpath "$1")
work=$2
command -v convbin >/dev/null || { echo "SKIP: convbin missing (Debian package rtklib: scripts/install-deps.sh)"; exit 77; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$demo" --duration 2h --out demo.gnr --rinex rinex >demo.out 2>demo.err || {
    cat demo.out demo.err; exit 1; }
shopt -s nullglob
files=(rinex/*_MO.rnx)
[ "${#files[@]}" -eq 2 ] || { echo "FAIL: ${#files[@]} observation files, expected 2"; ls rinex; exit 1; }
[ "$(ls rinex/*_MN.rnx | wc -l)" -eq 2 ] || { echo "FAIL: expected 2 navigation files"; exit 1; }

# Epoch times and the satellites of each epoch, in order.
layout() {
    awk '/END OF HEADER/ { body = 1; next }
         body && /^>/ { if (line != "") print line; line = substr($0, 3, 27) ":"; next }
         body { sys = substr($0, 1, 1); if (sys == "G" || sys == "R") line = line " " substr($0, 1, 3) }
         END { if (line != "") print line }' "$1"
}
for file in "${files[@]}"; do
    convbin -r rinex -v 3.04 -o back.obs "$file" >/dev/null 2>&1
    [ -s back.obs ] || { echo "FAIL: convbin read nothing from $file"; exit 1; }
    layout "$file" >ours.layout
    layout back.obs >convbin.layout
    epochs=$(wc -l <ours.layout)
    [ "$epochs" -eq 3600 ] || { echo "FAIL: $file has $epochs epochs, expected 3600"; exit 1; }
    if ! cmp -s ours.layout convbin.layout; then
        echo "FAIL: convbin reads other epochs or satellites from $file:"
        diff ours.layout convbin.layout | head -10
        exit 1
    fi
    echo "$(basename "$file"): $epochs epochs, the same satellites in convbin's reading"
done
