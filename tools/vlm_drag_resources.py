#!/usr/bin/env python3
"""Writes the drag overlay's resources: the button sprites and the two drag cursors.

VLMDRAGBUTTONS: 177 by 90 pixels, 24 bits, magenta background (the overlay's colour key,
read from pixel (0, 0)). Sprites (left, top, right, bottom):
  left arrow 100,0,132,29   right arrow 140,0,172,29
  top arrow 100,50,129,82   bottom arrow 140,50,169,82
  compass 0,0,88,88: the four arrows around a centre button, where the compass buttons
  hit-test them; its corners stay magenta.
A sprite is drawn with one pixel of its surroundings, so every arrow sprite keeps a
magenta margin of at least one pixel.

VLMDRAGVALID / VLMDRAGINVALID: 32 by 32 colour cursors with hot spots (16, 13) and
(18, 13): an arrow whose tip is the hot spot, with a docked-window sign or a refusal sign.

Usage: vlm_drag_resources.py BUTTONS.bmp VALID.cur INVALID.cur
"""
import struct
import sys

from vlm_bitmap import write_bmp24

WIDTH, HEIGHT = 177, 90
KEY = (255, 0, 255)
FRAME = (96, 108, 128)
FACE = (244, 246, 250)
DOCK = (77, 122, 209)
ARROW = (32, 64, 128)
WINDOW = (255, 255, 255)
COMPASS_RING = (200, 208, 222)

# (left, top, width, height, side) of each arrow sprite; side names the edge it docks to.
ARROWS = {
    1: (100, 0, 32, 29, "left"),
    2: (140, 0, 32, 29, "right"),
    4: (100, 50, 29, 32, "top"),
    8: (140, 50, 29, 32, "bottom"),
}


def button(put, left, top, width, height, side):
    """A framed button: a window with a blue strip at the docking edge and an arrow to it."""
    for y in range(height):
        for x in range(width):
            edge = x in (0, width - 1) or y in (0, height - 1)
            put(left + x, top + y, FRAME if edge else FACE)
    # The window inside the button.
    wl, wt, wr, wb = 4, 4, width - 5, height - 5
    for y in range(wt, wb + 1):
        for x in range(wl, wr + 1):
            edge = x in (wl, wr) or y in (wt, wb)
            put(left + x, top + y, FRAME if edge else WINDOW)
    # The strip at the docking edge.
    strip = 6
    for y in range(wt + 1, wb):
        for x in range(wl + 1, wr):
            inside = {
                "left": x < wl + 1 + strip,
                "right": x > wr - 1 - strip,
                "top": y < wt + 1 + strip,
                "bottom": y > wb - 1 - strip,
            }[side]
            if inside:
                put(left + x, top + y, DOCK)
    # The arrow towards the strip, in the remaining room.
    cx, cy = (wl + wr) // 2, (wt + wb) // 2
    for i in range(5):
        for j in range(-i, i + 1):
            if side == "left":
                put(left + cx - 3 + i, top + cy + j, ARROW)
            elif side == "right":
                put(left + cx + 3 - i, top + cy + j, ARROW)
            elif side == "top":
                put(left + cx + j, top + cy - 3 + i, ARROW)
            else:
                put(left + cx + j, top + cy + 3 - i, ARROW)


def buttons_bitmap(path):
    px = [[KEY] * WIDTH for _ in range(HEIGHT)]

    def put(x, y, colour):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            px[y][x] = colour

    for left, top, width, height, side in ARROWS.values():
        button(put, left, top, width, height, side)

    # The compass: a ring behind the buttons, then the arrows where the compass buttons
    # stand (the 88-pixel square, arrows centred on its sides) and the centre button.
    for y in range(14, 74):
        for x in range(14, 74):
            if (x - 43.5) ** 2 + (y - 43.5) ** 2 <= 29.5 ** 2:
                put(x, y, COMPASS_RING)
    button(put, 0, 30, 32, 29, "left")
    button(put, 56, 30, 32, 29, "right")
    button(put, 30, 0, 29, 32, "top")
    button(put, 30, 56, 29, 32, "bottom")
    for y in range(32):
        for x in range(32):
            edge = x in (0, 31) or y in (0, 31)
            inner = 4 <= x <= 27 and 4 <= y <= 27
            put(28 + x, 28 + y, FRAME if edge else (DOCK if inner else FACE))
    assert px[0][0] == KEY

    write_bmp24(path, px)


def arrow_pixels(hx, hy):
    """The classic pointer with its tip at the hot spot: {(x, y): colour}."""
    black, white = (0, 0, 0), (255, 255, 255)
    pixels = {}
    for row in range(12):  # the head: a right triangle widening downwards
        for x in range(row + 1):
            pixels[(hx + x, hy + row)] = black if x in (0, row) or row == 11 else white
    for row in range(11, 17):  # the stem, slanting to the lower right
        shift = 3 + (row - 11) // 2
        for x in range(3):
            pixels[(hx + shift + x, hy + row)] = black if x in (0, 2) or row == 16 else white
    return pixels


def cursor(path, hotspot, sign):
    size = 32
    pixels = [[None] * size for _ in range(size)]  # None is transparent
    for (x, y), colour in arrow_pixels(*hotspot).items():
        if 0 <= x < size and 0 <= y < size:
            pixels[y][x] = colour
    # The sign in the free room to the lower left of the pointer's stem.
    if sign == "valid":
        for y in range(22, 31):
            for x in range(2, 14):
                edge = x in (2, 13) or y in (22, 30)
                pixels[y][x] = (0, 0, 0) if edge else ((77, 122, 209) if x < 6 else (255, 255, 255))
    else:
        cx, cy, r = 8.0, 25.0, 5.5
        for y in range(18, 32):
            for x in range(1, 16):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if r - 1.6 <= d <= r + 0.6 or (d <= r and abs((x - cx) - (y - cy)) <= 1):
                    pixels[y][x] = (220, 20, 20)
    xor = bytearray()
    mask = bytearray()
    for y in range(size - 1, -1, -1):  # bottom-up
        bits = 0
        for x in range(size):
            p = pixels[y][x]
            if p is None:
                xor += bytes((0, 0, 0, 0))
                bits |= 1 << (31 - x)
            else:
                r, g, b = p
                xor += bytes((b, g, r, 255))
        mask += struct.pack(">I", bits)
    info = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + xor + mask
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, hotspot[0], hotspot[1], len(image), 6 + 16)
    with open(path, "wb") as out:
        out.write(directory + entry + image)


def main():
    buttons_bitmap(sys.argv[1])
    cursor(sys.argv[2], (16, 13), "valid")
    cursor(sys.argv[3], (18, 13), "invalid")


if __name__ == "__main__":
    main()
