#!/usr/bin/env python3
"""Least-squares optimum of the Gaussian fit, found without evolvo.

Levenberg-Marquardt on the same mean squared deviation that peakprobe
computes, A * exp(-(x - M)^2 / (2 s^2)) against messdaten.dat, in double
precision. It gives the yardstick that the example's result is held
against, and the standard errors that say how much of any difference the
data cannot decide anyway.

Usage: python3 least_squares.py [messdaten.dat]
"""

import math
import sys


def read_points(name):
    with open(name) as data:
        numbers = [float(word) for word in data.read().split()]
    return list(zip(numbers[0::2], numbers[1::2]))


def curve(p, x):
    a, m, s = p
    return a * math.exp(-(x - m) ** 2 / (2 * s * s))


def derivatives(p, x):
    a, m, s = p
    e = math.exp(-(x - m) ** 2 / (2 * s * s))
    return [e, a * e * (x - m) / (s * s), a * e * (x - m) ** 2 / (s ** 3)]


def mean_squared_deviation(p, points):
    return sum((curve(p, x) - y) ** 2 for x, y in points) / len(points)


def solve(matrix, rhs):
    """Gaussian elimination with partial pivoting; the system is 3 x 3."""
    n = len(rhs)
    z = [row[:] + [r] for row, r in zip(matrix, rhs)]
    for k in range(n):
        pivot = max(range(k, n), key=lambda i: abs(z[i][k]))
        z[k], z[pivot] = z[pivot], z[k]
        for i in range(k + 1, n):
            f = z[i][k] / z[k][k]
            for j in range(k, n + 1):
                z[i][j] -= f * z[k][j]
    solution = [0.0] * n
    for i in reversed(range(n)):
        rest = sum(z[i][j] * solution[j] for j in range(i + 1, n))
        solution[i] = (z[i][n] - rest) / z[i][i]
    return solution


def normal_equations(p, points):
    jtj = [[0.0] * 3 for _ in range(3)]
    jtr = [0.0] * 3
    for x, y in points:
        d = derivatives(p, x)
        r = y - curve(p, x)
        for i in range(3):
            jtr[i] += d[i] * r
            for j in range(3):
                jtj[i][j] += d[i] * d[j]
    return jtj, jtr


def fit(p, points):
    damping = 1e-3
    deviation = mean_squared_deviation(p, points)
    for _ in range(200):
        jtj, jtr = normal_equations(p, points)
        damped = [[jtj[i][j] * (1 + damping if i == j else 1) for j in range(3)]
                  for i in range(3)]
        step = solve(damped, jtr)
        trial = [pi + si for pi, si in zip(p, step)]
        trial_deviation = mean_squared_deviation(trial, points)
        if trial_deviation < deviation:
            done = deviation - trial_deviation < 1e-16 * deviation
            p, deviation, damping = trial, trial_deviation, damping / 10
            if done:
                break
        else:
            damping *= 10
    return p, deviation


def standard_errors(p, points):
    jtj, _ = normal_equations(p, points)
    variance = mean_squared_deviation(p, points) * len(points) / (len(points) - 3)
    return [math.sqrt(variance * solve(jtj, [1.0 if j == i else 0.0 for j in range(3)])[i])
            for i in range(3)]


def main():
    points = read_points(sys.argv[1] if len(sys.argv) > 1 else "messdaten.dat")
    # The same start as conditio.dat, so both methods begin alike.
    p, deviation = fit([3.0, 5.0, 2.0], points)
    p[2] = abs(p[2])  # the curve depends on s squared only
    # The names are those of conditio.dat.
    for name, value, error in zip(["Amplitude", "Mitte", "Breite"], p,
                                  standard_errors(p, points)):
        print("%-10s %.6f  +/- %.6f" % (name, value, error))
    print("mean squared deviation %.9f over %d points" % (deviation, len(points)))


if __name__ == "__main__":
    main()
