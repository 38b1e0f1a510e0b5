#!/usr/bin/env python3
"""Writes the pane chrome's sprite bitmap: 212 by 213 pixels, 24 bits, no alpha.

Only the regions the drawing reads are painted: header strips, the glyph rows (dark and
light), the button strips of both header looks and the three header images. A glyph's
transparent colour is its cell's top-left pixel, so every cell starts with the key.

Usage: vlm_theme_bitmap.py OUTPUT.bmp
"""
import struct
import sys

from vlm_bitmap import write_bmp24

WIDTH, HEIGHT = 212, 213
KEY = (255, 0, 255)
CELL = 17


def blend(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def lighten(c, percent):
    return blend(c, (255, 255, 255), percent / 100.0)


def darken(c, percent):
    return blend(c, (0, 0, 0), percent / 100.0)


# Scheme colours taken from the theme's colour table: header background, button hot
# and button pressed colours.
SCHEMES = {
    0: ((236, 234, 231), (181, 190, 214), (133, 146, 181)),
    1: ((214, 227, 247), (255, 235, 189), (255, 211, 148)),
    2: ((239, 239, 231), (255, 235, 189), (255, 211, 148)),
    3: ((247, 243, 247), (255, 235, 189), (255, 211, 148)),
    4: ((236, 234, 231), (181, 190, 214), (133, 146, 181)),
    10: ((227, 239, 255), (255, 245, 204), (252, 151, 61)),
    11: ((240, 241, 242), (255, 245, 204), (252, 151, 61)),
    12: ((240, 241, 242), (255, 245, 204), (252, 151, 61)),
    13: ((213, 228, 242), (255, 245, 204), (252, 151, 61)),
    20: ((153, 180, 209), (255, 245, 204), (252, 151, 61)),
    21: ((207, 221, 238), (255, 245, 204), (252, 151, 61)),
    22: ((233, 237, 241), (255, 245, 204), (252, 151, 61)),
    23: ((207, 221, 238), (255, 245, 204), (252, 151, 61)),
    24: ((233, 237, 241), (255, 245, 204), (252, 151, 61)),
    25: ((131, 131, 131), (189, 189, 189), (252, 151, 61)),
}
HIGHLIGHT = ((255, 245, 204), (255, 220, 122))
HIGHLIGHT_BLACK = ((189, 189, 189), (145, 145, 145))
HEADER_COLUMNS = [0, 1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 20, 21, 22, 23, 24]
NEWER_BUTTON_SCHEMES = [0, 1, 2, 3, 4, 10, 11, 12, 20, 23, 24, 25]
OLDER_BUTTON_SCHEMES = [0, 1, 2, 3, 4]
HEADER_IMAGES = [((60, 90), (207, 221, 238)), ((130, 90), (233, 237, 241)), ((60, 117), (131, 131, 131))]

DARK, DARK_DISABLED = (21, 66, 139), (160, 160, 160)
LIGHT, LIGHT_DISABLED = (250, 250, 250), (110, 110, 110)


def glyph_points(g):
    """The glyph's pixels in its 17 by 17 cell."""
    pts = set()
    c = 8
    if g in (0, 1):  # arrows right and left: a shaft and a head that narrows to the tip
        for x in range(4, 13):
            pts.add((x, c))
        for i in range(4):
            for y in range(c - i, c + i + 1):
                pts.add(((12 - i) if g == 0 else (4 + i), y))
    elif g == 2:  # solid triangle down
        for i in range(4):
            for x in range(c - 3 + i, c + 4 - i):
                pts.add((x, 7 + i))
    elif g == 3:  # cross
        for i in range(-3, 4):
            for d in (0, 1):
                pts.add((c + i + d, c + i))
                pts.add((c + i + d, c - i))
    elif g in (4, 5, 6, 7):  # double chevrons left, right, up, down
        for offset in (0, 4):
            for i in range(4):
                if g == 4:
                    pts.update((5 + offset + i, y) for y in (c - i, c + i))
                elif g == 5:
                    pts.update((11 - offset - i, y) for y in (c - i, c + i))
                elif g == 6:
                    pts.update((x, 5 + offset + i) for x in (c - i, c + i))
                else:
                    pts.update((x, 11 - offset - i) for x in (c - i, c + i))
    else:  # small triangles left, right, up, down
        for i in range(3):
            for j in range(-i, i + 1):
                if g == 8:
                    pts.add((7 + i, c + j))
                elif g == 9:
                    pts.add((9 - i, c + j))
                elif g == 10:
                    pts.add((c + j, 7 + i))
                else:
                    pts.add((c + j, 9 - i))
    return pts


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    px = [[(255, 255, 255)] * WIDTH for _ in range(HEIGHT)]

    def put(x, y, colour):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            px[y][x] = colour

    for column in HEADER_COLUMNS:
        if column == 5:
            top, bottom = HIGHLIGHT
        elif column == 6:
            top, bottom = HIGHLIGHT_BLACK
        else:
            base = SCHEMES[column][0]
            top, bottom = lighten(base, 40), base
        for y in range(26):
            put(column, y, blend(top, bottom, y / 25))

    for g in range(12):
        points = glyph_points(g)
        for row, colour, shift in ((30, DARK, 0), (47, DARK, 1), (64, DARK_DISABLED, 0),
                                   (160, LIGHT, 0), (177, LIGHT, 1), (194, LIGHT_DISABLED, 0)):
            for y in range(CELL):
                for x in range(CELL):
                    put(CELL * g + x, row + y, KEY)
            for x, y in points:
                put(CELL * g + x + shift, row + y + shift, colour)

    def button_strips(schemes, row):
        for scheme in schemes:
            _, hot, down = SCHEMES[scheme]
            for y in range(CELL):
                t = y / (CELL - 1)
                put(2 * scheme, row + y, blend(lighten(hot, 30), hot, t))
                put(2 * scheme + 1, row + y, blend(down, lighten(down, 30), t))

    button_strips(NEWER_BUTTON_SCHEMES, 90)
    button_strips(OLDER_BUTTON_SCHEMES, 120)

    for (left, top), base in HEADER_IMAGES:
        for y in range(24):
            colour = blend(lighten(base, 35), base, y / 23)
            for x in range(64):
                put(left + x, top + y, colour)

    write_bmp24(sys.argv[1], px)


if __name__ == "__main__":
    main()
