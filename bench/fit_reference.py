#!/usr/bin/env python3
"""The same fits by scipy's least_squares, on the same models run the same
way, for bench/fit.sh: every model run counted and its value (the mean
squared deviation, as evolvo-sim answers it) printed one per line.

    fit_reference.py gaussfit|filterfit EXAMPLE_DIR [DIFF_STEP]

Needs scipy (Debian: python3-scipy); ngspice for the filter fit.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.optimize import least_squares


def measured(folder):
    points = []
    with open(os.path.join(folder, "messdaten.dat")) as data:
        for line in data:
            words = line.split()
            if len(words) >= 2:
                points.append((float(words[0]), float(words[1])))
    points.sort()
    return np.array(points)


def gauss_curve(folder, work, p):
    out = subprocess.run(
        ["awk", "-v", "A=%.17g" % p[0], "-v", "M=%.17g" % p[1], "-v", "s=%.17g" % p[2],
         "-f", os.path.join(folder, "curve.awk"), os.path.join(folder, "messdaten.dat")],
        cwd=work, check=True, capture_output=True, text=True).stdout
    return np.array([[float(w) for w in line.split()[:2]] for line in out.splitlines()])


def filter_curve(folder, work, p):
    with open(os.path.join(folder, "filter.cir.in")) as t:
        text = t.read()
    for name, value in zip(("R_Ohm", "L_mH", "C_nF"), p):
        text = text.replace("{{%s:%%.9f}}" % name, "%.9f" % value)
    with open(os.path.join(work, "filter.cir"), "w") as c:
        c.write(text)
    subprocess.run(["ngspice", "-b", "filter.cir"], cwd=work, check=True,
                   capture_output=True)
    return np.loadtxt(os.path.join(work, "response.txt"))[:, :2]


def main():
    example, folder = sys.argv[1], sys.argv[2]
    step = float(sys.argv[3]) if len(sys.argv) > 3 else 1e-4
    points = measured(folder)
    curve = gauss_curve if example == "gaussfit" else filter_curve
    with open(os.path.join(folder, "conditio.dat")) as c:
        words = c.read().split("\n", 1)[1].split()
    count = int(words[1])
    start = [float(words[7 + 4 * i]) for i in range(count)]
    lower = [float(words[8 + 4 * i]) for i in range(count)]
    upper = [float(words[9 + 4 * i]) for i in range(count)]
    work = tempfile.mkdtemp()

    def residuals(p):
        table = curve(folder, work, p)
        r = np.interp(points[:, 0], table[:, 0], table[:, 1]) - points[:, 1]
        print("%.15g" % np.mean(r * r), flush=True)
        return r

    least_squares(residuals, start, bounds=(lower, upper), diff_step=step)


if __name__ == "__main__":
    main()
