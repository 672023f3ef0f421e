#!/usr/bin/env python3
"""Writes the program's own mouse cursors as 32 x 32 cursor files (one 32-bit
image with straight alpha and its hot spot): ui/Resources/Eyedropper.cur, a
pipette whose tip at (2, 29) picks the colour, and ui/Resources/Insert.cur,
the arrow (hot spot (2, 2)) with a plus at its lower right, shown where a
click inserts a node. The automatic setup registers them as the screen's
cursors 10 and 11.

Shapes are black with a white rim, so that they show on any background;
every pixel is covered by 4 x 4 samples.

Run from the top of the source tree: python3 tools/GenCursors.py
"""

import math
import struct

SIZE = 32
SAMPLES = 4
WHITE, BLACK = (255, 255, 255), (0, 0, 0)
RIM = 1.3


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def inside_polygon(px, py, points):
    inside = False
    for i, (x1, y1) in enumerate(points):
        x2, y2 = points[(i + 1) % len(points)]
        if (y1 > py) != (y2 > py) and px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def polygon_distance(px, py, points):
    return min(segment_distance(px, py, *points[i], *points[(i + 1) % len(points)]) for i in range(len(points)))


def eyedropper(x, y):
    # Capsules from the tip (lower left) to the bulb (upper right): the glass
    # tube, the collar and the bulb, each (start, end, radius).
    tube = (3.0, 29.0, 12.0, 20.0, 1.9)
    collar = (11.0, 21.0, 19.0, 13.0, 2.6)
    bulb = (19.0, 13.0, 25.5, 6.5, 3.6)
    d_tube, d_collar, d_bulb = (segment_distance(x, y, *p[:4]) - p[4] for p in (tube, collar, bulb))
    if d_bulb <= 0:
        return (40, 40, 40) if d_bulb < -1.0 else BLACK
    if d_collar <= 0:
        return (110, 110, 110) if d_collar < -1.0 else BLACK
    if d_tube <= 0:
        return WHITE if d_tube < -0.85 else BLACK
    if min(d_tube, d_collar, d_bulb) <= RIM:
        return WHITE
    return None


ARROW = [(2, 2), (2, 20), (6.5, 16), (9.5, 23), (12.5, 21.8), (9.6, 15), (15, 15)]


def insert(x, y):
    cx, cy, arm, half = 22.5, 23.5, 5.5, 1.1

    def plus(grow):
        return ((abs(x - cx) <= arm + grow and abs(y - cy) <= half + grow) or
                (abs(y - cy) <= arm + grow and abs(x - cx) <= half + grow))

    if plus(0):
        return BLACK
    if plus(RIM):
        return WHITE
    if inside_polygon(x, y, ARROW):
        return BLACK
    if polygon_distance(x, y, ARROW) <= RIM:
        return WHITE
    return None


def render(shape):
    """Rows top-down of straight (red, green, blue, alpha)."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            covered = []
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = shape(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES)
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


def write_cursor(path, rows, hot_spot):
    # The image bottom-up: blue, green, red, alpha words, then the AND mask
    # (1 where transparent), rows padded to 4 bytes.
    colours = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask = b""
    for row in reversed(rows):
        bits = bytearray((SIZE + 31) // 32 * 4)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 32, 0, len(colours) + len(mask), 0, 0, 0, 0)
    image = header + colours + mask
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 2, 1))
        f.write(struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, hot_spot[0], hot_spot[1], len(image), 6 + 16))
        f.write(image)


write_cursor("ui/Resources/Eyedropper.cur", render(eyedropper), (2, 29))
write_cursor("ui/Resources/Insert.cur", render(insert), (2, 2))
