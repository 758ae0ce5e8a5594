#!/usr/bin/env python3
"""The pixel map filters computed independently with numpy, to check the engine against.

Usage: pixelmap_filters.py WIDTH HEIGHT FILTER RADIUS IN.rgba OUT.rgba
FILTER is sharpen, edges or blur. IN holds WIDTH x HEIGHT pixels of four bytes, rows in
the map's order. Every channel, alpha included, becomes the sum over the (2r+1)^2
neighbours (positions clamped to the map) of weight x value / 255, stored as 0 at or
below 0, 255 at or above 1, else the integer part of the sum x 255.
"""
import sys

import numpy as np

width, height = int(sys.argv[1]), int(sys.argv[2])
kind, radius = sys.argv[3], int(sys.argv[4])
pixels = np.fromfile(sys.argv[5], dtype=np.uint8).reshape(height, width, 4).astype(np.float64)

side = 2 * radius + 1
if kind == "blur":
    weights = np.full((side, side), 1.0 / (side * side))
else:
    around, centre = (-0.125, 2.0) if kind == "sharpen" else (-1.0, 8.0)
    weights = np.full((side, side), around)
    weights[radius, radius] = centre

total = np.zeros_like(pixels)
rows = np.arange(height)
columns = np.arange(width)
for ky in range(-radius, radius + 1):
    for kx in range(-radius, radius + 1):
        ny = np.clip(rows + ky, 0, height - 1)
        nx = np.clip(columns + kx, 0, width - 1)
        total += weights[ky + radius, kx + radius] * pixels[ny][:, nx] / 255.0

out = np.where(total <= 0, 0, np.where(total >= 1, 255, np.floor(total * 255)))
out.astype(np.uint8).tofile(sys.argv[6])
