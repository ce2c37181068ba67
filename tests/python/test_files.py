# SPDX-License-Identifier: MIT
# Files from Python: the companion's PNG with records and RLE, byte for byte the companion's own,
# read back as it reads them, written as safely, and refused with OSError naming the path.
import os
import subprocess

import numpy as np
import pytest

import zorvella


def companion(render, *arguments):
    subprocess.run([render, *arguments], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


@pytest.mark.parametrize("rule, size, generations, seed", [("Cyclic Spirals", (64, 48), 20, 3), ("1/1/5/NM/exact", (200, 200), 7, 11), ("2/3/200/NN", (17, 9), 4, 5),
                                                         ("3/4/8/NM/gh", (64, 48), 20, 3), ("1/2/5/NN/exact/gh", (33, 21), 9, 6)],
                         ids=["cyclic-spirals", "window-rule", "many-states", "greenberg-hastings", "greenberg-hastings-exact"])
def test_files_equal_the_companions_for_the_same_run(render, tmp_path, rule, size, generations, seed):
    width, height = size
    companion(render, "--rule", rule, "--size", f"{width}x{height}", "--seed", str(seed), "--generations", str(generations),
              "--png", str(tmp_path / "c.png"), "--rle", str(tmp_path / "c.rle"))
    r = zorvella.Rule(rule)
    grid = zorvella.Engine(r).run(zorvella.seed(width, height, r, seed), generations)
    zorvella.write_png(tmp_path / "p.png", grid, r, generation=generations, seed=seed)
    zorvella.write_rle(tmp_path / "p.rle", grid, r)
    assert (tmp_path / "p.png").read_bytes() == (tmp_path / "c.png").read_bytes()
    assert (tmp_path / "p.rle").read_bytes() == (tmp_path / "c.rle").read_bytes()


def test_a_picture_continues_its_run_as_the_companion_continues_it(render, tmp_path):
    companion(render, "--rule", "Turbulent Phase", "--size", "50x40", "--seed", "8", "--generations", "10", "--png", str(tmp_path / "half.png"))
    start = zorvella.read(tmp_path / "half.png")
    assert (str(start.rule), start.generation, start.seed) == ("2/5/8/NM", 10, 8)
    grid = zorvella.Engine(start.rule).run(start.grid, 15)
    zorvella.write_png(tmp_path / "py.png", grid, start.rule, generation=start.generation + 15, seed=start.seed)
    companion(render, "--from", str(tmp_path / "half.png"), "--generations", "15", "--png", str(tmp_path / "whole.png"))
    assert (tmp_path / "py.png").read_bytes() == (tmp_path / "whole.png").read_bytes()


@pytest.mark.parametrize("suffix", ["png", "rle"])
def test_round_trips_keep_cells_rule_and_records(tmp_path, suffix):
    rule = zorvella.Rule("3/4/7/NN/exact")
    grid = zorvella.seed(33, 21, rule, 4)
    path = tmp_path / f"g.{suffix}"
    if suffix == "png":
        zorvella.write_png(path, grid, rule, generation=12, seed=4)
    else:
        zorvella.write_rle(path, grid, rule)
    back = zorvella.read(path)
    assert np.array_equal(back.grid, grid)
    assert back.rule == rule
    assert (back.generation, back.seed) == ((12, 4) if suffix == "png" else (None, None))


def test_a_scaled_picture_is_a_bigger_picture(tmp_path):
    rule = zorvella.Rule("313")
    grid = zorvella.seed(5, 4, rule, 1)
    zorvella.write_png(tmp_path / "one.png", grid, rule)
    zorvella.write_png(tmp_path / "three.png", grid, rule, scale=3)
    assert (tmp_path / "three.png").stat().st_size > (tmp_path / "one.png").stat().st_size


def test_a_pattern_without_rule_needs_one(tmp_path):
    (tmp_path / "p.rle").write_text("x = 3, y = 1\n.AB!\n")
    with pytest.raises(ValueError, match="records no rule"):
        zorvella.read(tmp_path / "p.rle")
    assert zorvella.read(tmp_path / "p.rle", rule="1/1/3/NM").grid.tolist() == [[0, 1, 2]]


@pytest.mark.parametrize(
    "content, words",
    [(b"", "p.png"), (b"\x89PNG\r\n\x1a\n garbage", "p.png"), (b"not a picture at all", "p.png")],
    ids=["empty", "damaged-png", "not-a-picture"],
)
def test_unreadable_files_raise_oserror_with_the_path(tmp_path, content, words):
    path = tmp_path / "p.png"
    path.write_bytes(content)
    with pytest.raises(OSError) as raised:
        zorvella.read(path)
    assert raised.value.filename == str(path)
    assert words in str(raised.value)


def test_a_missing_file_raises_oserror(tmp_path):
    with pytest.raises(OSError) as raised:
        zorvella.read(tmp_path / "none.png")
    assert raised.value.filename == str(tmp_path / "none.png")


def test_a_picture_in_colours_of_another_rule_is_refused(tmp_path):
    grid = zorvella.seed(10, 10, "CCA", 1)
    zorvella.write_png(tmp_path / "cca.png", grid, "CCA")
    with pytest.raises(OSError) as raised:
        zorvella.read(tmp_path / "cca.png", rule="313")
    assert "colour" in str(raised.value) and "cca.png" in str(raised.value)


def test_bad_grids_write_nothing(tmp_path):
    path = tmp_path / "g.png"
    path.write_bytes(b"older")
    with pytest.raises(ValueError, match="state"):
        zorvella.write_png(path, np.full((4, 4), 9, dtype=np.uint8), "313")
    with pytest.raises(TypeError):
        zorvella.write_rle(path, np.zeros((4, 4), dtype=np.int16), "313")
    assert path.read_bytes() == b"older"
    assert sorted(os.listdir(tmp_path)) == ["g.png"]


def test_a_directory_in_the_way_is_refused_and_kept(tmp_path):
    (tmp_path / "g.png").mkdir()
    (tmp_path / "g.png" / "inside").write_bytes(b"kept")
    with pytest.raises(OSError) as raised:
        zorvella.write_png(tmp_path / "g.png", zorvella.seed(4, 4, "313", 1), "313")
    assert "g.png" in str(raised.value)
    assert (tmp_path / "g.png" / "inside").read_bytes() == b"kept"
    assert sorted(os.listdir(tmp_path)) == ["g.png"]


def test_writing_into_a_missing_directory_raises_oserror(tmp_path):
    with pytest.raises(OSError) as raised:
        zorvella.write_rle(tmp_path / "no" / "g.rle", zorvella.seed(4, 4, "313", 1), "313")
    assert "g.rle" in str(raised.value)
    assert not (tmp_path / "no").exists()


def test_a_link_is_written_through(tmp_path):
    target = tmp_path / "target.rle"
    target.write_text("older")
    (tmp_path / "link.rle").symlink_to(target)
    zorvella.write_rle(tmp_path / "link.rle", zorvella.seed(4, 4, "313", 1), "313")
    assert (tmp_path / "link.rle").is_symlink()
    assert target.read_text().startswith("x = 4, y = 4")
