# SPDX-License-Identifier: MIT
"""The rule cell by cell from its statement (either model), in NumPy, for checking the engine: the slowest sure
way, every offset of the neighbourhood rolled over the torus."""

import numpy as np


def offsets(rule):
    r = rule.range
    for dr in range(-r, r + 1):
        for dc in range(-r, r + 1):
            if (dr, dc) == (0, 0):
                continue
            if rule.neighbourhood == "von neumann" and abs(dr) + abs(dc) > r:
                continue
            yield dr, dc


def step(grid, rule):
    successor = ((grid.astype(np.int64) + 1) % rule.states).astype(np.uint8)
    count = np.zeros(grid.shape, dtype=np.int64)
    for dr, dc in offsets(rule):
        # The neighbour at (row + dr, column + dc), wrapped.
        neighbour = np.roll(grid, shift=(-dr, -dc), axis=(0, 1))
        count += neighbour == successor
    advances = count == rule.threshold if rule.exact else count >= rule.threshold
    if rule.model == "greenberg-hastings":
        # Only a cell in state 0 waits for its neighbours (in state 1, its successor).
        advances |= grid != 0
    return np.where(advances, successor, grid)
