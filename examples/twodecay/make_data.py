#!/usr/bin/env python3
"""Writes messdaten.dat, the measured decay of the two-decay example.

y = A1 exp(-k1 t) + A2 exp(-k2 t) with A1 = 2, k1 = 0.25, A2 = 1.5,
k2 = 1.2 at t = 0, 0.4, ..., 7.6, each point with its standard error
sigma = 0.01 + 0.02 y and normal noise of that size drawn from a seeded
generator, so that the file is the same on every run. Three columns: t, y
and sigma.

Usage: python3 make_data.py > messdaten.dat
"""

import math
import random


def main():
    noise = random.Random(20261221)
    for i in range(20):
        t = 0.4 * i
        y = 2.0 * math.exp(-0.25 * t) + 1.5 * math.exp(-1.2 * t)
        sigma = 0.01 + 0.02 * y
        print("%.1f %.6f %.6f" % (t, y + noise.gauss(0.0, sigma), sigma))


if __name__ == "__main__":
    main()
