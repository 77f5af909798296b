#!/usr/bin/env python3
"""Draws Kestrel's icon (a white K on a rust-red rounded square) into app/win32/kestrel.ico.

Run from the repository's root after changing the drawing; the .ico is kept in the repository.
"""
import struct
import sys

SIZES = (16, 24, 32, 48, 64)
BACKGROUND = (0xB4, 0x4A, 0x1E)  # a kestrel's back
SAMPLES = 4  # per pixel edge, for smooth edges


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return ((px - ax - t * dx) ** 2 + (py - ay - t * dy) ** 2) ** 0.5


def shade(x, y):
    """Colour at (x, y) in the unit square (y down): None outside the rounded square."""
    r = 0.2
    cx, cy = min(max(x, r), 1 - r), min(max(y, r), 1 - r)
    if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
        return None
    strokes = ((0.32, 0.2, 0.32, 0.8), (0.34, 0.52, 0.72, 0.2), (0.44, 0.44, 0.74, 0.8))
    if min(segment_distance(x, y, *s) for s in strokes) < 0.075:
        return (255, 255, 255)
    return BACKGROUND


def image(size):
    """A 32-bit bottom-up DIB with an AND mask, as an icon directory entry holds it."""
    rows = []
    for py in range(size - 1, -1, -1):
        row = b""
        for px in range(size):
            total, count = [0, 0, 0], 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = shade((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if c is not None:
                        count += 1
                        total = [t + v for t, v in zip(total, c)]
            alpha = 255 * count // (SAMPLES * SAMPLES)
            rgb = [t // count for t in total] if count else [0, 0, 0]
            row += bytes((rgb[2], rgb[1], rgb[0], alpha))
        rows.append(row)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    mask_row = ((size + 31) // 32) * 4
    return header + b"".join(rows) + bytes(mask_row * size)


def main(path):
    images = [image(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "app/win32/kestrel.ico")
