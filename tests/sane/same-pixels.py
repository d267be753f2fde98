#!/usr/bin/env python3
"""Whether a PNM image from scanimage holds exactly the pixels of a BMP file
that tovi-host wrote (8-bit grey through its colour table, or 16-bit samples).

    same-pixels.py IMAGE.pnm IMAGE.bmp
"""

import struct
import sys


def read_pnm(path):
    with open(path, "rb") as file:
        data = file.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1  # the single blank after the maximum
    if fields[0] != b"P5":
        sys.exit("%s: not a grey PNM" % path)
    width, height, maximum = int(fields[1]), int(fields[2]), int(fields[3])
    if maximum < 256:
        return width, height, list(data[at:at + width * height])
    return width, height, list(struct.unpack(">%dH" % (width * height),
                                             data[at:at + 2 * width * height]))


def read_bmp(path):
    with open(path, "rb") as file:
        data = file.read()
    offset, = struct.unpack_from("<I", data, 10)
    _, width, height, _, bits = struct.unpack_from("<IiiHH", data, 14)
    used, = struct.unpack_from("<I", data, 46)
    colours = used or (256 if bits == 8 else 0)
    table = [data[54 + 4 * index + 1] for index in range(colours)]
    row_bytes = (width * bits // 8 + 3) // 4 * 4
    rows = range(height - 1, -1, -1) if height > 0 else range(-height)
    pixels = []
    for row in rows:
        start = offset + row * row_bytes
        if bits == 16:
            pixels += struct.unpack_from("<%dH" % width, data, start)
        else:
            pixels += [table[value] if value < len(table) else value
                       for value in data[start:start + width]]
    return width, abs(height), pixels


def main():
    scanned, written = read_pnm(sys.argv[1]), read_bmp(sys.argv[2])
    if scanned[:2] != written[:2]:
        sys.exit("sizes differ: %s x %s against %s x %s" % (scanned[:2] + written[:2]))
    differing = sum(1 for a, b in zip(scanned[2], written[2]) if a != b)
    if differing:
        sys.exit("%d of %d pixels differ" % (differing, len(scanned[2])))
    print("%s and %s: the same %d x %d pixels" % (sys.argv[1], sys.argv[2], *scanned[:2]))


if __name__ == "__main__":
    main()
