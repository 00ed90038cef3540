#!/usr/bin/env bash
# Each real receiver log, served once on a free loopback TCP port, decodes through
# `gnrecord decode tcp://` as the same file does: exit 0, the same record file and the same
# counts in the report.
#
# Usage: decode_tcp_logs.sh GNRECORD SOURCE_DIR WORK_DIR. Exit 77 (skipped) without the rtklib
# data (scripts/fetch-rtklib-data.sh).
set -euo pipefail
gnrecord=$(realpath "$1")
source_dir=$(realpath "$2")
work=$3
data=$("$source_dir/scripts/fetch-rtklib-data.sh" 2>/dev/null) || {
    echo "SKIP: rtklib data could not be fetched"; exit 77; }
python=/usr/bin/python3
[ -x "$python" ] || python=python3

rm -rf "$work"
mkdir -p "$work"
cd "$work"

server=""
stop_server() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
        server=""
    fi
}
trap stop_server EXIT

# Serves FILE to the first client on a port the system picks on 127.0.0.1 (printed first),
# then closes; it gives up after 60 s without a client.
cat >serve.py <<'PY'
import socket
import sys

with socket.socket() as listener:
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(60)
    print(listener.getsockname()[1], flush=True)
    client, _ = listener.accept()
    with client, open(sys.argv[1], "rb") as log:
        client.sendall(log.read())
PY

fail() {
    echo "FAIL: $*"
    exit 1
}

while read -r receiver log; do
    name=$(basename "$log")
    "$gnrecord" decode "$log" --receiver "$receiver" --out file.gnr >file.out 2>file.err ||
        fail "$name: decode of the file exits $?: $(cat file.err)"
    rm -f port.txt
    "$python" serve.py "$log" >port.txt &
    server=$!
    for _ in $(seq 100); do
        [ -s port.txt ] && break
        sleep 0.1
    done
    [ -s port.txt ] || fail "$name: the loopback server did not start"
    url="tcp://127.0.0.1:$(cat port.txt)"
    code=0
    "$gnrecord" decode "$url" --receiver "$receiver" --out tcp.gnr >tcp.out 2>tcp.err || code=$?
    stop_server
    [ "$code" -eq 0 ] || fail "$name over $url: exit $code: $(cat tcp.err)"
    cmp -s file.gnr tcp.gnr || fail "$name over $url: another record file than the file's"
    # The report's first line names the input; every count after it is the same.
    if ! diff <(tail -n +2 file.out) <(tail -n +2 tcp.out) >counts.diff; then
        cat counts.diff
        fail "$name over $url: other counts than the file's"
    fi
    echo "$name over TCP: $(head -n 1 tcp.out | sed 's/.*: //'), the file's records and counts"
done <<LOGS
ubx $data/ubx_20080526.ubx
novatel $data/oemv_200911218.gps
javad $data/javad_20110115.jps
ubx $source_dir/tests/data/receiver-logs/ublox-neo-m8t.log
ubx $source_dir/tests/data/receiver-logs/ublox-zed-f9p-sfrbx.log
LOGS
