#!/usr/bin/env python3
"""Checks a picture of the player's window (raw RGB, 8 bits a channel, top row first) of
WIDTHxHEIGHT pixels, whose 1024 x 600 frame of the sample is drawn at (X, Y) in it: the
sample's Button "next" fills its box (x 384 to 640, rows 480 to 540 of the frame) with its
colour where the window shows it, and every pixel of the window outside the frame is black.

Usage: window_picture_check.py PICTURE.rgb WIDTHxHEIGHT X Y
"""
import sys

FRAME_WIDTH, FRAME_HEIGHT = 1024, 600
BUTTON_COLOUR = (0x40, 0xA0, 0xFF)
TOLERANCE = 8


def main():
    data = open(sys.argv[1], 'rb').read()
    w, h = (int(v) for v in sys.argv[2].split('x'))
    ox, oy = int(sys.argv[3]), int(sys.argv[4])
    if len(data) != w * h * 3:
        sys.exit('a picture of %d bytes for %dx%d' % (len(data), w, h))

    def at(x, y):
        o = (y * w + x) * 3
        return tuple(data[o:o + 3])

    # A margin of a few pixels inside the box, away from its antialiased edges; its text
    # "Next" covers a tenth of it.
    shown = [(x + ox, y + oy) for y in range(484, 536) for x in range(390, 634, 4)
             if 0 <= x + ox < w and 0 <= y + oy < h]
    filled = [p for p in shown if all(abs(a - b) <= TOLERANCE for a, b in zip(at(*p), BUTTON_COLOUR))]
    if len(filled) < len(shown) * 0.7:
        sys.exit('%d of %d pixels of the button in its colour' % (len(filled), len(shown)))
    outside = [(x, y) for y in range(0, h, 3) for x in range(0, w, 3)
               if not (ox <= x < ox + FRAME_WIDTH and oy <= y < oy + FRAME_HEIGHT)]
    lit = [p for p in outside if at(*p) != (0, 0, 0)]
    if lit:
        sys.exit('%d of %d pixels outside the frame are not black, as %s: %s' %
                 (len(lit), len(outside), lit[0], at(*lit[0])))
    print('%d button pixels in its colour, %d pixels outside the frame black' % (len(filled), len(outside)))


main()
