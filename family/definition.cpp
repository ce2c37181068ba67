// SPDX-License-Identifier: MIT
#include "family/definition.h"

#include <cstdint>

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

} // namespace

void DefinitionStep(const Rule& R, const Grid& Src, Grid& Dst)
{
    const std::vector<Offset> Offsets = NeighbourOffsets(R);
    for (int Row = 0; Row < Src.Height(); ++Row)
        for (int Column = 0; Column < Src.Width(); ++Column) {
            const int State = Src.At(Row, Column);
            // The last state leads back to 0.
            const int Next = (State + 1) % R.States;
            std::int64_t Count = 0;
            for (const Offset& O : Offsets)
                if (Src.At(Wrap(Row + O.Row, Src.Height()), Wrap(Column + O.Column, Src.Width())) == Next) ++Count;
            Dst.Set(Row, Column, static_cast<std::uint8_t>(Advances(R, Count) ? Next : State));
        }
}

} // namespace family
