# SPDX-License-Identifier: MIT
"""Sweeps: every rule with every seed, one run each, measured the same way.

A run goes on until its grid stops changing or reaches the limit. Without a client the runs share
the local processors (Python threads: the engine releases the interpreter lock, one engine thread
a run); with a ``dask.distributed.Client`` they run on its cluster. The rows come back in the
order of the rules, then the seeds, and are the same either way. A run that fails keeps its row,
with the reason in ``error``; so does a run whose worker dies, once it has been tried again alone
and its worker died again (a death fails every run the worker held).
"""

from concurrent.futures import ThreadPoolExecutor
import os

import numpy as np

from ._zorvella import Engine, Rule, census as _census, seed as _seed

# Generations run between two looks at whether the grid still changes.
_CHUNK = 64


def _size_of(size):
    if isinstance(size, int):
        return size, size
    width, height = size
    return int(width), int(height)


def run_one(rule_text, seed, width, height, generations, window, measure=None):
    """One run of a sweep, as a row (a dict). Exceptions propagate to the caller."""
    rule = Rule(rule_text)
    engine = Engine(rule, threads=1)
    grid = _seed(width, height, rule, seed)
    cells = width * height
    changed = []  # cells changed in each generation, 1 .. done
    done = 0
    still = False
    while done < generations and not still:
        count = min(_CHUNK, generations - done)
        grid, census, _ = engine.run(grid, count, census=True)
        steps = census[1:, -1]
        zero = np.flatnonzero(steps == 0)
        if zero.size:
            # The first generation that changed nothing: the grid is still from then on.
            count = int(zero[0]) + 1
            steps = steps[:count]
            still = True
        changed.extend(int(c) for c in steps)
        done += count
        last_census = census[count, :-1]
    if generations == 0:
        last_census = _census(grid, rule)
    tail = changed[-window:] if window > 0 else []
    row = {
        "rule": str(rule),
        "seed": int(seed),
        "generations": done,
        "still": still,
        "census": [int(c) for c in last_census],
        "changing": (sum(tail) / (len(tail) * cells)) if tail else 0.0,
        "error": None,
    }
    if measure is not None:
        row["measure"] = measure(grid, rule)
    return row


def _failed(rule_text, seed, error):
    return {
        "rule": rule_text,
        "seed": int(seed),
        "generations": None,
        "still": None,
        "census": None,
        "changing": None,
        "error": f"{type(error).__name__}: {error}",
    }


def _worker_died(error):
    return type(error).__name__ == "KilledWorker"


def sweep(rules, seeds, size, generations, measure=None, client=None, window=100, workers=None):
    """Runs every rule with every seed and returns one row (a dict) a run.

    rules: Rule objects, rule strings or names; seeds: integers; size: an int (square) or
    (width, height); generations: the limit of each run. measure, if given, is called as
    measure(last_grid, rule) and its result goes into the row's "measure". window: how many of the
    last generations "changing" averages over (the fraction of cells changed a generation).
    client: a dask.distributed.Client to run on; without one, `workers` threads (default: the
    processors this process may use).

    Each row: rule (its notation), seed, generations (run until the grid stopped changing, or the
    limit), still (whether it stopped), census (cells in each state at the end), changing, measure
    (if asked) and error (None, or why the run has no results).
    """
    if generations < 0:
        raise ValueError(f"generations must be 0 or more, not {generations}")
    width, height = _size_of(size)
    texts = [str(r if isinstance(r, Rule) else Rule(r)) for r in rules]
    seeds = [int(s) for s in seeds]
    if texts:
        _seed(width, height, Rule(texts[0]), 0)  # a bad size fails here, once, not in every run
    jobs = [(t, s) for t in texts for s in seeds]
    if client is not None:
        futures = [
            client.submit(run_one, t, s, width, height, generations, window, measure, pure=False)
            for t, s in jobs
        ]
        rows = []
        for (t, s), future in zip(jobs, futures):
            try:
                rows.append(future.result())
            except Exception as error:  # the run's own failure, or its worker's death
                rows.append((t, s, error))
        # A worker's death fails every run it held, not only the one that killed it: each such
        # run is tried once more, alone, so that only a run that kills its worker again is lost.
        for k, row in enumerate(rows):
            if isinstance(row, tuple):
                t, s, error = row
                if _worker_died(error):
                    try:
                        row = client.submit(
                            run_one, t, s, width, height, generations, window, measure, pure=False
                        ).result()
                    except Exception as again:
                        error = again
                rows[k] = row if isinstance(row, dict) else _failed(t, s, error)
        return rows

    def guarded(job):
        t, s = job
        try:
            return run_one(t, s, width, height, generations, window, measure)
        except Exception as error:
            return _failed(t, s, error)

    count = workers or len(os.sched_getaffinity(0))
    with ThreadPoolExecutor(max_workers=max(1, count)) as pool:
        return list(pool.map(guarded, jobs))
