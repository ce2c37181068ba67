# SPDX-License-Identifier: MIT
# Sweeps: one row a rule and seed, in order, each run as the engine runs it; the same rows on a
# Dask cluster as locally; a failing run keeps its row with the reason.
import numpy as np
import pytest

import zorvella

RULES = ["313", "2/9/4/NM", "1/1/14/NN", "4/30/2/NM"]
SEEDS = [1, 2, 3]


def grid_fraction_in_state_zero(grid, rule):
    return float((grid == 0).mean())


def test_rows_come_in_order_and_match_their_runs():
    rows = zorvella.sweep(RULES, SEEDS, (40, 30), 150, measure=grid_fraction_in_state_zero, window=20)
    assert [(r["rule"], r["seed"]) for r in rows] == [(str(zorvella.Rule(t)), s) for t in RULES for s in SEEDS]
    for row in rows:
        assert row["error"] is None
        rule = zorvella.Rule(row["rule"])
        start = zorvella.seed(40, 30, rule, row["seed"])
        last, census, _ = zorvella.Engine(rule, threads=1).run(start, 150, census=True)
        changed = census[1:, -1]
        if row["still"]:
            # Stopped at the first generation that changed nothing.
            assert changed[row["generations"] - 1] == 0
            assert (changed[: row["generations"] - 1] > 0).all()
        else:
            assert row["generations"] == 150
            assert (changed > 0).all()
        g = row["generations"]
        assert row["census"] == list(census[g, :-1])
        tail = changed[max(0, g - 20) : g]
        assert row["changing"] == pytest.approx(tail.sum() / (len(tail) * 40 * 30))
        at_end = zorvella.Engine(rule, threads=1).run(start, g)
        assert row["measure"] == pytest.approx(float((at_end == 0).mean()))


def test_a_failing_measure_keeps_its_row_with_the_reason():
    calls = []

    def breaks_the_second_time(grid, rule):
        calls.append(1)
        if len(calls) == 2:
            raise RuntimeError("measure broke")
        return 1

    rows = zorvella.sweep(["313"], [1, 2, 3], 20, 10, measure=breaks_the_second_time, workers=1)
    assert [r["error"] for r in rows] == [None, "RuntimeError: measure broke", None]
    assert rows[1]["census"] is None and rows[0]["measure"] == 1


@pytest.mark.parametrize("bad, words", [(dict(size=0), "width"), (dict(generations=-1), "generations")], ids=["size", "generations"])
def test_bad_arguments_raise_before_any_run(bad, words):
    arguments = dict(rules=["313"], seeds=[1], size=10, generations=5)
    arguments.update(bad)
    with pytest.raises(ValueError) as raised:
        zorvella.sweep(**arguments)
    assert words in str(raised.value)


@pytest.fixture
def patient_dask():
    """Dask settings for the tests: one task at a time a worker, so that a worker's death seldom
    concerns more than the task it ran (the sweep tries the others again); and that task failed at
    once rather than tried again by the scheduler on the others (each try would end one more)."""
    dask = pytest.importorskip("dask")
    pytest.importorskip("distributed")  # its defaults first, which the settings below amend
    settings = {
        "distributed.scheduler.worker-saturation": 1.0,
        "distributed.scheduler.allowed-failures": 0,
    }
    with dask.config.set(settings):
        yield


def test_a_dask_cluster_gives_the_same_rows_as_the_local_run(patient_dask):
    distributed = pytest.importorskip("distributed")
    local = zorvella.sweep(RULES, SEEDS, 32, 120, measure=grid_fraction_in_state_zero)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            remote = zorvella.sweep(RULES, SEEDS, 32, 120, measure=grid_fraction_in_state_zero, client=client)
    assert remote == local


class KilledWorker(Exception):
    """Named as distributed's: the sweep knows a worker's death by the name."""


class FlakyClient:
    """Runs each task at once; the runs named in `deaths` fail as if their worker died, the first
    time each, or every time for those in `killers`."""

    def __init__(self, deaths, killers):
        self.deaths, self.killers, self.tries = set(deaths), set(killers), []

    def submit(self, function, rule, seed, *arguments, pure=True):
        self.tries.append((rule, seed))
        client = self

        class Future:
            def result(self):
                first = client.tries.count((rule, seed)) == 1
                if (rule, seed) in client.killers or ((rule, seed) in client.deaths and first):
                    raise KilledWorker("the worker died")
                return function(rule, seed, *arguments)

        return Future()


def test_a_run_that_lost_its_worker_to_another_is_tried_again_alone():
    client = FlakyClient(deaths=[("1/3/3/NM", 2), ("2/9/4/NM", 2)], killers=[("2/9/4/NM", 2)])
    rows = zorvella.sweep(["313", "2/9/4/NM"], [1, 2], 24, 30, client=client)
    assert rows[:3] == zorvella.sweep(["313", "2/9/4/NM"], [1, 2], 24, 30)[:3]
    assert rows[3]["error"].startswith("KilledWorker") and rows[3]["census"] is None
    assert client.tries.count(("1/3/3/NM", 2)) == 2 and client.tries.count(("2/9/4/NM", 2)) == 2
    assert client.tries.count(("1/3/3/NM", 1)) == 1


def test_a_worker_that_dies_loses_only_its_run(patient_dask):
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            rows = zorvella.sweep(["313", "2/9/4/NM"], [1, 2], 24, 30, measure=dies_on_a_seed, client=client)
            # The nanny brings the dead worker back; closing the cluster before it is back waits
            # for the new worker's connection to time out.
            client.wait_for_workers(2, timeout=120)
    assert [(r["rule"], r["seed"]) for r in rows] == [("1/3/3/NM", 1), ("1/3/3/NM", 2), ("2/9/4/NM", 1), ("2/9/4/NM", 2)]
    failed = [r for r in rows if r["error"] is not None]
    assert len(failed) == 1 and failed[0]["rule"] == "2/9/4/NM" and failed[0]["seed"] == 2
    assert failed[0]["census"] is None
    assert all(r["census"] is not None for r in rows if r["error"] is None)


def dies_on_a_seed(grid, rule):
    """Ends its worker's process on one run (2/9/4/NM from seed 2), as a crash would."""
    import os

    if str(rule) == "2/9/4/NM" and int(grid.sum()) == dies_on_a_seed.marker(rule):
        os._exit(3)
    return 0


def _marker(rule):
    start = zorvella.seed(24, 24, rule, 2)
    return int(zorvella.Engine(rule, threads=1).run(start, 30).sum())


dies_on_a_seed.marker = _marker
