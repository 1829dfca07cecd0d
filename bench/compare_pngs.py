#!/usr/bin/python3
"""Compares the PNG files of two folders of drawn graphs, pixel by pixel: for each file of the
same name, its size, the pixels that differ, the largest difference of a channel (0 to 255) and
how many pixels differ by more than a quarter of the range. Usage: compare_pngs.py BEFORE AFTER

The PNGs the host writes are 8-bit RGB or RGBA without interlacing; a small decoder of our own
reads them (zlib and numpy only)."""
import os
import struct
import sys
import zlib

import numpy as np


def decode(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and interlace == 0 and colour in (2, 6), (path, header)
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for x in range(channels, stride):
                line[x] = (line[x] + line[x - channels]) & 0xFF
        elif kind == 2:
            for x in range(stride):
                line[x] = (line[x] + prev[x]) & 0xFF
        elif kind == 3:
            for x in range(stride):
                a = line[x - channels] if x >= channels else 0
                line[x] = (line[x] + (a + prev[x]) // 2) & 0xFF
        elif kind == 4:
            for x in range(stride):
                a = line[x - channels] if x >= channels else 0
                b = prev[x]
                c = prev[x - channels] if x >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else (b if pb <= pc else c))) & 0xFF
        rows.append(bytes(line))
        prev = line
    pixels = np.frombuffer(b"".join(rows), dtype=np.uint8).astype(np.int32)
    return pixels.reshape(height, width, channels)[:, :, :3]


def main(before, after):
    names = sorted(n for n in os.listdir(before) if n.endswith(".png"))
    worst = 0
    for name in names:
        other = os.path.join(after, name)
        if not os.path.exists(other):
            print(f"{name}: missing after")
            continue
        a, b = decode(os.path.join(before, name)), decode(other)
        if a.shape != b.shape:
            print(f"{name}: size {a.shape[1]}x{a.shape[0]} before, {b.shape[1]}x{b.shape[0]} after")
            worst = 255
            continue
        diff = np.abs(a - b).max(axis=2)
        changed = int((diff > 0).sum())
        large = int((diff > 64).sum())
        worst = max(worst, int(diff.max()))
        print(f"{name}: {a.shape[1]}x{a.shape[0]}, {changed} pixels differ ({100 * changed / diff.size:.3f}%),"
              f" largest difference {int(diff.max())}, {large} by more than 64")
    print(f"{len(names)} files, largest difference of any channel {worst}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
