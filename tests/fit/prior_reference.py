#!/usr/bin/python3
"""The reference for evolvo-fit's prior test: scipy's least_squares on the
shipped Gaussian points with their standard errors (data/gauss_sigma.dat),
each residual (bell - y) / sigma, and one residual more for the prior
knowledge Breite = 1.2 +/- 0.02; then the same with an observation of the
amplitude beside the series, 4.0 +/- 0.05. The standard errors are those
of (J^T J)^-1 (the errors taken as absolute). The figures it prints are
pinned in program_test.cpp."""
from pathlib import Path

import numpy as np
from scipy.optimize import least_squares

DATA = Path(__file__).resolve().parent / "data" / "gauss_sigma.dat"
PRIOR_VALUE, PRIOR_SIGMA = 1.2, 0.02


def bell(x, amplitude, centre, width):
    return amplitude * np.exp(-((x - centre) ** 2) / (2 * width**2))


OBSERVED_AMPLITUDE, OBSERVED_SIGMA = 4.0, 0.05


def fit_with(observed):
    x, y, sigma = np.loadtxt(DATA, unpack=True)

    def residuals(p):
        rules = list((bell(x, *p) - y) / sigma)
        if observed:
            rules.append((p[0] - OBSERVED_AMPLITUDE) / OBSERVED_SIGMA)
        return np.array(rules + [(p[2] - PRIOR_VALUE) / PRIOR_SIGMA])

    fit = least_squares(residuals, [3, 5, 2], xtol=1e-14, ftol=1e-14, gtol=1e-14)
    cov = np.linalg.inv(fit.jac.T @ fit.jac)
    print("with the observation" if observed else "the series alone")
    for name, value, error in zip(["Amplitude", "Mitte", "Breite"], fit.x, np.sqrt(np.diag(cov))):
        print("%s %.6f %.6f" % (name, value, error))
    print("chi2 %.6f over %d degrees of freedom" % (np.sum(fit.fun**2), len(fit.fun) - 3))
    print("value %.6f" % (np.sum(fit.fun**2) / len(x)))


def main():
    fit_with(False)
    fit_with(True)


if __name__ == "__main__":
    main()
