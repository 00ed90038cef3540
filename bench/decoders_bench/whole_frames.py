#!/usr/bin/env python3
"""Writes a log up to the end of its last whole frame, for repeating it.

Each log of the benchmark was cut at a fixed size, so its last frame is truncated; repeated as
it is, every copy would end in a frame that the next copy's bytes complete wrongly (a checksum
failure inside the input). This walks the frames of the protocol from the start, each one
checked by its own checksum, steps a byte at a time over anything else (NMEA, comment lines,
other traffic), and writes the bytes up to the end of the last whole frame.

Usage: whole_frames.py ubx|novatel|javad|rtcm3 INPUT OUTPUT
"""

import sys


def ubx_frame(data, at):
    """The length of the UBX frame at `at` (sync, class, id, length, payload, Fletcher-8), or 0."""
    if data[at:at + 2] != b"\xb5\x62" or at + 6 > len(data):
        return 0
    size = 6 + (data[at + 4] | data[at + 5] << 8) + 2
    if at + size > len(data):
        return 0
    a = b = 0
    for byte in data[at + 2:at + size - 2]:
        a = (a + byte) & 0xFF
        b = (b + a) & 0xFF
    return size if data[at + size - 2] == a and data[at + size - 1] == b else 0


def crc32_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    return table


CRC32 = crc32_table()


def novatel_frame(data, at):
    """The length of the OEM binary frame at `at` (long or short header, CRC-32), or 0."""
    if data[at:at + 2] != b"\xaa\x44" or at + 12 > len(data):
        return 0
    if data[at + 2] == 0x12:  # long header: its length at 3, the message length at 8
        size = data[at + 3] + (data[at + 8] | data[at + 9] << 8) + 4
    elif data[at + 2] == 0x13:  # short header of 12 bytes: the message length at 3
        size = 12 + data[at + 3] + 4
    else:
        return 0
    if at + size > len(data):
        return 0
    crc = 0
    for byte in data[at:at + size - 4]:
        crc = CRC32[(crc ^ byte) & 0xFF] ^ (crc >> 8)
    return size if crc == int.from_bytes(data[at + size - 4:at + size], "little") else 0


def greis_checksum(data):
    value = 0
    for byte in data:
        value = (((value << 2) | (value >> 6)) & 0xFF) ^ byte
    return ((value << 2) | (value >> 6)) & 0xFF


def javad_frame(data, at):
    """The length of the GREIS message at `at` (two id characters, three hex digits of length,
    the body ending in its checksum), or 0."""
    head = data[at:at + 5]
    if len(head) < 5 or not all(48 <= c <= 126 for c in head[:2]):
        return 0
    try:
        size = 5 + int(head[2:5].decode("ascii"), 16)
    except ValueError:
        return 0
    if size == 5 or at + size > len(data):
        return 0
    return size if greis_checksum(data[at:at + size - 1]) == data[at + size - 1] else 0


def rtcm3_frame(data, at):
    """The length of the RTCM 3 frame at `at` (preamble, 10-bit length, CRC-24Q), or 0."""
    if data[at] != 0xD3 or at + 3 > len(data) or data[at + 1] & 0xFC:
        return 0
    size = 3 + ((data[at + 1] & 0x03) << 8 | data[at + 2]) + 3
    if at + size > len(data):
        return 0
    crc = 0
    for byte in data[at:at + size - 3]:
        crc ^= byte << 16
        for _ in range(8):
            crc = (crc << 1) ^ 0x1864CFB if crc & 0x800000 else crc << 1
    return size if crc & 0xFFFFFF == int.from_bytes(data[at + size - 3:at + size], "big") else 0


FRAMES = {"ubx": ubx_frame, "novatel": novatel_frame, "javad": javad_frame, "rtcm3": rtcm3_frame}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in FRAMES:
        sys.exit(__doc__.strip().splitlines()[-1])
    frame = FRAMES[sys.argv[1]]
    with open(sys.argv[2], "rb") as f:
        data = f.read()
    at = end = frames = 0
    while at < len(data):
        size = frame(data, at)
        if size:
            frames += 1
            at += size
            end = at
        else:
            at += 1
    with open(sys.argv[3], "wb") as f:
        f.write(data[:end])
    print(f"{sys.argv[2]}: {frames} whole frames, {end} of {len(data)} bytes kept")


if __name__ == "__main__":
    main()
