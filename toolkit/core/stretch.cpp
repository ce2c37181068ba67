// SPDX-License-Identifier: MIT
#include "toolkit/core/stretch.h"

#include "toolkit/core/cpu_dispatch.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The source index under the centre of target index I of Count, for a source of Size.
int SourceIndex(int I, int Count, int Size)
{
    return static_cast<int>((2 * static_cast<std::int64_t>(I) + 1) * Size / (2 * static_cast<std::int64_t>(Count)));
}

// Written once for the vectoriser, compiled for the baseline and, inlined below, for AVX2.
inline void StretchRowBody(const std::uint32_t* __restrict Source, int SourceWidth, std::uint32_t* __restrict Target, int TargetWidth,
                           const int* Starts) noexcept
{
    if (TargetWidth == 2 * SourceWidth) {
        // The common case of the normal view: every source pixel twice, in whole vectors.
        for (int X = 0; X < SourceWidth; ++X) {
            Target[2 * X] = Source[X];
            Target[2 * X + 1] = Source[X];
        }
        return;
    }
    // Otherwise each source pixel fills the run of target pixels whose centres lie on it.
    for (int X = 0; X < SourceWidth; ++X) std::fill(Target + Starts[X], Target + Starts[X + 1], Source[X]);
}

#if CPU_DISPATCH_X86
TARGET_AVX2 void StretchRowAvx2(const std::uint32_t* __restrict Source, int SourceWidth, std::uint32_t* __restrict Target, int TargetWidth,
                                const int* Starts) noexcept
{
    StretchRowBody(Source, SourceWidth, Target, TargetWidth, Starts);
}
#endif

void StretchRow(const std::uint32_t* __restrict Source, int SourceWidth, std::uint32_t* __restrict Target, int TargetWidth,
                const int* Starts) noexcept
{
#if CPU_DISPATCH_X86
    if (CpuLevel() >= cpuAvx2) return StretchRowAvx2(Source, SourceWidth, Target, TargetWidth, Starts);
#endif
    StretchRowBody(Source, SourceWidth, Target, TargetWidth, Starts);
}

} // namespace

void StretchNearest(const TConstPixels32& Source, const TPixels32& Target)
{
    if (Source.Width <= 0 || Source.Height <= 0 || Target.Width <= 0 || Target.Height <= 0) return;
    // Starts[X]: the first target column that shows source column X.
    std::vector<int> Starts(static_cast<std::size_t>(Source.Width) + 1, Target.Width);
    for (int X = Target.Width - 1; X >= 0; --X) Starts[static_cast<std::size_t>(SourceIndex(X, Target.Width, Source.Width))] = X;
    for (int X = Source.Width - 1; X >= 0; --X) Starts[X] = std::min(Starts[X], Starts[X + 1]);

    int Previous = -1;
    for (int Y = 0; Y < Target.Height; ++Y) {
        const int Row = SourceIndex(Y, Target.Height, Source.Height);
        std::uint32_t* Out = Target.Bits + static_cast<std::ptrdiff_t>(Y) * Target.Stride;
        if (Row == Previous)
            std::memcpy(Out, Out - Target.Stride, static_cast<std::size_t>(Target.Width) * sizeof(std::uint32_t));
        else
            StretchRow(Source.Bits + static_cast<std::ptrdiff_t>(Row) * Source.Stride, Source.Width, Out, Target.Width, Starts.data());
        Previous = Row;
    }
}
