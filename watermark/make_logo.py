#!/usr/bin/env python3
"""Draws the built-in logo: the word VARLO in bold strokes, letters stacked top to bottom, as an
88 x 320 packed I420 image (luma 16 background, 235 mark; chroma 128).

Usage: make_logo.py OUTPUT.yuv [--preview]
The committed logo_88x320_i420.yuv is this script's output; rerun it after changing the artwork.
"""

import math
import sys

WIDTH, HEIGHT = 88, 320
BACKGROUND, MARK, CHROMA = 16, 235, 128

STROKE = 11.0                   # stroke width in pixels: bold enough to survive point sampling
CELL = HEIGHT // 5              # one letter per 64-row cell
BOX_W, BOX_H = 66.0, 52.0       # letter box, centred in its cell


def segment(ax, ay, bx, by):
    def distance(x, y):
        dx, dy = bx - ax, by - ay
        t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
        t = max(0.0, min(1.0, t))
        return math.hypot(x - (ax + t * dx), y - (ay + t * dy))
    return distance


def arc(cx, cy, r, start, end):
    """Circular arc from angle `start` to `end` (degrees, y axis pointing down)."""
    def distance(x, y):
        a = math.degrees(math.atan2(y - cy, x - cx))
        if start <= a <= end:
            return abs(math.hypot(x - cx, y - cy) - r)
        ends = [(cx + r * math.cos(math.radians(e)), cy + r * math.sin(math.radians(e)))
                for e in (start, end)]
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends)
    return distance


def letter_strokes(ch, left, top, w, h):
    """Strokes of one letter whose centre lines lie inside the box (left, top, w, h)."""
    r = left + w
    b = top + h
    cx = left + w / 2
    if ch == "V":
        return [segment(left, top, cx, b), segment(r, top, cx, b)]
    if ch == "A":
        bar = top + h * 0.64
        return [segment(left, b, cx, top), segment(r, b, cx, top),
                segment(left + w * 0.22, bar, r - w * 0.22, bar)]
    if ch == "R":
        mid = top + h * 0.52
        bowl_r = (mid - top) / 2
        bowl_x = r - bowl_r - w * 0.08
        return [segment(left, top, left, b), segment(left, top, bowl_x, top),
                segment(left, mid, bowl_x, mid), arc(bowl_x, top + bowl_r, bowl_r, -90, 90),
                segment(left + w * 0.42, mid, r, b)]
    if ch == "L":
        return [segment(left, top, left, b), segment(left, b, r, b)]
    if ch == "O":
        radius = h / 2
        # A stadium: two half circles joined by straight sides, as wide as the other letters.
        lcx, rcx = left + radius, r - radius
        cy = top + radius
        return [arc(lcx, cy, radius, 90, 270), arc(lcx, cy, radius, -180, -90),
                arc(rcx, cy, radius, -90, 90), segment(lcx, top, rcx, top),
                segment(lcx, b, rcx, b)]
    raise ValueError(ch)


def draw():
    luma = bytearray([BACKGROUND]) * (WIDTH * HEIGHT)
    half = STROKE / 2
    for k, ch in enumerate("VARLO"):
        left = (WIDTH - BOX_W) / 2 + half
        top = k * CELL + (CELL - BOX_H) / 2 + half
        strokes = letter_strokes(ch, left, top, BOX_W - STROKE, BOX_H - STROKE)
        for y in range(k * CELL, (k + 1) * CELL):
            for x in range(WIDTH):
                px, py = x + 0.5, y + 0.5
                if min(s(px, py) for s in strokes) <= half:
                    luma[y * WIDTH + x] = MARK
    chroma = bytearray([CHROMA]) * (WIDTH * HEIGHT // 2)
    return luma, bytes(luma) + bytes(chroma)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    luma, image = draw()
    assert len(image) == WIDTH * HEIGHT * 3 // 2
    with open(sys.argv[1], "wb") as f:
        f.write(image)
    if "--preview" in sys.argv[2:]:
        for y in range(0, HEIGHT, 4):
            print("".join("#" if luma[y * WIDTH + x] == MARK else "." for x in range(0, WIDTH, 2)))


if __name__ == "__main__":
    main()
