#!/usr/bin/env python3
"""Expected loudness values of a 44.1 kHz 16-bit stereo file, worked out from the drawing rules
without the player's code: the strip's width is a Single, one column per unit of width, each
column showing the left sample of the frame round(x * frames / width), a bar of
round(|s| / 32768 * 1404), and each value the sum of a hundred bars below 605 over 100.

Usage: loudness_reference.py FRAMES [double]   ("double" keeps the width unrounded)"""
import struct
import sys


def single(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def left_sample(f):
    v = (f * 2654435761) & 0xFFFFFFFF
    return (v >> 8) % 24001 - 12000


def values(frames, width_as_single=True):
    rate, block_align = 44100, 4
    duration = frames * block_align / (rate * block_align)
    width = duration / 20 * 6255
    if width_as_single:
        width = single(width)
    spt = frames / width
    step = 1 / spt if spt < 1 else 1
    amp = round(single(1755.0) * 4 / 5)
    heights = []
    x = 0.0
    while x <= width:
        frame = min(round(x * spt), frames - 1)
        heights.append(round(abs(left_sample(frame) / 32768) * amp))
        x += step
    bars = heights[:10000]
    out = []
    for k in range(len(bars) // 100):
        out.append(sum(h for h in bars[100 * k:100 * k + 100] if h < 605) / 100)
    return len(bars), out


if __name__ == "__main__":
    n, vals = values(int(sys.argv[1]), len(sys.argv) < 3 or sys.argv[2] != "double")
    print(n, len(vals))
    print(", ".join(repr(v) for v in vals))
