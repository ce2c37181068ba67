// SPDX-License-Identifier: MIT
#include "formats/stats.h"

#include <charconv>

// Turns each generation's counts into one CSV row, built in a line buffer that is reused between
// calls and handed to the file in a single write.
TStatsWriter::TStatsWriter(TOutputFile& File, int States, bool WithHeader) : FFile(File)
{
    if (!WithHeader) return;
    std::string Header = "generation";
    for (int S = 0; S < States; ++S) Header += ",state" + std::to_string(S);
    Header += ",changed\n";
    FFile.Write(Header.data(), Header.size());
}

void TStatsWriter::Write(std::int64_t Generation, const family::Census& Census)
{
    // A 64-bit number takes at most 20 characters, sign included, plus its separator: 21 for each
    // state, the generation and the changed count. Five states give 21 * 7 + 1 = 148 bytes, so
    // to_chars cannot run out of room.
    FLine.resize(21 * (Census.States.size() + 2) + 1);
    char* At = FLine.data();
    char* const End = FLine.data() + FLine.size();
    At = std::to_chars(At, End, Generation).ptr;
    for (const std::uint64_t Cells : Census.States) {
        *At++ = ',';
        At = std::to_chars(At, End, Cells).ptr;
    }
    *At++ = ',';
    At = std::to_chars(At, End, Census.Changed).ptr;
    *At++ = '\n';
    FFile.Write(FLine.data(), static_cast<std::size_t>(At - FLine.data()));
}
