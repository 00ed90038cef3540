#!/usr/bin/env bash
# The demo's hourly RINEX files positioned by rnx2rtkp: single-point solutions (ionosphere-free
# code, Saastamoinen troposphere) from GPS and GLONASS together and from each alone land near
# the files' APPROX POSITION XYZ, and their mean within 1 m of it (no bias). With both systems
# every epoch has one, within 15 m; alone, every one is within its own standard deviation (at
# times only five satellites are above the mask) and GLONASS, with fewer than four above it at
# times, positions at least two epochs in three.
#
# Usage: demo_rnx2rtkp.sh DEMO WORK_DIR. Exit 77 (skipped) without rnx2rtkp.
set -euo pipefail
demo=$(realpath "$1")
work=$2
command -v rnx2rtkp >/dev/null || { echo "SKIP: rnx2rtkp missing (Debian package rtklib: scripts/install-deps.sh)"; exit 77; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$demo" --duration 2h --out demo.gnr --rinex rinex >demo.out 2>demo.err || {
    cat demo.out demo.err; exit 1; }
shopt -s nullglob
observations=(rinex/*_MO.rnx)
navigation=(rinex/*_MN.rnx)
[ "${#observations[@]}" -eq 2 ] && [ "${#navigation[@]}" -eq 2 ] || {
    echo "FAIL: expected 2 observation and 2 navigation files"; ls rinex; exit 1; }
read -r ax ay az < <(awk '/APPROX POSITION XYZ/ { print $1, $2, $3; exit }' "${observations[0]}")

# pos1-navsys: 1 GPS, 4 GLONASS, 5 both.
for systems in 5 1 4; do
    cat >spp.conf <<CONF
pos1-posmode       =single
pos1-frequency     =l1+l2
pos1-ionoopt       =dual-freq
pos1-tropopt       =saas
pos1-navsys        =$systems
out-solformat      =xyz
CONF
    for file in "${observations[@]}"; do
        name=$(basename "$file" .rnx)
        rnx2rtkp -k spp.conf -o "$name-$systems.pos" "$file" "${navigation[@]}" 2>/dev/null || {
            echo "FAIL: rnx2rtkp failed on $file"; exit 1; }
        # Every position a single-point solution (Q 5) near the station; their mean within 1 m.
        awk -v x="$ax" -v y="$ay" -v z="$az" -v file="$name" -v systems="$systems" '
            !/^%/ {
                n++
                if ($6 != 5) { bad++; next }
                dx = $3 - x; dy = $4 - y; dz = $5 - z
                d = sqrt(dx * dx + dy * dy + dz * dz)
                sigma = sqrt($8 * $8 + $9 * $9 + $10 * $10)
                if (d > worst) worst = d
                if (d > sigma) beyond++
                sx += dx; sy += dy; sz += dz
            }
            END {
                mean = n ? sqrt(sx * sx + sy * sy + sz * sz) / n : 0
                printf "%s, systems %s: %d positions, worst %.2f m, mean offset %.2f m\n", file, systems, n, worst, mean
                if (n != 3600 && (systems == 5 || n < 2400)) { print "FAIL: too few positions"; exit 1 }
                if (bad) { print "FAIL: " bad " epochs without a single-point solution"; exit 1 }
                if (systems == 5 && worst > 15.0) { print "FAIL: a position more than 15 m from the station"; exit 1 }
                if (beyond) { print "FAIL: " beyond " positions farther from the station than their standard deviation"; exit 1 }
                if (mean > 1.0) { print "FAIL: the positions are biased"; exit 1 }
            }' "$name-$systems.pos"
    done
done
