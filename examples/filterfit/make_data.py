#!/usr/bin/env python3
"""Made messdaten.dat once: the magnitude response in dB of a series RLC
band-pass into a 50 ohm load, at 41 frequencies from 500 Hz to 50 kHz
(log-spaced), with normally distributed noise of 0.1 dB on it. Fixed seed:
rerunning it gives the same file.

    H(f) = 50 / (50 + R + j (2 pi f L - 1 / (2 pi f C)))
"""
import math
import random

KNOWN = {"R_Ohm": 100.0, "L_mH": 10.0, "C_nF": 100.0}
LOAD_OHM = 50.0
NOISE_DB = 0.1


def gain_db(f, r, l_mh, c_nf):
    w = 2 * math.pi * f
    h = LOAD_OHM / complex(LOAD_OHM + r, w * l_mh * 1e-3 - 1 / (w * c_nf * 1e-9))
    return 20 * math.log10(abs(h))


def main():
    random.seed(20261221)
    with open("messdaten.dat", "w") as out:
        for i in range(41):
            f = 500.0 * 10 ** (i / 20)
            g = gain_db(f, KNOWN["R_Ohm"], KNOWN["L_mH"], KNOWN["C_nF"])
            out.write("%.6g %.4f\n" % (f, g + random.gauss(0, NOISE_DB)))


if __name__ == "__main__":
    main()
