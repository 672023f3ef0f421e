#!/usr/bin/env python3
"""Writes the selection box sprites of the OpenGL display as RGBA PNG data
resources: engine/Resources/SelectArea (160 x 160, for a cell of 64 display
pixels) and SelectArea_2x (320 x 320, for 128).

The display cuts a sprite into fixed bands and stretched bands (columns at
0.1, 0.225, 0.465, 0.535, 0.775 and 0.9 of its width, rows at 0.03, 0.28,
0.72 and 0.9 of its height). The selection's edges lie at a fifth of the
sprite from each side, inside the fixed bands; every stretched band holds
only what is the same all along it: the edge lines. Handles sit at the
corners and at the middle of the top and bottom edges.

Run from the top of the source tree: python3 tools/GenSelectionSprites.py
"""

import struct
import zlib


def write_png(path, width, height, pixels):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = b"".join(b"\0" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def sprite(scale):
    size = 160 * scale
    pixels = [0] * (size * size * 4)

    def put(x, y, rgba):
        if 0 <= x < size and 0 <= y < size:
            pixels[(y * size + x) * 4:(y * size + x) * 4 + 4] = rgba

    def fill(x0, y0, x1, y1, rgba):
        for y in range(y0, y1):
            for x in range(x0, x1):
                put(x, y, rgba)

    dark = [0, 0, 0, 200]
    light = [255, 255, 255, 230]
    edge = 32 * scale            # the selection's edge from each side
    far = size - edge
    line = scale                 # width of each of the two edge lines
    # The edge: a light line outside a dark one, all round.
    fill(edge - 2 * line, edge - 2 * line, far + 2 * line, edge - line, light)
    fill(edge - 2 * line, far + line, far + 2 * line, far + 2 * line, light)
    fill(edge - 2 * line, edge - 2 * line, edge - line, far + 2 * line, light)
    fill(far + line, edge - 2 * line, far + 2 * line, far + 2 * line, light)
    fill(edge - line, edge - line, far + line, edge, dark)
    fill(edge - line, far, far + line, far + line, dark)
    fill(edge - line, edge - line, edge, far + line, dark)
    fill(far, edge - line, far + line, far + line, dark)
    # Handles: light squares with a dark border.
    half = 3 * scale
    centre = size // 2
    for cx, cy in ((edge, edge), (far, edge), (edge, far), (far, far), (centre, edge), (centre, far)):
        fill(cx - half - line, cy - half - line, cx + half + line, cy + half + line, dark)
        fill(cx - half, cy - half, cx + half, cy + half, light)
    return size, pixels


for scale, name in ((1, "SelectArea"), (2, "SelectArea_2x")):
    size, pixels = sprite(scale)
    write_png("engine/Resources/" + name, size, size, pixels)
