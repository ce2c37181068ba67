#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A phase portrait of a slice of the cyclic family, by a sweep.

Moore neighbourhoods of range 1 to 5, every threshold from 1 to the neighbourhood's size, eight
colours, a few seeds each. Every run is classed by what the sweep measured at its end:

- fixating: the grid stopped changing, or fewer than 0.5 % of its cells change a generation;
- spirals:  it keeps changing in smooth waves: at least 90 % of the pairs of adjacent cells hold
            the same state or states next to each other in the cycle (waves rotating round
            fixed cores, or their fronts);
- turbulent: it keeps changing, but as a patchwork of small domains and debris.

A rule takes the class most of its seeds gave. The plot shows the classes over range and
threshold, and beneath, for each range, a typical last generation of each class it has.

    PYTHONPATH=build/release/python /usr/bin/python3 docs/phase_portrait.py [OUT.png] [--scheduler ADDRESS]

With --scheduler the sweep runs on that dask.distributed cluster; otherwise on this machine.
"""

import argparse
import collections

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import zorvella  # noqa: E402

RANGES = range(1, 6)
STATES = 8
SEEDS = [1, 2, 3]
SIZE = 128
GENERATIONS = 1500
CLASSES = ["fixating", "spirals", "turbulent"]
CLASS_COLOURS = {"fixating": "#4d4d4d", "spirals": "#2a9d8f", "turbulent": "#e76f51"}


def smoothness(grid, rule):
    """The share of horizontally and vertically adjacent pairs of cells whose states are equal or
    next to each other in the cycle, and a corner of the grid as a thumbnail."""
    cells = grid.astype(np.int16)
    shares = []
    for axis in (0, 1):
        step = (cells - np.roll(cells, 1, axis=axis)) % rule.states
        shares.append(float(((step <= 1) | (step == rule.states - 1)).mean()))
    return {"smoothness": sum(shares) / 2, "grid": grid[:64, :64].copy()}


def class_of(row):
    if row["error"] is not None:
        return None
    if row["still"] or row["changing"] < 0.005:
        return "fixating"
    return "spirals" if row["measure"]["smoothness"] >= 0.9 else "turbulent"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", nargs="?", default="phase-portrait.png")
    parser.add_argument("--scheduler", help="address of a dask.distributed scheduler")
    args = parser.parse_args()

    rules = [zorvella.Rule(range=r, threshold=t, states=STATES) for r in RANGES for t in range(1, (2 * r + 1) ** 2)]
    client = None
    if args.scheduler:
        from distributed import Client

        client = Client(args.scheduler)
    rows = zorvella.sweep(rules, SEEDS, SIZE, GENERATIONS, measure=smoothness, client=client, window=50)
    failed = [r for r in rows if r["error"] is not None]
    if failed:
        print(f"{len(failed)} runs failed, for example: {failed[0]['rule']} seed {failed[0]['seed']}: {failed[0]['error']}")

    by_rule = collections.defaultdict(list)
    for row in rows:
        by_rule[row["rule"]].append(row)
    widest = max((2 * r + 1) ** 2 - 1 for r in RANGES)
    phase = np.full((len(RANGES), widest), np.nan)
    typical = {}
    for rule in rules:
        classes = [c for c in (class_of(r) for r in by_rule[str(rule)]) if c]
        if not classes:
            continue
        winner = collections.Counter(classes).most_common(1)[0][0]
        phase[rule.range - 1, rule.threshold - 1] = CLASSES.index(winner)
        example = next(r for r in by_rule[str(rule)] if class_of(r) == winner)
        # The middle threshold of each class shows it best: keep every candidate, pick later.
        typical.setdefault((rule.range, winner), []).append((rule, example))

    figure = plt.figure(figsize=(12, 7.5), constrained_layout=True)
    grid_spec = figure.add_gridspec(2, 1, height_ratios=[1, 1.5])
    axis = figure.add_subplot(grid_spec[0])
    colours = matplotlib.colors.ListedColormap([CLASS_COLOURS[c] for c in CLASSES])
    axis.imshow(phase, cmap=colours, vmin=-0.5, vmax=len(CLASSES) - 0.5, aspect="auto", interpolation="nearest",
                extent=(0.5, widest + 0.5, max(RANGES) + 0.5, min(RANGES) - 0.5))
    axis.set_xlabel("threshold")
    axis.set_ylabel("range (Moore)")
    axis.set_yticks(list(RANGES))
    axis.set_title(f"{STATES} colours, {SIZE} x {SIZE}, up to {GENERATIONS} generations, seeds {SEEDS}")
    axis.legend(handles=[matplotlib.patches.Patch(color=CLASS_COLOURS[c], label=c) for c in CLASSES], loc="upper right")

    palette = zorvella.palette(zorvella.Rule(range=1, threshold=1, states=STATES))
    thumbnails = grid_spec[1].subgridspec(len(CLASSES), len(RANGES))
    for column, r in enumerate(RANGES):
        for line, name in enumerate(CLASSES):
            tile = figure.add_subplot(thumbnails[line, column])
            tile.set_xticks([])
            tile.set_yticks([])
            tile.set_xlim(-0.5, 63.5)
            tile.set_ylim(63.5, -0.5)
            tile.set_aspect("equal")
            candidates = typical.get((r, name))
            if not candidates:
                tile.text(32, 32, "none", ha="center", va="center", color="#808080")
            else:
                rule, example = candidates[len(candidates) // 2]
                tile.imshow(palette[example["measure"]["grid"]], interpolation="nearest")
                tile.set_title(str(rule), fontsize=8)
            for spine in tile.spines.values():
                spine.set_color(CLASS_COLOURS[name])
                spine.set_linewidth(3)
            if column == 0:
                tile.set_ylabel(name)
    figure.savefig(args.out, dpi=100)
    print(f"{len(rows)} runs of {len(rules)} rules; written {args.out}")


if __name__ == "__main__":
    main()
