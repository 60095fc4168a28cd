#!/usr/bin/env python3
"""Writes messdaten.dat: a Gaussian peak with normal noise.

Run once; the file it writes is committed, so every user fits the same
points. The fixed seed keeps a rerun byte for byte identical.
"""

import math
import random

AMPLITUDE = 4.2
MITTE = 5.6
BREITE = 1.1
RAUSCHEN = 0.12
SAAT = 20240611


def main():
    zufall = random.Random(SAAT)
    with open("messdaten.dat", "w") as datei:
        for k in range(41):
            x = 0.25 * k
            y = AMPLITUDE * math.exp(-(x - MITTE) ** 2 / (2 * BREITE ** 2))
            datei.write("%.2f %.4f\n" % (x, y + zufall.gauss(0.0, RAUSCHEN)))


if __name__ == "__main__":
    main()
