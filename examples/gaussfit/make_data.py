#!/usr/bin/env python3
"""Writes messdaten.dat: a Gaussian peak with normal noise.

Run once; the file it writes is committed, so every user fits the same
points. The fixed seed keeps a rerun byte for byte identical.
"""

import math
import random

AMPLITUDE = 4.2
CENTRE = 5.6
WIDTH = 1.1
NOISE = 0.12
SEED = 20240611


def main():
    rng = random.Random(SEED)
    with open("messdaten.dat", "w") as out:
        for k in range(41):
            x = 0.25 * k
            y = AMPLITUDE * math.exp(-(x - CENTRE) ** 2 / (2 * WIDTH ** 2))
            out.write("%.2f %.4f\n" % (x, y + rng.gauss(0.0, NOISE)))


if __name__ == "__main__":
    main()
