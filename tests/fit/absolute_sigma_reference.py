#!/usr/bin/python3
"""The reference for evolvo-fit's --absolute-sigma test: scipy's curve_fit
with absolute_sigma=True on the shipped Gaussian points, each with its own
standard error (the third column of data/gauss_sigma.dat, written by this
script with --write from examples/gaussfit/messdaten.dat). The figures it
prints are pinned in program_test.cpp."""
import sys
from pathlib import Path

import numpy as np
from scipy.optimize import curve_fit

HERE = Path(__file__).resolve().parent
DATA = HERE / "data" / "gauss_sigma.dat"


def write_data():
    source = HERE.parent.parent / "examples" / "gaussfit" / "messdaten.dat"
    rows = [line.split() for line in source.read_text().splitlines() if line.strip()]
    with DATA.open("w") as out:
        out.write("# x y sigma\n")
        for x, y in rows:
            out.write("%s %s %.3f\n" % (x, y, 0.05 + 0.02 * float(x)))


def bell(x, amplitude, centre, width):
    return amplitude * np.exp(-((x - centre) ** 2) / (2 * width**2))


def main():
    if "--write" in sys.argv:
        write_data()
    x, y, sigma = np.loadtxt(DATA, unpack=True)
    p, cov = curve_fit(bell, x, y, p0=[3, 5, 2], sigma=sigma, absolute_sigma=True)
    chi2 = float(np.sum(((bell(x, *p) - y) / sigma) ** 2))
    for name, value, error in zip(["Amplitude", "Mitte", "Breite"], p, np.sqrt(np.diag(cov))):
        print("%s %.6f %.6f" % (name, value, error))
    print("chi2 %.6f" % chi2)


if __name__ == "__main__":
    main()
