# SPDX-License-Identifier: MIT
"""Engine.run from Python against the same run through the C++ engine (bench/engine_run), the
two alternating, one timed run each after an untimed one, medians of the rounds.

    cmake --preset bench -DZORVELLA_PYTHON=ON && cmake --build --preset bench --target engine_run zorvella_python
    PYTHONPATH=build/bench/python taskset -c 3 /usr/bin/python3 bench/python/bench_binding.py build/bench/bench/engine_run [RULE] [SIZE] [GENERATIONS] [THREADS] [ROUNDS]
"""

import statistics
import subprocess
import sys
import time

import zorvella


def main():
    program = sys.argv[1]
    rule_text = sys.argv[2] if len(sys.argv) > 2 else "Cyclic Spirals"
    size = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    generations = int(sys.argv[4]) if len(sys.argv) > 4 else 100
    threads = int(sys.argv[5]) if len(sys.argv) > 5 else 1
    rounds = int(sys.argv[6]) if len(sys.argv) > 6 else 7
    rule = zorvella.Rule(rule_text)
    start = zorvella.seed(size, size, rule, 1)
    engine = zorvella.Engine(rule, threads=threads)
    engine.run(start, generations)
    cpp, python = [], []
    for _ in range(rounds):
        out = subprocess.run([program, rule_text, str(size), str(generations), str(threads)], check=True, capture_output=True, text=True)
        cpp.append(float(out.stdout))
        begin = time.perf_counter()
        engine.run(start, generations)
        python.append(time.perf_counter() - begin)
    c, p = statistics.median(cpp), statistics.median(python)
    print(f"{rule_text}, {size} x {size}, {generations} generations, {threads} thread(s), {rounds} rounds, medians")
    print(f"C++ {c:.4f} s, Python {p:.4f} s: Python / C++ = {p / c:.3f}")


if __name__ == "__main__":
    main()
