# SPDX-License-Identifier: MIT
"""The fastest NumPy model of the cyclic family we know, as a comparison point for the engine.

Every state is a bit field: a cell in state s is 1 << (b s) in an unsigned 64-bit word, with b
bits enough for the neighbourhood's largest count, so that one box sum counts every state at once.
Box sums come from cumulative sums along each axis of the torus padded by its own wrap; the words
wrap round modulo 2**64 on the way, but each window's total fits its fields, so differences of the
wrapped prefix sums are exact. Rules with more states than fit in one word use several words,
each for a run of states.
"""

import numpy as np


def _bits_for(count):
    return max(1, int(count).bit_length())


def _neighbour_count(rule):
    r = rule.range
    if rule.neighbourhood == "moore":
        return (2 * r + 1) ** 2 - 1
    return 2 * r * (r + 1)


class NumpyModel:
    def __init__(self, rule):
        self.rule = rule
        self.bits = _bits_for(_neighbour_count(rule))
        self.per_word = max(1, 64 // self.bits)
        self.mask = np.uint64((1 << self.bits) - 1)

    def _row_sums(self, words, width):
        """Sums over each row window [c - w, c + w] for every w in 0..r, wrapped."""
        r = self.rule.range
        padded = np.concatenate([words[:, -r - 1 :], words, words[:, :r]], axis=1)
        prefix = np.cumsum(padded, axis=1, dtype=np.uint64)
        # prefix[:, k] holds padded[:, 0..k]; cell c sits at padded column c + r + 1.
        return {w: prefix[:, r + 1 + w : r + 1 + w + width] - prefix[:, r - w : r - w + width] for w in range(r + 1)}

    def _box(self, words):
        height, width = words.shape
        r = self.rule.range
        rows = self._row_sums(words, width)
        if self.rule.neighbourhood == "moore":
            line = rows[r]
            padded = np.concatenate([line[-r - 1 :], line, line[:r]], axis=0)
            prefix = np.cumsum(padded, axis=0, dtype=np.uint64)
            return prefix[r + 1 + r : r + 1 + r + height] - prefix[0:height]
        total = np.zeros_like(words)
        for dr in range(-r, r + 1):
            total += np.roll(rows[r - abs(dr)], -dr, axis=0)
        return total

    def step(self, grid):
        rule = self.rule
        states = rule.states
        successor = grid.astype(np.uint16) + 1
        successor[successor == states] = 0
        count = np.zeros(grid.shape, dtype=np.uint64)
        for first in range(0, states, self.per_word):
            last = min(states, first + self.per_word)
            inside = (grid >= first) & (grid < last)
            shift = (grid.astype(np.uint64) - np.uint64(first)) * np.uint64(self.bits)
            words = np.where(inside, np.left_shift(np.uint64(1), shift, where=inside, out=np.zeros(grid.shape, np.uint64)), np.uint64(0))
            sums = self._box(words) - words  # the cell itself is no neighbour
            wanted = (successor >= first) & (successor < last)
            at = (successor.astype(np.uint64) - np.uint64(first)) * np.uint64(self.bits)
            at[~wanted] = 0
            count = np.where(wanted, np.right_shift(sums, at) & self.mask, count)
        advances = count == rule.threshold if rule.exact else count >= max(rule.threshold, 0)
        if rule.threshold <= 0 and not rule.exact:
            advances[:] = True
        return np.where(advances, successor.astype(np.uint8), grid)

    def run(self, grid, generations):
        for _ in range(generations):
            grid = self.step(grid)
        return grid
