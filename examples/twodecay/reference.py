#!/usr/bin/env python3
"""The two-decay fit worked out with scipy, apart from evolvo-fit.

y = A1 exp(-k1 t) + A2 exp(-k2 t) against messdaten.dat (t, y, sigma),
weighted by the points' known errors. Swapping (A1, k1) with (A2, k2) gives
the same curve, so there are two minima of the same chi^2; each is fitted
with curve_fit(absolute_sigma=True), started once with the slow decay first
and once with it second.

The profile interval of each parameter at the first minimum: the parameter
held at a value, the other three fitted again, and the interval's ends
where chi^2 has risen by the 95% quantile of chi^2 with one degree of
freedom (3.841), the rule evolvo-fit documents for known errors. The ends
are found by root finding on the re-fitted chi^2, not by stepping, so they
are a yardstick for evolvo-fit's stepped and interpolated ones.

Usage: python3 reference.py [messdaten.dat]   (needs numpy and scipy)
"""

import sys

import numpy as np
from scipy.optimize import brentq, curve_fit, least_squares
from scipy.stats import chi2

NAMES = ["A1", "k1", "A2", "k2"]
# The bounds of conditio.dat.
LOWER = np.array([0.1, 0.02, 0.1, 0.02])
UPPER = np.array([5.0, 5.0, 5.0, 5.0])
LEVEL = 0.95


def model(t, a1, k1, a2, k2):
    return a1 * np.exp(-k1 * t) + a2 * np.exp(-k2 * t)


def read(name):
    t, y, s = np.loadtxt(name, unpack=True)
    return t, y, s


def chi_squared(p, t, y, s):
    return float(np.sum(((model(t, *p) - y) / s) ** 2))


def fit(start, t, y, s):
    p, cov = curve_fit(model, t, y, p0=start, sigma=s, absolute_sigma=True,
                       bounds=(LOWER, UPPER), xtol=1e-14, ftol=1e-14, gtol=1e-14)
    return p, np.sqrt(np.diag(cov))


def held_chi_squared(k, value, start, t, y, s):
    """chi^2 with parameter k held at value and the others fitted again."""
    free = [i for i in range(4) if i != k]

    def residuals(q):
        p = np.array(start, dtype=float)
        p[free] = q
        p[k] = value
        return (model(t, *p) - y) / s

    r = least_squares(residuals, np.array(start)[free], bounds=(LOWER[free], UPPER[free]),
                      xtol=1e-14, ftol=1e-14, gtol=1e-14)
    return float(np.sum(r.fun ** 2))


def profile_end(k, p, se, goal, direction, t, y, s):
    """Where the held chi^2 reaches goal on one side, or None before the bound."""
    bound = LOWER[k] if direction < 0 else UPPER[k]
    f = lambda v: held_chi_squared(k, v, p, t, y, s) - goal
    inner = p[k]
    step = 0.5 * se[k]
    while True:
        outer = p[k] + direction * step
        if direction * (outer - bound) >= 0:
            outer = bound
        if f(outer) > 0:
            return brentq(f, inner, outer, xtol=1e-12)
        if outer == bound:
            return None
        inner, step = outer, 1.5 * step


def main():
    t, y, s = read(sys.argv[1] if len(sys.argv) > 1 else "messdaten.dat")
    minima = [fit([2.0, 0.3, 1.0, 1.5], t, y, s), fit([1.0, 1.5, 2.0, 0.3], t, y, s)]
    for m, (p, se) in enumerate(minima, 1):
        print("minimum %d: chi^2 %.6f" % (m, chi_squared(p, t, y, s)))
        for name, v, e in zip(NAMES, p, se):
            print("  %s:  %.6f  +/-  %.6f" % (name, v, e))
    p, se = minima[0]
    best = chi_squared(p, t, y, s)
    goal = best + chi2.ppf(LEVEL, 1)
    print("profile intervals at minimum 1 (95%%, chi^2 up to %.6f):" % goal)
    for k, name in enumerate(NAMES):
        ends = [profile_end(k, p, se, goal, d, t, y, s) for d in (-1, 1)]
        text = ["open" if e is None else "%.6f" % e for e in ends]
        print("  %s: %s to %s; linear %.6f to %.6f"
              % (name, text[0], text[1], p[k] - 1.959964 * se[k], p[k] + 1.959964 * se[k]))


if __name__ == "__main__":
    main()
