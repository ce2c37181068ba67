// SPDX-License-Identifier: MIT
#pragma once
// The family's rule written out cell by cell: the reference the engine is measured against.

#include "family/grid.h"
#include "family/rule.h"

namespace family {

// Every cell of Src, each neighbour found by wrapping its offset round the torus, into Dst (of
// the same size). States must lie below R.States.
void DefinitionStep(const Rule& R, const Grid& Src, Grid& Dst);

} // namespace family
