# SPDX-License-Identifier: MIT
"""The family of cyclic cellular automata, from Python.

A grid is a two-dimensional ``numpy.ndarray`` of ``uint8`` states, row by row from the top; it
wraps round at every edge. ``Rule`` reads the companion's notation (``"3/5/8/NM"``,
``"1/1/5/NM/exact"``) or a name (``"Cyclic Spirals"``); ``seed`` makes the companion's random
start; an ``Engine`` runs a rule, the same cells on any thread count; ``sweep`` runs many rules and
seeds, locally or on a Dask cluster.
"""

from ._zorvella import Engine, Rule, census, named_rules, palette, seed
from .sweep import sweep

__all__ = ["Engine", "Rule", "census", "named_rules", "palette", "seed", "sweep"]
