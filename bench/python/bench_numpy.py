# SPDX-License-Identifier: MIT
"""The engine from Python against the NumPy model (numpy_model.py), every named rule, one thread
each, the results compared. Alternates the two in one process, several rounds, and prints each
median time a generation and their ratio.

    PYTHONPATH=build/release/python:bench/python taskset -c 3 /usr/bin/python3 bench/python/bench_numpy.py [SIZE] [ROUNDS]

Pin to one core (taskset) so that NumPy and the engine run on the same one; OPENBLAS settings do
not matter here (no linear algebra).
"""

import statistics
import sys
import time

import numpy as np

import zorvella
from numpy_model import NumpyModel


def timed(run):
    start = time.perf_counter()
    result = run()
    return time.perf_counter() - start, result


def main():
    size = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    generations = 3
    print(f"{size} x {size}, {generations} generations a sample, {rounds} rounds, medians")
    print(f"{'rule':<18} {'numpy ms/gen':>12} {'engine ms/gen':>13} {'ratio':>8}")
    for name, rule in zorvella.named_rules().items():
        model = NumpyModel(rule)
        engine = zorvella.Engine(rule, threads=1)
        start = zorvella.seed(size, size, rule, 1)
        start = engine.run(start, 5)  # past the first generations of noise
        numpy_times, engine_times = [], []
        for _ in range(rounds):
            t_numpy, by_numpy = timed(lambda: model.run(start, generations))
            t_engine, by_engine = timed(lambda: engine.run(start, generations))
            if not np.array_equal(by_numpy, by_engine):
                raise SystemExit(f"{name}: the NumPy model and the engine differ")
            numpy_times.append(t_numpy / generations)
            engine_times.append(t_engine / generations)
        n, e = statistics.median(numpy_times), statistics.median(engine_times)
        print(f"{name:<18} {n * 1e3:12.2f} {e * 1e3:13.3f} {n / e:7.1f}x")


if __name__ == "__main__":
    main()
