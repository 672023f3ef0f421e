#!/usr/bin/env python3
"""Writes ui/Resources/FindEntriesForm_Images_2x.bmp: the find-entries
dialog's eight list images (16 x 16 points) at display scale 2, 32 x 32
pixels each, four to a row (128 x 64, 32-bit with alpha, bottom-up BMP).

The images are those the dialog's form definition draws at scale 1, drawn
again at twice the detail: 0 a stack of parameter documents, 1 a gradient
document, 2 a transformation document (circle, triangle, square), 3 a
formula document (sigma), 4 a coloring document (sigma over an orange
gradient), 5 a class document (star), 6 the "recommended" overlay (a gold
star in the lower left corner), 7 the "not recommended" overlay (a checkered
corner). Edges are smoothed by 4 x 4 supersampling.

Run from the top of the source tree: python3 tools/GenFindEntriesImages.py
"""

import math
import struct

CELL = 32
COLUMNS = 4
ROWS = 2
WIDTH = CELL * COLUMNS
HEIGHT = CELL * ROWS
SAMPLES = 4

GREY = (0x70, 0x70, 0x70)
WHITE = (0xFF, 0xFF, 0xFF)
INK = (0x10, 0x10, 0x10)


class Picture:
    def __init__(self):
        # Straight (not premultiplied) RGBA per pixel.
        self.pixels = [[(0, 0, 0, 0)] * WIDTH for _ in range(HEIGHT)]

    def blend(self, cell, x, y, colour, coverage):
        if coverage <= 0 or not (0 <= x < CELL and 0 <= y < CELL):
            return
        px = (cell % COLUMNS) * CELL + x
        py = (cell // COLUMNS) * CELL + y
        r, g, b, a = self.pixels[py][px]
        sa = min(1.0, coverage)
        da = a / 255.0
        oa = sa + da * (1 - sa)
        if oa <= 0:
            return

        def mix(s, d):
            return round((s * sa + d * da * (1 - sa)) / oa)

        self.pixels[py][px] = (mix(colour[0], r), mix(colour[1], g), mix(colour[2], b), round(oa * 255))

    def fill(self, cell, inside, colour):
        """Fills the points (x, y) in pixel units for which inside(x, y) holds;
        colour is a colour or a function of the point giving one."""
        for y in range(CELL):
            for x in range(CELL):
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        if inside(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES):
                            hits += 1
                if hits:
                    c = colour(x + 0.5, y + 0.5) if callable(colour) else colour
                    self.blend(cell, x, y, c, hits / SAMPLES ** 2)

    def page(self, cell, x0, y0, x1, y1):
        """A white page with a grey border one pixel wide; corners in pixels,
        x1 and y1 exclusive."""
        self.fill(cell, lambda x, y: x0 <= x < x1 and y0 <= y < y1, GREY)
        self.fill(cell, lambda x, y: x0 + 1 <= x < x1 - 1 and y0 + 1 <= y < y1 - 1, WHITE)

    def sigma(self, cell, colour):
        stroke = 1.6

        def on_segment(x, y, ax, ay, bx, by):
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
            return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= stroke / 2

        segments = [(11, 9, 21, 9), (11, 9, 16.5, 16), (16.5, 16, 11, 23), (11, 23, 21, 23)]
        self.fill(cell, lambda x, y: any(on_segment(x, y, *s) for s in segments), colour)

    def star(self, cell, cx, cy, radius, colour, inner=0.42):
        """A filled five-pointed star, one point up; its inner corners at
        inner times the radius."""
        points = []
        for i in range(10):
            r = radius if i % 2 == 0 else radius * inner
            angle = -math.pi / 2 + i * math.pi / 5
            points.append((cx + r * math.cos(angle), cy + r * math.sin(angle)))

        def inside(x, y):
            # Even-odd rule over the ten edges.
            result = False
            j = len(points) - 1
            for i, (xi, yi) in enumerate(points):
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    result = not result
                j = i
            return result

        self.fill(cell, inside, colour)

    def write_bmp(self, path):
        rows = b"".join(
            b"".join(struct.pack("<BBBB", b, g, r, a) for (r, g, b, a) in self.pixels[y])
            for y in range(HEIGHT - 1, -1, -1))
        header = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 32, 0, len(rows), 5669, 5669, 0, 0)
        offset = 14 + len(header)
        with open(path, "wb") as f:
            f.write(b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset))
            f.write(header)
            f.write(rows)


def main():
    p = Picture()
    # 0: a stack of three documents.
    p.page(0, 10, 0, 30, 24)
    p.page(0, 6, 4, 26, 28)
    p.page(0, 2, 8, 22, 32)
    for y in (14, 18, 22, 26):
        p.fill(0, lambda x, y, y0=y: 5 <= x < 19 and y0 <= y < y0 + 1, (0xB0, 0xB0, 0xB0))
    # 1: a document with a colour gradient.
    p.page(1, 4, 0, 28, 32)
    p.fill(1, lambda x, y: 8 <= x < 24 and 6 <= y < 26,
           lambda x, y: (round(0x20 + 14 * (x - 8)), 0x40, round(0xE0 - 14 * (x - 8))))
    # 2: a document with a yellow circle, a red triangle and a blue square.
    p.page(2, 4, 0, 28, 32)
    p.fill(2, lambda x, y: math.hypot(x - 13, y - 9) <= 4.8, (0xF0, 0xD0, 0x10))
    p.fill(2, lambda x, y: 16 <= y <= 26 and abs(x - 11) <= (y - 16) * 0.55, (0xD0, 0x20, 0x20))
    p.fill(2, lambda x, y: 16 <= x < 24 and 14 <= y < 24, (0x20, 0x50, 0xE0))
    # 3: a document with a sigma sign.
    p.page(3, 4, 0, 28, 32)
    p.sigma(3, INK)
    # 4: a sigma over an orange gradient.
    p.page(4, 4, 0, 28, 32)
    p.fill(4, lambda x, y: 8 <= x < 24 and 4 <= y < 28, lambda x, y: (0xFF, round(0x70 + 5 * (y - 4)), 0x10))
    p.sigma(4, INK)
    # 5: a document with a star.
    p.page(5, 4, 0, 28, 32)
    p.star(5, 16, 16.5, 9.5, (0x30, 0x30, 0xC0))
    # 6: a gold star in the lower left corner (an overlay), plump as the
    # small one and outlined so that it stands out over the documents.
    p.star(6, 9, 23, 10, (0x80, 0x58, 0x00), 0.5)
    p.star(6, 9, 23, 8.6, (0xF0, 0xB4, 0x10), 0.5)
    # 7: a checkered corner (an overlay) in cells of two pixels.
    p.fill(7, lambda x, y: x <= y - 18, lambda x, y: INK if (int(x) // 2 + int(y) // 2) % 2 == 0 else WHITE)
    p.write_bmp("ui/Resources/FindEntriesForm_Images_2x.bmp")


if __name__ == "__main__":
    main()
