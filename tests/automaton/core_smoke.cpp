// SPDX-License-Identifier: MIT
// Runs the automaton for many generations with both neighbourhoods and several thresholds, and
// checks after every pass that each cell holds a state and each pixel its colour.
#include "automaton/frame.h"
#include "automaton/generation.h"
#include "automaton/grids.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

// Steps two grids by turns, swapping source and target before each pass, and ends with exit code 1
// at the first cell whose state or pixel is wrong. It also counts the cells that changed, and a
// run in which none did fails too.
int main(int argc, char** argv)
{
    // Text that is no number gives 0 passes, hence no changes and exit code 1.
    const int Generations = argc > 1 ? std::atoi(argv[1]) : 4000;
    const auto Frame = MakeFrame();
    static TGrid A, B;
    TGrid* SrcGrid = &A;
    TGrid* DstGrid = &B;
    TGenerator Generator = GeneratorFrom(ClockSeed());
    SeedGrids(A, B, Generator);
    long Changed = 0;
    for (int K = 1; K <= Generations; ++K) {
        // Passes 1 to 499 use 8 neighbours, 500 to 999 use 24, and so on by turns. The threshold
        // runs through 1 to 3 or 2 to 4: pass 500 has 2 + 500 % 3 = 4.
        const bool Connect24 = (K / 500) % 2 == 1;
        const std::int32_t Threshold = Connect24 ? 2 + K % 3 : 1 + K % 3;
        std::swap(SrcGrid, DstGrid);
        ComputeGeneration(*SrcGrid, *DstGrid, *Frame, Threshold, Connect24);
        for (int R = 0; R < GridSize; ++R) {
            const std::uint8_t* Row = Frame->ScanLine(R);
            for (int C = 0; C < GridSize; ++C) {
                const std::int32_t S = (*DstGrid)[R][C];
                if (S < 0 || S >= StateCount || Row[3 * C] != BlueOf[S] || Row[3 * C + 1] != GreenOf[S] || Row[3 * C + 2] != RedOf[S]) {
                    std::fprintf(stderr, "generation %d: cell (%d, %d) holds %d or its pixel is wrong\n", K, R, C, S);
                    return 1;
                }
                Changed += S != (*SrcGrid)[R][C];
            }
        }
    }
    std::printf("%d generations, %ld cell changes, every state and pixel checked\n", Generations, Changed);
    return Changed > 0 ? 0 : 1;
}
