# SPDX-License-Identifier: MIT
"""The family of cyclic cellular automata, from Python.

A grid is a two-dimensional ``numpy.ndarray`` of ``uint8`` states, row by row from the top; it
wraps round at every edge. ``Rule`` reads the companion's notation (``"3/5/8/NM"``,
``"1/1/5/NM/exact"``, Greenberg-Hastings ``"3/4/8/NM/gh"``) or a name (``"Cyclic Spirals"``); ``seed`` makes the companion's random
start; an ``Engine`` runs a rule, the same cells on any thread count; ``sweep`` runs many rules and
seeds, locally or on a Dask cluster.
"""

from dataclasses import dataclass
import os
from typing import Optional

import numpy as np

from ._zorvella import Engine, FileError, Rule, census, named_rules, palette, seed, write_png, write_rle
from ._zorvella import _read
from .sweep import sweep

__all__ = ["Engine", "FileError", "Rule", "StartFile", "census", "named_rules", "palette", "read", "seed", "sweep", "write_png", "write_rle"]


@dataclass(frozen=True)
class StartFile:
    """A picture or pattern read as the companion reads a start file: its cells, the rule they
    are read under, and, for a picture the companion (or write_png) wrote, the generation and
    seed of its run."""

    grid: np.ndarray
    rule: Rule
    generation: Optional[int]
    seed: Optional[int]


def read(path, rule=None):
    """Reads a PNG or RLE start file. rule is needed only when the file records none (or to read
    it under another). Raises FileError, an OSError with the path, when the file cannot be read,
    is damaged, or holds colours or states not of the rule."""
    return StartFile(*_read(os.fspath(path), rule))
