#pragma once
// One generation pass: from SrcGrid into DstGrid under Threshold and Connect24, every cell
// painted into Frame right after its new state is stored. Showing the frame is the window's
// business and follows the pass.
//
// A state outside 0..4 in SrcGrid ends the pass with ERangeError (EIntOverflow for the largest
// integer) at the first cell, in row-by-row order, whose reading meets it; DstGrid then holds the
// new states of the cells before it.

// The pass the program runs: on a clean source a vectorised pass over rows, otherwise the
// cell-by-cell definition, which fails at the right cell.
void ComputeGeneration();

// The definition, cell by cell, with every index and addition checked.
void ComputeGenerationCellByCell();
