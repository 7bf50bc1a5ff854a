#!/usr/bin/env python3
"""Draws the company logo (resources/logo/OstrandLogo.png): white shapes on full transparency,
391 x 99, 8-bit RGBA, with only the IHDR, one IDAT and IEND chunks.

The mark is a ring around three bars (three bands), followed by the word OSTRAND in geometric
capitals. Shapes are unions of rectangles, capsules and arcs, antialiased by 5 x 5 supersampling.
"""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 391, 99
SUB = 5


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def capsule(ax, ay, bx, by, t):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def inside(x, y):
        u = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + u * dx - x, ay + u * dy - y
        return px * px + py * py <= (t / 2) ** 2

    return inside


def arc(cx, cy, r, t, a0, a1):
    """Ring segment from angle a0 to a1 in degrees (0 right, 90 down), butt ends."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > t / 2:
            return False
        if a1 - a0 >= 360:
            return True
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        lo, hi = a0 % 360, a1 % 360
        return lo <= a <= hi if lo <= hi else (a >= lo or a <= hi)

    return inside


T = 7.0        # stroke
W, H = 30, 39  # letter box


def letter(shapes, ox, oy):
    return [lambda x, y, s=s: s(x - ox, y - oy) for s in shapes]


def glyphs():
    h = T / 2
    return {
        "O": [arc(15, 15, 11.5, T, 180, 360), arc(15, 24, 11.5, T, 0, 180), rect(0, 15, T, 24), rect(W - T, 15, W, 24)],
        "S": [arc(11.5, 11.5, 8, T, 90, 270), rect(11.5, 0, W - h, T), rect(11.5, 16, 18.5, 23),
              arc(18.5, 27.5, 8, T, 270, 90), rect(h, H - T, 18.5, H)],
        "T": [rect(0, 0, W, T), rect(11.5, 0, 18.5, H)],
        "R": [rect(0, 0, T, H), rect(h, 0, 17.5, T), rect(h, 18, 17.5, 25), arc(17.5, 12.5, 9, T, 270, 90),
              capsule(14, 21.5, W - h, H - h, T)],
        "A": [capsule(15, h, h, H - h, T), capsule(15, h, W - h, H - h, T), rect(8, 22, 22, 28.5)],
        "N": [rect(0, 0, T, H), rect(W - T, 0, W, H), capsule(h, h, W - h, H - h, T)],
        "D": [rect(0, 0, T, H), rect(h, 0, 10.5, T), rect(h, H - T, 10.5, H), arc(10.5, 19.5, 16, T, 270, 90)],
    }


def shapes():
    result = [arc(49.5, 49.5, 41.5, T, 0, 360)]
    for y, x0, x1 in ((35.0, 30.0, 69.0), (49.5, 24.0, 75.0), (64.0, 30.0, 69.0)):
        result.append(capsule(x0, y, x1, y, T))

    g = glyphs()
    for i, ch in enumerate("OSTRAND"):
        result += letter(g[ch], 115 + i * 40, 30)
    return result


def render():
    parts = shapes()
    rows = []
    for py in range(HEIGHT):
        row = bytearray([0])  # filter: none
        for px in range(WIDTH):
            hits = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    x = px + (sx + 0.5) / SUB
                    y = py + (sy + 0.5) / SUB
                    if any(p(x, y) for p in parts):
                        hits += 1
            alpha = round(255 * hits / (SUB * SUB))
            row += bytes((255, 255, 255, alpha)) if alpha else bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)


def main(path):
    ihdr = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(render(), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/logo/OstrandLogo.png")
