#!/usr/bin/env python3
"""The least-squares fit of the band-pass to messdaten.dat, independent of
evolvo and ngspice: Gauss-Newton on the closed form of the response, with
the standard errors from the residual variance. Standard library only.

    python3 least_squares.py [DATAFILE]
"""
import math
import sys

from make_data import gain_db

NAMES = ("R_Ohm", "L_mH", "C_nF")


def residuals(points, p):
    return [g - gain_db(f, *p) for f, g in points]


def jacobian(points, p):
    rows = []
    for f, _ in points:
        row = []
        for k in range(3):
            h = p[k] * 1e-7
            up = list(p)
            up[k] += h
            down = list(p)
            down[k] -= h
            row.append((gain_db(f, *up) - gain_db(f, *down)) / (2 * h))
        rows.append(row)
    return rows


def solve(a, b):
    n = len(b)
    m = [a[i][:] + [b[i]] for i in range(n)]
    for c in range(n):
        pivot = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[pivot] = m[pivot], m[c]
        for r in range(n):
            if r != c:
                factor = m[r][c] / m[c][c]
                m[r] = [x - factor * y for x, y in zip(m[r], m[c])]
    return [m[i][n] / m[i][i] for i in range(n)]


def normal_matrix(j):
    return [[sum(r[a] * r[b] for r in j) for b in range(3)] for a in range(3)]


def inverse(a):
    cols = [solve(a, [1.0 if i == k else 0.0 for i in range(3)]) for k in range(3)]
    return [[cols[k][i] for k in range(3)] for i in range(3)]


def main():
    name = sys.argv[1] if len(sys.argv) > 1 else "messdaten.dat"
    with open(name) as data:
        points = [tuple(map(float, line.split()[:2])) for line in data if line.strip()]
    p = [80.0, 8.0, 120.0]
    for _ in range(50):
        j = jacobian(points, p)
        r = residuals(points, p)
        step = solve(normal_matrix(j), [sum(row[k] * e for row, e in zip(j, r)) for k in range(3)])
        p = [x + s for x, s in zip(p, step)]
    r = residuals(points, p)
    mean = sum(e * e for e in r) / len(points)
    variance = sum(e * e for e in r) / (len(points) - 3)
    covariance = inverse(normal_matrix(jacobian(points, p)))
    for k in range(3):
        print("%-6s %10.6f  +/- %.6f" % (NAMES[k], p[k], math.sqrt(variance * covariance[k][k])))
    print("mean squared deviation %.9f dB^2 over %d points" % (mean, len(points)))


if __name__ == "__main__":
    main()
