#!/usr/bin/env python3
"""Writes the render server's tray picture, ui/Resources/SystemTray.ico: one
icon file with a 16 x 16 and a 32 x 32 image (32 bits, straight alpha). The
picture is a dark blue disc holding the Mandelbrot set in warm orange, the
program's own subject, with a light rim so that it shows on dark and light
trays alike.

Every pixel is covered by 6 x 6 samples; the set is tested with 64
iterations of z := z^2 + c over -2.1 .. 0.7 (real) and -1.4 .. 1.4
(imaginary).

Run from the top of the source tree: python3 tools/GenTrayIcon.py
"""

import math
import struct

SAMPLES = 6
DISC = (24, 44, 92)
SET = (255, 152, 40)
RIM = (225, 232, 245)


def in_set(cr, ci):
    zr = zi = 0.0
    for _ in range(64):
        zr, zi = zr * zr - zi * zi + cr, 2 * zr * zi + ci
        if zr * zr + zi * zi > 4:
            return False
    return True


def shade(x, y):
    """The colour at (x, y) of a picture 1 unit wide, or None outside."""
    r = math.hypot(x - 0.5, y - 0.5)
    if r > 0.5:
        return None
    if r > 0.44:
        return RIM
    if in_set(-2.1 + 2.8 * x, -1.4 + 2.8 * y):
        return SET
    return DISC


def render(size):
    """Rows top-down of straight (red, green, blue, alpha)."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            covered = []
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = shade((x + (sx + 0.5) / SAMPLES) / size, (y + (sy + 0.5) / SAMPLES) / size)
                    if colour:
                        covered.append(colour)
            if covered:
                n = len(covered)
                row.append(tuple(round(sum(c[i] for c in covered) / n) for i in range(3)) +
                           (round(255 * n / SAMPLES ** 2),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def image_data(rows):
    # The image bottom-up: blue, green, red, alpha words, then the AND mask
    # (1 where transparent), rows padded to 4 bytes.
    size = len(rows)
    colours = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask = b""
    for row in reversed(rows):
        bits = bytearray((size + 31) // 32 * 4)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(colours) + len(mask), 0, 0, 0, 0)
    return header + colours + mask


def write_icon(path, sizes):
    images = [image_data(render(size)) for size in sizes]
    offset = 6 + 16 * len(images)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)))
        for size, image in zip(sizes, images):
            f.write(struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset))
            offset += len(image)
        for image in images:
            f.write(image)


write_icon("ui/Resources/SystemTray.ico", (16, 32))
