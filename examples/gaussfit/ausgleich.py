#!/usr/bin/env python3
"""Least-squares optimum of the Gaussian fit, found without evolvo.

Levenberg-Marquardt on the same mean squared deviation that peakprobe
computes, A * exp(-(x - M)^2 / (2 s^2)) against messdaten.dat, in double
precision. It gives the yardstick that the example's result is held
against, and the standard errors that say how much of any difference the
data cannot decide anyway.

Usage: python3 ausgleich.py [messdaten.dat]
"""

import math
import sys


def lies_Punkte(name):
    with open(name) as datei:
        zahlen = [float(wort) for wort in datei.read().split()]
    return list(zip(zahlen[0::2], zahlen[1::2]))


def kurve(p, x):
    a, m, s = p
    return a * math.exp(-(x - m) ** 2 / (2 * s * s))


def ableitungen(p, x):
    a, m, s = p
    e = math.exp(-(x - m) ** 2 / (2 * s * s))
    return [e, a * e * (x - m) / (s * s), a * e * (x - m) ** 2 / (s ** 3)]


def mittlerer_Fehler(p, punkte):
    return sum((kurve(p, x) - y) ** 2 for x, y in punkte) / len(punkte)


def loese(matrix, rechts):
    """Gaussian elimination with partial pivoting; the system is 3 x 3."""
    n = len(rechts)
    z = [zeile[:] + [r] for zeile, r in zip(matrix, rechts)]
    for k in range(n):
        pivot = max(range(k, n), key=lambda i: abs(z[i][k]))
        z[k], z[pivot] = z[pivot], z[k]
        for i in range(k + 1, n):
            f = z[i][k] / z[k][k]
            for j in range(k, n + 1):
                z[i][j] -= f * z[k][j]
    loesung = [0.0] * n
    for i in reversed(range(n)):
        rest = sum(z[i][j] * loesung[j] for j in range(i + 1, n))
        loesung[i] = (z[i][n] - rest) / z[i][i]
    return loesung


def normalgleichungen(p, punkte):
    jtj = [[0.0] * 3 for _ in range(3)]
    jtr = [0.0] * 3
    for x, y in punkte:
        d = ableitungen(p, x)
        r = y - kurve(p, x)
        for i in range(3):
            jtr[i] += d[i] * r
            for j in range(3):
                jtj[i][j] += d[i] * d[j]
    return jtj, jtr


def ausgleiche(p, punkte):
    daempfung = 1e-3
    fehler = mittlerer_Fehler(p, punkte)
    for _ in range(200):
        jtj, jtr = normalgleichungen(p, punkte)
        gedaempft = [[jtj[i][j] * (1 + daempfung if i == j else 1) for j in range(3)]
                     for i in range(3)]
        schritt = loese(gedaempft, jtr)
        neu = [pi + si for pi, si in zip(p, schritt)]
        neuer_fehler = mittlerer_Fehler(neu, punkte)
        if neuer_fehler < fehler:
            fertig = fehler - neuer_fehler < 1e-16 * fehler
            p, fehler, daempfung = neu, neuer_fehler, daempfung / 10
            if fertig:
                break
        else:
            daempfung *= 10
    return p, fehler


def standardfehler(p, punkte):
    jtj, _ = normalgleichungen(p, punkte)
    varianz = mittlerer_Fehler(p, punkte) * len(punkte) / (len(punkte) - 3)
    return [math.sqrt(varianz * loese(jtj, [1.0 if j == i else 0.0 for j in range(3)])[i])
            for i in range(3)]


def main():
    punkte = lies_Punkte(sys.argv[1] if len(sys.argv) > 1 else "messdaten.dat")
    # The same start as conditio.dat, so both methods begin alike.
    p, fehler = ausgleiche([3.0, 5.0, 2.0], punkte)
    p[2] = abs(p[2])  # the curve depends on s squared only
    for name, wert, fehlerbalken in zip(["Amplitude", "Mitte", "Breite"], p,
                                        standardfehler(p, punkte)):
        print("%-10s %.6f  +/- %.6f" % (name, wert, fehlerbalken))
    print("mean squared deviation %.9f over %d points" % (fehler, len(punkte)))


if __name__ == "__main__":
    main()
