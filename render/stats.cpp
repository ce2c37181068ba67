// SPDX-License-Identifier: MIT
#include "render/stats.h"

#include <cstdio>

// Counts a generation's cells by state and its changed cells in one sweep, and writes such counts
// as CSV rows; the header goes out when the writer is constructed, so it precedes the first row.
TCensus TakeCensus(const TGrid& Now, const TGrid& Before)
{
    TCensus Census;
    for (int R = 0; R < GridSize; ++R) {
        // One sum per state rather than Cells[S]++: no index from the grid, and it vectorises.
        std::int32_t Row[StateCount] = {};
        std::int32_t Changed = 0;
        for (int C = 0; C < GridSize; ++C) {
            const std::int32_t S = Now[R][C];
            // A state outside 0 to StateCount - 1 matches no K and is left out of the sums.
            for (int K = 0; K < StateCount; ++K) Row[K] += S == K;
            Changed += S != Before[R][C];
        }
        for (int K = 0; K < StateCount; ++K) Census.Cells[K] += Row[K];
        Census.Changed += Changed;
    }
    return Census;
}

TStatsWriter::TStatsWriter(TOutputFile& File) : FFile(File)
{
    static const char Header[] = "generation,state0,state1,state2,state3,state4,changed\n";
    FFile.Write(Header, sizeof Header - 1);
}

void TStatsWriter::Write(std::int32_t Generation, const TCensus& Census)
{
    // Seven 32-bit numbers of at most 11 characters, six commas, the newline and the terminator
    // need 85 bytes.
    char Line[96];
    const int Length = std::snprintf(Line, sizeof Line, "%d,%d,%d,%d,%d,%d,%d\n", Generation, Census.Cells[0], Census.Cells[1],
                                     Census.Cells[2], Census.Cells[3], Census.Cells[4], Census.Changed);
    FFile.Write(Line, static_cast<std::size_t>(Length));
}
