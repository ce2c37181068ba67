// SPDX-License-Identifier: MIT
#include "automaton/generation.h"

#include "automaton/frame.h"

#include "toolkit/core/multiversion.h"

#include <cstring>

namespace {

// The source as bytes with the torus unrolled: two extra cells on every side, so that each
// neighbour of a cell is a fixed offset away and the rows run without a wrap test.
constexpr int Pad = 2;
constexpr int Stride = 256;
using TPadded = std::uint8_t[GridSize + 2 * Pad][Stride];

// Copies the source into the padded bytes; false when a state lies outside 0..4.
inline bool NarrowSource(const TGrid& Src, TPadded& Padded)
{
    std::uint32_t Largest = 0;
    for (int R = 0; R < GridSize; ++R) {
        const std::int32_t* In = Src[R].data();
        std::uint8_t* Out = &Padded[R + Pad][Pad];
        for (int C = 0; C < GridSize; ++C) {
            const auto V = static_cast<std::uint32_t>(In[C]);
            Largest = V > Largest ? V : Largest;
            Out[C] = static_cast<std::uint8_t>(V);
        }
    }
    return Largest < StateCount;
}

inline void WrapPadding(TPadded& Padded)
{
    for (int R = Pad; R < GridSize + Pad; ++R) {
        std::uint8_t* Row = Padded[R];
        Row[0] = Row[GridSize];
        Row[1] = Row[GridSize + 1];
        Row[GridSize + 2] = Row[2];
        Row[GridSize + 3] = Row[3];
    }
    std::memcpy(Padded[0], Padded[GridSize], Stride);
    std::memcpy(Padded[1], Padded[GridSize + 1], Stride);
    std::memcpy(Padded[GridSize + 2], Padded[2], Stride);
    std::memcpy(Padded[GridSize + 3], Padded[3], Stride);
}

// New states of row R into Out. Target is the threshold, or 255 when no count can reach it.
template <bool Ring24>
inline void NextRow(const TPadded& Padded, int R, std::uint8_t Target, std::uint8_t* __restrict Out)
{
    const std::uint8_t* M = &Padded[R + Pad][Pad];
    const std::uint8_t* U = M - Stride;
    const std::uint8_t* D = M + Stride;
    const std::uint8_t* U2 = M - 2 * Stride;
    const std::uint8_t* D2 = M + 2 * Stride;
    for (int C = 0; C < GridSize; ++C) {
        const std::uint8_t S = M[C];
        const std::uint8_t N = S == StateCount - 1 ? 0 : static_cast<std::uint8_t>(S + 1);
        std::uint8_t K = static_cast<std::uint8_t>((M[C - 1] == N) + (M[C + 1] == N) + (U[C] == N) + (D[C] == N) + (U[C + 1] == N) +
                                                   (U[C - 1] == N) + (D[C - 1] == N) + (D[C + 1] == N));
        if constexpr (Ring24) {
            K = static_cast<std::uint8_t>(K + (M[C + 2] == N) + (M[C - 2] == N) + (U[C + 2] == N) + (U[C - 2] == N) + (D[C + 2] == N) +
                                          (D[C - 2] == N) + (D2[C] == N) + (U2[C] == N) + (D2[C - 1] == N) + (U2[C - 1] == N) +
                                          (D2[C + 1] == N) + (U2[C + 1] == N) + (D2[C + 2] == N) + (D2[C - 2] == N) + (U2[C + 2] == N) +
                                          (U2[C - 2] == N));
        }
        Out[C] = K == Target ? N : S;
    }
}

inline void StoreRow(const std::uint8_t* __restrict States, std::int32_t* __restrict DstRow, std::uint8_t* __restrict FrameRow)
{
    for (int C = 0; C < GridSize; ++C) DstRow[C] = States[C];
    PaintRow(States, FrameRow);
}

template <bool Ring24>
inline void NextGrid(const TPadded& Padded, TGrid& Dst, TBitmap& Target, std::int32_t Threshold)
{
    const int Ring = Ring24 ? 24 : 8;
    const auto Count = static_cast<std::uint8_t>(Threshold >= 0 && Threshold <= Ring ? Threshold : 255);
    alignas(64) std::uint8_t States[GridSize];
    for (int R = 0; R < GridSize; ++R) {
        NextRow<Ring24>(Padded, R, Count, States);
        StoreRow(States, Dst[R].data(), Target.ScanLine(R));
    }
}

VECTOR_CLONES bool FastGeneration(const TGrid& Src, TGrid& Dst, TBitmap& Target, std::int32_t Threshold, bool Ring24)
{
    // On the stack, so that passes on other threads have their own.
    alignas(64) TPadded Padded;
    if (!NarrowSource(Src, Padded)) return false;
    WrapPadding(Padded);
    if (Ring24)
        NextGrid<true>(Padded, Dst, Target, Threshold);
    else
        NextGrid<false>(Padded, Dst, Target, Threshold);
    return true;
}

} // namespace

void ComputeGeneration(const TGrid& Src, TGrid& Dst, TBitmap& Frame, std::int32_t Threshold, bool Connect24)
{
    if (!FastGeneration(Src, Dst, Frame, Threshold, Connect24)) ComputeGenerationCellByCell(Src, Dst, Frame, Threshold, Connect24);
}
