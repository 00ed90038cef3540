#!/usr/bin/env bash
# The real round trip: a receiver log that nobody here wrote -> convbin -> RINEX -> gnrecord
# from-rinex -> gnrecord check -> gnrecord to-rinex -> rnx2rtkp. The positions from our files
# must equal those from convbin's at every epoch within 1 mm, and every GPS and GLONASS value
# must be the same as printed in both files, under the same code, with the same loss-of-lock
# and signal-strength digits, and every epoch with the same flag and receiver clock offset.
# convbin writes no clock offsets: a copy of its file with offsets of both signs and a
# power-failure epoch goes through the same round trip.
#
# Usage: round_trip.sh GNRECORD SOURCE_DIR WORK_DIR. Exit 77 (skipped) without rtklib or data.
set -euo pipefail
gnrecord=$(realpath "$1")
source_dir=$(realpath "$2")
work=$3
here=$(cd "$(dirname "$0")" && pwd)

for program in convbin rnx2rtkp; do
    command -v "$program" >/dev/null || { echo "SKIP: $program missing (Debian package rtklib: scripts/install-deps.sh)"; exit 77; }
done
data=$("$source_dir/scripts/fetch-rtklib-data.sh" 2>/dev/null) || { echo "SKIP: rtklib data could not be fetched"; exit 77; }
log="$data/javad_20110115.jps"
[ -s "$log" ] || { echo "SKIP: $log missing"; exit 77; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"
cp "$log" receiver.jps
convbin -r javad -v 3.03 -o convbin.obs -n convbin.nav receiver.jps >/dev/null 2>&1
[ -s convbin.obs ] && [ -s convbin.nav ] || { echo "FAIL: convbin wrote no RINEX"; exit 1; }

"$gnrecord" from-rinex convbin.obs convbin.nav --out receiver.gnr
"$gnrecord" check receiver.gnr
"$gnrecord" to-rinex receiver.gnr --obs ours.obs --nav ours.nav --marker JAVAD

rnx2rtkp -p 0 -e -sys G,R -o convbin.pos convbin.obs convbin.nav >/dev/null 2>&1
rnx2rtkp -p 0 -e -sys G,R -o ours.pos ours.obs ours.nav >/dev/null 2>&1

# Positions: the same epochs, each within 1 mm.
grep -v '^%' convbin.pos | awk '{print $1, $2, $3, $4, $5}' >convbin.xyz
grep -v '^%' ours.pos | awk '{print $1, $2, $3, $4, $5}' >ours.xyz
epochs=$(wc -l <convbin.xyz)
[ "$epochs" -ge 100 ] || { echo "FAIL: only $epochs positions from convbin's files"; exit 1; }
paste convbin.xyz ours.xyz | awk -v epochs="$epochs" '
    { if ($1 != $6 || $2 != $7) { print "FAIL: epoch " $1 " " $2 " against " $6 " " $7; bad = 1; exit }
      d = sqrt(($3 - $8)^2 + ($4 - $9)^2 + ($5 - $10)^2); if (d > worst) worst = d }
    END { if (bad) exit 1
          if (NR != epochs) { print "FAIL: " NR " positions against " epochs; exit 1 }
          if (worst > 0.001) { print "FAIL: positions differ by up to " worst " m"; exit 1 }
          printf "positions: %d epochs, largest difference %.6f m\n", NR, worst }'

# Values: every GPS and GLONASS observation of convbin's file, as printed, in ours too, with
# its code and digits; every epoch's flag and clock offset.
awk -f "$here/obs-values.awk" convbin.obs | sort >convbin.values
awk -f "$here/obs-values.awk" ours.obs | sort >ours.values
values=$(wc -l <convbin.values)
[ "$values" -gt 1000 ] || { echo "FAIL: only $values values in convbin's file"; exit 1; }
if ! cmp -s convbin.values ours.values; then
    echo "FAIL: observation values differ:"
    diff convbin.values ours.values | head -20
    exit 1
fi
lli=$(awk '$2 != ">" && $5 != "-"' convbin.values | wc -l)
[ "$lli" -gt 10 ] || { echo "FAIL: only $lli loss-of-lock digits in convbin's file"; exit 1; }
echo "values: all $values the same, $lli loss-of-lock digits among them"

# Receiver clock offsets of both signs, and a power failure before the 50th epoch.
awk 'BEGIN { inHeader = 1 }
     inHeader { print; if ($0 ~ /END OF HEADER/) inHeader = 0; next }
     /^>/ { n++
            line = substr($0, 1, 35)
            if (n == 50) line = substr(line, 1, 31) "1" substr(line, 33)
            printf "%-41s%15.12f\n", line, (n % 2 ? -1 : 1) * n * 1.234567e-4; next }
     { print }' convbin.obs >clock.obs
"$gnrecord" from-rinex clock.obs convbin.nav --out clock.gnr >/dev/null
"$gnrecord" to-rinex clock.gnr --obs clock-ours.obs >/dev/null
awk -f "$here/obs-values.awk" clock.obs | sort >clock.values
awk -f "$here/obs-values.awk" clock-ours.obs | sort >clock-ours.values
negative=$(awk '$2 == ">" && $4 ~ /^-/' clock.values | wc -l)
[ "$negative" -gt 10 ] && grep -q ' > 1 ' clock.values ||
    { echo "FAIL: the clock offsets or the flag were not put into the copy"; exit 1; }
if ! cmp -s clock.values clock-ours.values; then
    echo "FAIL: epoch flags, clock offsets or values differ:"
    diff clock.values clock-ours.values | head -20
    exit 1
fi
echo "clock offsets: all $(grep -c ' > ' clock.values) epochs the same, $negative of them negative"

# Every version convbin writes reads the same: 3.02 to 3.05 observation and navigation files,
# and a 4.00 observation file (with the 3.03 navigation file: RINEX 4 navigation files are a
# format of their own).
for version in 3.02 3.04 3.05 4.00; do
    convbin -r javad -v "$version" -o "v$version.obs" -n "v$version.nav" receiver.jps >/dev/null 2>&1
    nav="v$version.nav"
    [ "$version" = 4.00 ] && nav=convbin.nav
    "$gnrecord" from-rinex "v$version.obs" "$nav" --out "v$version.gnr" >/dev/null
    "$gnrecord" to-rinex "v$version.gnr" --obs "v$version-ours.obs" --nav "v$version-ours.nav" >/dev/null
    awk -f "$here/obs-values.awk" "v$version-ours.obs" | sort >"v$version.values"
    cmp -s convbin.values "v$version.values" || { echo "FAIL: RINEX $version reads other values"; exit 1; }
    rnx2rtkp -p 0 -e -sys G,R -o "v$version.pos" "v$version-ours.obs" "v$version-ours.nav" >/dev/null 2>&1
    cmp -s <(grep -v '^%' ours.pos) <(grep -v '^%' "v$version.pos") ||
        { echo "FAIL: RINEX $version gives other positions"; exit 1; }
    echo "RINEX $version: the same values and positions"
done
