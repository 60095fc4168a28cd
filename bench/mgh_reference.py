#!/usr/bin/env python3
"""The peers of bench/mgh.sh: one least-squares method on one test problem,
each residual vector a run of the problem's model program (awk), as
evolvo-fit runs it, with every run counted, the Jacobian's included.

    mgh_reference.py METHOD MODEL_AWK DIGITS START BUDGET [TARGET...]

METHOD is scipy-2point, scipy-3point, scipy-1e-4 (least_squares, trf) or
lmfit (its leastsq, MINPACK's lmdif). START holds the start values,
separated by blanks. Prints, for each TARGET, the number of the first run
whose sum of squares (the model's own at full precision, whatever DIGITS it
printed its residuals with) is at or below the target, or "never" within
BUDGET runs.

    mgh_reference.py errors MODEL_AWK START

curve_fit with central differences and every tolerance at 1e-15 from START
(evolvo-fit's estimate), the model printing at full precision: prints its
standard errors, one line.
"""
import math
import subprocess
import sys

import numpy as np


class Spent(Exception):
    """The budget of model runs is used up."""


class Model:
    """The problem's model program, run once per residual vector."""

    def __init__(self, program, digits, budget):
        self.program, self.digits, self.budget = program, digits, budget
        self.sums = []

    def __call__(self, x):
        if len(self.sums) >= self.budget:
            raise Spent()
        args = ["awk", "-v", "digits=%d" % self.digits]
        for k, v in enumerate(x):
            args += ["-v", "x%d=%.17g" % (k + 1, v)]
        out = subprocess.run(args + ["-f", self.program], check=True,
                             capture_output=True, text=True).stdout
        r, total = [], math.nan
        for line in out.splitlines():
            words = line.split()
            if len(words) == 2 and words[0] == "sumsq":
                total = float(words[1])
            elif len(words) == 2 and words[0].startswith("r"):
                r.append(float(words[1]))
        self.sums.append(total)
        return np.array(r)


def fit(method, model, start):
    from scipy.optimize import least_squares  # pylint: disable=import-outside-toplevel
    if method == "lmfit":
        import lmfit  # pylint: disable=import-outside-toplevel
        params = lmfit.Parameters()
        for k, v in enumerate(start):
            params.add("x%d" % (k + 1), value=v)
        lmfit.minimize(lambda p: model([p["x%d" % (k + 1)].value for k in range(len(start))]),
                       params, method="leastsq", max_nfev=10 * model.budget)
        return
    options = {"scipy-2point": {"jac": "2-point"},
               "scipy-3point": {"jac": "3-point"},
               "scipy-1e-4": {"jac": "2-point", "diff_step": 1e-4}}[method]
    least_squares(model, start, method="trf", max_nfev=10 * model.budget, **options)


def first_within(sums, target):
    for run, value in enumerate(sums, 1):
        if math.isfinite(value) and value <= target:
            return str(run)
    return "never"


def errors(program, start):
    from scipy.optimize import curve_fit  # pylint: disable=import-outside-toplevel
    model = Model(program, 17, 10**6)
    m = len(model(start))
    _, covariance = curve_fit(lambda _, *x: model(x), np.arange(m), np.zeros(m), p0=start,
                              method="trf", jac="3-point", ftol=1e-15, xtol=1e-15, gtol=1e-15)
    print(" ".join("%.6g" % math.sqrt(v) if v >= 0 else "nan" for v in np.diag(covariance)))


def main():
    if sys.argv[1] == "errors":
        errors(sys.argv[2], [float(v) for v in sys.argv[3].split()])
        return
    method, program, digits, start, budget = sys.argv[1:6]
    model = Model(program, int(digits), int(budget))
    try:
        fit(method, model, [float(v) for v in start.split()])
    except Spent:
        pass
    except Exception as e:  # pylint: disable=broad-except
        # A method that gives up with an error has still spent its runs.
        print("mgh_reference.py: %s: %s: %s" % (method, program, e), file=sys.stderr)
    print(" ".join(first_within(model.sums, float(t)) for t in sys.argv[6:]))


if __name__ == "__main__":
    main()
