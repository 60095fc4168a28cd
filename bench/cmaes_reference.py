#!/usr/bin/env python3
"""The reference beside evolvo's strategies: Debian's python3-cmaes, used as
it comes, on the test functions of bench/function_simulator.cpp.

Each parameter is rounded to six significant digits ("%G") before the
function sees it, exactly as evolvo writes it into its requests, so that both
optimize the same function. Prints one line, as the simulator's result file:

    evaluations E hit H best B ended WHY

with H the number of evaluations at the first value at or below the target,
0 when the budget ran out (or the library gave up) before, and WHY what
ended the run: target, budget, or should_stop (the library's own rules),
with the restarts and the last population, e.g. target/restarts=4/lambda=160.

    cmaes_reference.py --function sphere|ellipsoid|rosenbrock|rastrigin|ackley|schwefel|boxsphere
                       --dim N [--seed S] [--sigma S0] [--budget N] [--target V]
                       [--popsize L] [--rotation FILE]
                       [--ellipsoid-optimum shifted|origin]
                       [--start X1,X2,...] [--lower L] [--upper U] [--restarts K]
    cmaes_reference.py --check-rotation FILE

--restarts K: when the library's rules end a run before the target and the
budget, start again up to K times, each with twice the population and from a
fresh point drawn uniformly in the bounds (by a generator seeded with the
seed), the customary increasing-population scheme.

The ellipsoid needs its rotation, written by `function_simulator --rotation N`;
its optimum is o_i = i, or 0 with --ellipsoid-optimum origin, as the simulator's.
--check-rotation prints how far a rotation is from orthogonal.
"""

import argparse
import math
import sys

import numpy as np



def rounded(x):
    """The parameters as the simulator reads them from a request."""
    return np.array([float("%G" % v) for v in x])


def schwefel_g(y):
    return y * np.sin(np.sqrt(np.abs(y)))


def schwefel_peak():
    """The maximum of g near 420.97: Newton's method on g' = 0 in u = sqrt y."""
    u = 20.5
    for _ in range(50):
        u -= (math.sin(u) + u * math.cos(u) / 2) / (1.5 * math.cos(u) - u * math.sin(u) / 2)
    return u * u


def shift(n):
    return np.arange(1, n + 1, dtype=float)


class Problem:
    """One test function in n dimensions: its value and its optimum."""

    def __init__(self, function, n, rotation=None, ellipsoid_at_origin=False):
        self.function, self.n, self.rotation = function, n, rotation
        if function == "rosenbrock":
            self.optimum = np.ones(n)
        elif function == "ellipsoid" and ellipsoid_at_origin:
            self.optimum = np.zeros(n)
        else:
            self.optimum = shift(n)
        if function in ("rastrigin", "ackley"):
            self.optimum = np.zeros(n)
        if function == "schwefel":
            self.optimum = np.full(n, 420.0)
            self.peak = schwefel_peak()
        if function == "boxsphere":
            k = np.arange(1, n + 1)
            self.optimum = np.where(k % 2 == 1, 0.3, np.where(k % 4 == 2, 1.2, -0.2))
        if n > 1:
            self.weights = 10.0 ** (6.0 * np.arange(n) / (n - 1))
        else:
            self.weights = np.ones(1)

    def start(self):
        """Five from the optimum in every coordinate."""
        return self.optimum + 5.0

    def __call__(self, x):
        d = x - self.optimum
        if self.function == "sphere":
            return float(np.sum(d * d))
        if self.function == "ellipsoid":
            y = self.rotation @ d
            return float(np.sum(self.weights * y * y))
        if self.function == "rastrigin":
            return float(10.0 * self.n + np.sum(x * x - 10.0 * np.cos(2.0 * math.pi * x)))
        if self.function == "schwefel":
            y = x - 420.0 + self.peak
            return float(np.sum(schwefel_g(self.peak) - schwefel_g(y)))
        if self.function == "boxsphere":
            b = np.clip(self.optimum, 0.0, 1.0)
            return float(np.sum(d * d - (b - self.optimum) ** 2))
        if self.function == "ackley":
            value = (-20.0 * math.exp(-0.2 * math.sqrt(float(np.sum(x * x)) / self.n))
                     - math.exp(float(np.sum(np.cos(2.0 * math.pi * x))) / self.n) + 20.0 + math.e)
            return max(0.0, value)
        return float(np.sum(100.0 * (x[1:] - x[:-1] ** 2) ** 2 + (1.0 - x[:-1]) ** 2))


FUNCTIONS = ("ackley", "boxsphere", "ellipsoid", "rastrigin", "rosenbrock", "schwefel", "sphere")


def read_rotation(path):
    with open(path, encoding="ascii") as f:
        return np.array([[float(v) for v in line.split()] for line in f if line.strip()])


def orthogonality_error(rotation):
    return float(np.max(np.abs(rotation @ rotation.T - np.eye(len(rotation)))))


def run(args):
    import cmaes  # only here, so that --check-rotation needs numpy alone

    n = args.dim
    rotation = read_rotation(args.rotation) if args.function == "ellipsoid" else None
    if rotation is not None and rotation.shape != (n, n):
        sys.exit("cmaes_reference.py: %s is not a %d x %d matrix" % (args.rotation, n, n))
    f = Problem(args.function, n, rotation, args.ellipsoid_optimum == "origin")
    popsize = args.popsize or 4 + int(3 * math.log(n))
    bounds = np.array([[args.lower, args.upper]] * n)
    if args.start:
        start = np.array([float(v) for v in args.start.split(",")])
        if start.shape != (n,):
            sys.exit("cmaes_reference.py: --start needs %d coordinates" % n)
    else:
        start = f.start()
    fresh = np.random.RandomState(args.seed)
    evaluations, hit, best, restarts, why = 0, 0, math.inf, 0, "budget"
    while True:
        opt = cmaes.CMA(mean=start, sigma=args.sigma, bounds=bounds,
                        seed=args.seed + restarts, population_size=popsize)
        while evaluations < args.budget and not opt.should_stop():
            solutions = []
            for _ in range(opt.population_size):
                x = opt.ask()
                value = f(rounded(x))
                evaluations += 1
                best = min(best, value)
                if value <= args.target:
                    hit = evaluations
                    break
                solutions.append((x, value))
            if hit or evaluations >= args.budget:
                break
            opt.tell(solutions)
        if hit:
            why = "target"
            break
        if evaluations >= args.budget:
            why = "budget"
            break
        why = "should_stop"
        if restarts >= args.restarts:
            break
        restarts += 1
        popsize *= 2
        start = fresh.uniform(args.lower, args.upper, n)
    print("evaluations %d hit %d best %.6g ended %s/restarts=%d/lambda=%d"
          % (evaluations, hit if hit <= args.budget else 0, best, why, restarts, popsize))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--function", choices=FUNCTIONS)
    parser.add_argument("--dim", type=int)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--sigma", type=float, default=2.0)
    parser.add_argument("--budget", type=int, default=100000)
    parser.add_argument("--target", type=float, default=1e-8)
    parser.add_argument("--popsize", type=int, default=0)
    parser.add_argument("--rotation")
    parser.add_argument("--ellipsoid-optimum", choices=["shifted", "origin"], default="shifted")
    parser.add_argument("--check-rotation", metavar="FILE")
    parser.add_argument("--start")
    parser.add_argument("--lower", type=float, default=-100.0)
    parser.add_argument("--upper", type=float, default=100.0)
    parser.add_argument("--restarts", type=int, default=0)
    args = parser.parse_args()
    if args.check_rotation:
        print("%.3g" % orthogonality_error(read_rotation(args.check_rotation)))
        return
    if not args.function or not args.dim or args.dim < 1:
        parser.error("--function and --dim are needed")
    if args.function == "ellipsoid" and not args.rotation:
        parser.error("the ellipsoid needs --rotation")
    run(args)


if __name__ == "__main__":
    main()
