# SPDX-License-Identifier: MIT
# The module's functions: rules, seeding, the engine against the rule's definition, errors.
import threading

import numpy as np
import pytest

import zorvella
from definition import step as definition_step

RULES = ["1/1/5/NM/exact", "2/3/5/NM/exact", "3/5/8/NM", "1/1/14/NN", "2/5/3/NN/exact", "4/30/2/NM", "1/0/4/NM", "1/9/3/NM",
         "3/4/8/NM/gh", "1/2/5/NN/exact/gh", "2/3/256/NM/gh", "1/9/3/NM/gh"]


@pytest.mark.parametrize("text", RULES)
def test_engine_steps_as_the_definition(text):
    rule = zorvella.Rule(text)
    grid = zorvella.seed(37, 23, rule, 7)
    engine = zorvella.Engine(rule, threads=2)
    for _ in range(6):
        expected = definition_step(grid, rule)
        grid = engine.step(grid)
        assert np.array_equal(grid, expected)


@pytest.mark.parametrize("text", ["Cyclic Spirals", "CCA", "313"])
def test_run_is_steps_and_its_census_counts_them(text):
    rule = zorvella.Rule(text)
    start = zorvella.seed(64, 48, rule, 3)
    engine = zorvella.Engine(rule)
    last, census, samples = engine.run(start, 12, census=True, every=4)
    grids = [start]
    for _ in range(12):
        grids.append(engine.step(grids[-1]))
    assert np.array_equal(last, grids[12])
    assert census.shape == (13, rule.states + 1)
    for g, row in enumerate(census):
        assert list(row[:-1]) == [int((grids[g] == s).sum()) for s in range(rule.states)]
        assert row[-1] == (0 if g == 0 else int((grids[g] != grids[g - 1]).sum()))
    assert [s.tolist() for s in samples] == [grids[4].tolist(), grids[8].tolist(), grids[12].tolist()]


def test_run_without_extras_returns_the_grid_and_leaves_the_input():
    rule = zorvella.Rule("Turbulent Phase")
    start = zorvella.seed(30, 20, rule, 11)
    kept = start.copy()
    last = zorvella.Engine(rule).run(start, 5)
    assert isinstance(last, np.ndarray) and last.dtype == np.uint8 and last.shape == (20, 30)
    assert np.array_equal(start, kept)
    assert np.array_equal(zorvella.Engine(rule).run(start, 0), start)


def test_any_thread_count_gives_the_same_cells():
    rule = zorvella.Rule("Cyclic Spirals")
    start = zorvella.seed(300, 200, rule, 5)
    runs = [zorvella.Engine(rule, threads=t).run(start, 20) for t in (1, 2, 3, 0)]
    for other in runs[1:]:
        assert np.array_equal(runs[0], other)


def test_strided_and_fortran_grids_are_read_as_their_cells():
    rule = zorvella.Rule("313")
    grid = zorvella.seed(40, 30, rule, 2)
    engine = zorvella.Engine(rule)
    expected = engine.step(grid)
    assert np.array_equal(engine.step(np.asfortranarray(grid)), expected)
    wide = np.zeros((30, 80), dtype=np.uint8)
    wide[:, ::2] = grid
    assert np.array_equal(engine.step(wide[:, ::2]), expected)


def test_seed_is_fixed_by_its_number_and_in_range():
    rule = zorvella.Rule("CCA")
    a = zorvella.seed(50, 40, rule, 42)
    assert a.shape == (40, 50) and a.dtype == np.uint8
    assert np.array_equal(a, zorvella.seed(50, 40, "CCA", 42))
    assert not np.array_equal(a, zorvella.seed(50, 40, rule, 43))
    assert set(np.unique(a)) == set(range(14))


@pytest.mark.parametrize(
    "text, fields",
    [
        ("Cyclic Spirals", (3, 5, 8, "moore", False)),
        ("cyclicspirals", (3, 5, 8, "moore", False)),
        ("1/1/5/NM/exact", (1, 1, 5, "moore", True)),
        (" 2 / 3 / 4 / nn ", (2, 3, 4, "von neumann", False)),
    ],
)
def test_rules_read_notation_and_names(text, fields):
    rule = zorvella.Rule(text)
    assert (rule.range, rule.threshold, rule.states, rule.neighbourhood, rule.exact) == fields
    assert zorvella.Rule(str(rule)) == rule
    assert hash(zorvella.Rule(str(rule))) == hash(rule)


@pytest.mark.parametrize(
    "text, canonical, model, exact",
    [
        ("3/4/8/NM/gh", "3/4/8/NM/gh", "greenberg-hastings", False),
        ("3/4/8/nm/GH/exact", "3/4/8/NM/exact/gh", "greenberg-hastings", True),
        ("Cyclic Spirals/gh", "3/5/8/NM/gh", "greenberg-hastings", False),
        ("3/4/8/NM", "3/4/8/NM", "cyclic", False),
        ("1/1/5/NM/exact/cyclic", "1/1/5/NM/exact", "cyclic", True),
    ],
)
def test_rules_name_their_model(text, canonical, model, exact):
    rule = zorvella.Rule(text)
    assert (str(rule), rule.model, rule.exact) == (canonical, model, exact)
    assert zorvella.Rule(canonical) == rule
    with pytest.raises(AttributeError):
        rule.model = "cyclic"
    assert zorvella.Rule(range=3, threshold=4, states=8, model="greenberg-hastings") == zorvella.Rule("3/4/8/NM/gh")


def test_rules_from_fields_and_names_listed():
    rule = zorvella.Rule(range=3, threshold=5, states=8)
    assert str(rule) == "3/5/8/NM"
    assert str(zorvella.Rule(range=1, threshold=1, states=5, neighbourhood="von neumann", exact=True)) == "1/1/5/NN/exact"
    names = zorvella.named_rules()
    assert list(names) == sorted(names)
    assert names["Cyclic Spirals"] == rule
    assert len(names) >= 18


def test_pickled_rules_come_back_equal():
    import pickle

    rule = zorvella.Rule("2/5/3/NN/exact")
    assert pickle.loads(pickle.dumps(rule)) == rule


@pytest.mark.parametrize(
    "make, error, words",
    [
        (lambda: zorvella.Rule("3/5/8/XX"), ValueError, "neighbourhood"),
        (lambda: zorvella.Rule("11/5/8/NM"), ValueError, "range"),
        (lambda: zorvella.Rule("1/5/300/NM"), ValueError, "states"),
        (lambda: zorvella.Rule("No Such Rule"), ValueError, "Cyclic Spirals"),
        (lambda: zorvella.Rule(range=1, threshold=1, states=5, neighbourhood="hex"), ValueError, "neighbourhood"),
        (lambda: zorvella.Rule(range=1, threshold=1, states=5, model="spiral"), ValueError, "model"),
        (lambda: zorvella.Rule("3/4/8/NM/gh/gh"), ValueError, "model twice"),
        (lambda: zorvella.seed(0, 10, "CCA", 1), ValueError, ""),
        (lambda: zorvella.seed(10, 10, 3, 1), TypeError, "rule"),
        (lambda: zorvella.Engine("CCA", threads=-1), ValueError, "threads"),
        (lambda: zorvella.Engine("CCA").step(np.zeros((4, 4), dtype=np.int32)), TypeError, "uint8"),
        (lambda: zorvella.Engine("CCA").step(np.zeros((4, 4, 2), dtype=np.uint8)), ValueError, "2 dimensions"),
        (lambda: zorvella.Engine("CCA").step(np.zeros((0, 4), dtype=np.uint8)), ValueError, "cells on each side"),
        (lambda: zorvella.Engine("CCA").step([[0, 1], [1, 0]]), TypeError, "ndarray"),
        (lambda: zorvella.Engine("CCA").step(np.full((4, 4), 14, dtype=np.uint8)), ValueError, "state 14"),
        (lambda: zorvella.Engine("CCA").run(np.zeros((4, 4), dtype=np.uint8), -1), ValueError, "generations"),
        (lambda: zorvella.Engine("CCA").run(np.zeros((4, 4), dtype=np.uint8), 3, every=-2), ValueError, "every"),
    ],
    ids=[
        "bad-neighbourhood", "range", "states", "unknown-name", "bad-field", "bad-model", "model-twice", "empty-size", "rule-not-rule",
        "negative-threads", "dtype", "dimensions", "empty-grid", "not-an-array", "state-out-of-range",
        "negative-generations", "negative-every",
    ],
)
def test_bad_input_raises_a_clear_exception(make, error, words):
    with pytest.raises(error) as raised:
        make()
    assert words in str(raised.value)


def test_python_threads_run_engines_in_parallel_with_the_same_results():
    rule = zorvella.Rule("Cyclic Spirals")
    start = zorvella.seed(256, 256, rule, 9)
    expected = zorvella.Engine(rule, threads=1).run(start, 15)
    results = [None] * 4

    def work(i):
        results[i] = zorvella.Engine(rule, threads=1).run(start, 15)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for r in results:
        assert np.array_equal(r, expected)


def test_one_engine_shared_by_threads_takes_turns():
    rule = zorvella.Rule("313")
    start = zorvella.seed(100, 100, rule, 4)
    engine = zorvella.Engine(rule, threads=1)
    expected = engine.run(start, 10)
    results = []
    lock = threading.Lock()

    def work():
        r = engine.run(start, 10)
        with lock:
            results.append(r)

    threads = [threading.Thread(target=work) for _ in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(results) == 6
    for r in results:
        assert np.array_equal(r, expected)


@pytest.mark.parametrize("text, first", [("1/1/5/NM/exact", [255, 0, 0]), ("CCA", [255, 0, 0])])
def test_palette_has_a_colour_a_state(text, first):
    rule = zorvella.Rule(text)
    colours = zorvella.palette(rule)
    assert colours.shape == (rule.states, 3) and colours.dtype == np.uint8
    assert list(colours[0]) == first
    assert len({tuple(c) for c in colours}) == rule.states
    picture = colours[zorvella.seed(8, 6, rule, 1)]
    assert picture.shape == (6, 8, 3)
