// SPDX-License-Identifier: MIT
#include "family/definition.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace family {

namespace {

// Computes a generation straight from the rule: each cell counts the neighbours holding its
// successor state, their coordinates wrapped onto the torus.
int Wrap(int Value, int Size)
{
    const int Rest = Value % Size;
    // A C++ remainder keeps the dividend's sign: -1 % 5 is -1, and adding 5 gives 4.
    return Rest < 0 ? Rest + Size : Rest;
}

// Wrapped[I] is the index I - Range wrapped round a side of Size: the row or column a cell at
// Index + Delta reads is Wrapped[Index + Delta + Range], for every Delta within the range.
std::vector<int> WrappedIndices(int Size, int Range)
{
    std::vector<int> Wrapped(static_cast<std::size_t>(Size) + 2 * static_cast<std::size_t>(Range));
    for (std::size_t I = 0; I < Wrapped.size(); ++I) Wrapped[I] = Wrap(static_cast<int>(I) - Range, Size);
    return Wrapped;
}

} // namespace

void DefinitionStep(const Rule& R, const Grid& Src, Grid& Dst)
{
    const int Width = Src.Width();
    const int Height = Src.Height();
    const std::vector<Offset> Offsets = NeighbourOffsets(R);
    const std::vector<int> Rows = WrappedIndices(Height, R.Range);
    const std::vector<int> Columns = WrappedIndices(Width, R.Range);
    // For one row at a time: each cell's successor state, and how many of its neighbours hold it
    // (for Greenberg-Hastings only a cell in state 0 needs its count: state 1).
    std::vector<std::uint8_t> Next(static_cast<std::size_t>(Width));
    std::vector<std::int64_t> Count(static_cast<std::size_t>(Width));
    for (int Row = 0; Row < Height; ++Row) {
        const std::uint8_t* Line = Src.RowData(Row);
        for (int Column = 0; Column < Width; ++Column)
            Next[static_cast<std::size_t>(Column)] = static_cast<std::uint8_t>((Line[Column] + 1) % R.States);
        std::fill(Count.begin(), Count.end(), 0);
        const int* Around = Rows.data() + Row + R.Range;
        for (const Offset& O : Offsets) {
            const std::uint8_t* Neighbours = Src.RowData(Around[O.Row]);
            const int* Across = Columns.data() + O.Column + R.Range;
            for (int Column = 0; Column < Width; ++Column)
                Count[static_cast<std::size_t>(Column)] += Neighbours[Across[Column]] == Next[static_cast<std::size_t>(Column)] ? 1 : 0;
        }
        std::uint8_t* Out = Dst.MutableRowData(Row);
        for (int Column = 0; Column < Width; ++Column)
            Out[Column] =
                Advances(R, Line[Column], Count[static_cast<std::size_t>(Column)]) ? Next[static_cast<std::size_t>(Column)] : Line[Column];
    }
}

} // namespace family
