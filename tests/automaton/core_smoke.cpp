// SPDX-License-Identifier: MIT
// Runs the automaton for many generations with both neighbourhoods and several thresholds, and
// checks after every pass that each cell holds a state and each pixel its colour.
#include "automaton/frame.h"
#include "automaton/program_state.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const int Generations = argc > 1 ? std::atoi(argv[1]) : 4000;
    CreateFrame();
    SeedGrids();
    long Changed = 0;
    for (int K = 1; K <= Generations; ++K) {
        Connect24 = (K / 500) % 2 == 1;
        Threshold = Connect24 ? 2 + K % 3 : 1 + K % 3;
        SwapGrids();
        ComputeGeneration();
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
    ReleaseFrame();
    std::printf("%d generations, %ld cell changes, every state and pixel checked\n", Generations, Changed);
    return Changed > 0 ? 0 : 1;
}
