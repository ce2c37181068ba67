# SPDX-License-Identifier: MIT
"""docs/phase_portrait.py: its classes for rules whose behaviour is known, and the whole script on
a small slice, writing its picture."""

import pathlib
import sys

import pytest

DOCS = pathlib.Path(__file__).resolve().parents[2] / "docs"
sys.path.insert(0, str(DOCS))
import phase_portrait  # noqa: E402

import zorvella  # noqa: E402


@pytest.mark.parametrize(
    "rule, expected",
    [
        ("3/5/8/NM", "spirals"),  # Cyclic Spirals with eight colours
        ("2/3/8/NM", "spirals"),
        ("1/1/8/NM", "turbulent"),  # every cell follows its successor at once: debris
        ("1/8/8/NM", "fixating"),  # all eight neighbours needed: nothing moves
        ("2/10/8/NM", "fixating"),
    ],
    ids=lambda value: value.replace("/", "_"),
)
def test_a_rule_of_known_behaviour_is_classed_so_for_every_seed(rule, expected):
    rows = zorvella.sweep([rule], [1, 2, 3], 128, 1500, measure=phase_portrait.smoothness, window=50)
    assert [phase_portrait.class_of(row) for row in rows] == [expected] * 3


def test_a_failed_run_has_no_class():
    assert phase_portrait.class_of({"error": "KilledWorker: gone"}) is None


def test_the_script_writes_its_picture(tmp_path, monkeypatch):
    monkeypatch.setattr(phase_portrait, "RANGES", range(1, 3))
    monkeypatch.setattr(phase_portrait, "SEEDS", [1])
    monkeypatch.setattr(phase_portrait, "GENERATIONS", 200)
    out = tmp_path / "portrait.png"
    monkeypatch.setattr(sys, "argv", ["phase_portrait.py", str(out)])
    phase_portrait.main()
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
