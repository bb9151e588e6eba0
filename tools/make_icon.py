#!/usr/bin/env python3
"""Writes canpanel.ico: 16x16 and 32x32, 32-bit colour, a card with two CAN bus lines."""
import struct
import sys


def pixels(size):
    face, edge, line = (0x40, 0x00, 0x00), (0x20, 0x00, 0x00), (0xF0, 0xD0, 0x30)  # BGR: dark blue
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            border = x in (0, size - 1) or y in (1, size - 2)
            inside = 1 <= y <= size - 2
            high, low = size * 3 // 8, size * 5 // 8
            if not inside:
                row.append(None)
            elif border:
                row.append(edge)
            elif y in (high, low) and 2 <= x <= size - 3:
                row.append(line)
            elif x == size // 2 and high < y < low:
                row.append(line)
            else:
                row.append(face)
        rows.append(row)
    return rows


def image(size):
    rows = pixels(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(
        bytes((*(p or (0, 0, 0)), 0 if p is None else 255)) for row in reversed(rows) for p in row)
    mask_row = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = 0
        for x, p in enumerate(row):
            if p is None:
                bits |= 1 << (mask_row * 8 - 1 - x)
        mask += bits.to_bytes(mask_row, "big")
    return header + colour + mask


def main(path):
    images = [image(16), image(32)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((16, 32), images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "canpanel.ico")
