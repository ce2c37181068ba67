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

// Columns Left..Right - 1 of one stretched row, into Out from column Left on. Written once for
// the vectoriser, compiled for the baseline and, inlined below, for AVX2.
inline void StretchRowBody(const std::uint32_t* __restrict Source, int SourceWidth, std::uint32_t* __restrict Out, int TargetWidth,
                           int Left, int Right, const int* Starts) noexcept
{
    if (TargetWidth == 2 * SourceWidth && Left % 2 == 0 && Right % 2 == 0) {
        // The common case of the normal view: every source pixel twice, in whole vectors.
        const std::uint32_t* In = Source + Left / 2;
        for (int X = 0; X < (Right - Left) / 2; ++X) {
            Out[2 * X] = In[X];
            Out[2 * X + 1] = In[X];
        }
        return;
    }
    // Otherwise each source pixel fills the run of target pixels whose centres lie on it.
    const int First = SourceIndex(Left, TargetWidth, SourceWidth);
    const int Last = SourceIndex(Right - 1, TargetWidth, SourceWidth);
    for (int X = First; X <= Last; ++X)
        std::fill(Out + (std::max(Starts[X], Left) - Left), Out + (std::min(Starts[X + 1], Right) - Left), Source[X]);
}

#if CPU_DISPATCH_X86
ZORVELLA_TARGET_AVX2 void StretchRowAvx2(const std::uint32_t* __restrict Source, int SourceWidth, std::uint32_t* __restrict Out,
                                         int TargetWidth, int Left, int Right, const int* Starts) noexcept
{
    StretchRowBody(Source, SourceWidth, Out, TargetWidth, Left, Right, Starts);
}
#endif

void StretchRow(const std::uint32_t* __restrict Source, int SourceWidth, std::uint32_t* __restrict Out, int TargetWidth, int Left,
                int Right, const int* Starts) noexcept
{
#if CPU_DISPATCH_X86
    if (CpuLevel() >= cpuAvx2) return StretchRowAvx2(Source, SourceWidth, Out, TargetWidth, Left, Right, Starts);
#endif
    StretchRowBody(Source, SourceWidth, Out, TargetWidth, Left, Right, Starts);
}

} // namespace

void StretchNearest(const TConstPixels32& Source, const TPixels32& Target)
{
    StretchNearest(Source, {Target.Width, Target.Height, 0, 0, Target.Width, Target.Height, Target.Bits, Target.Stride});
}

void StretchNearest(const TConstPixels32& Source, const TStretchPart& Target)
{
    if (Source.Width <= 0 || Source.Height <= 0 || Target.Width <= 0 || Target.Height <= 0) return;
    const int Left = std::max(Target.Left, 0);
    const int Top = std::max(Target.Top, 0);
    const int Right = std::min(Target.Right, Target.Width);
    const int Bottom = std::min(Target.Bottom, Target.Height);
    if (Left >= Right || Top >= Bottom) return;
    // Starts[X]: the first target column that shows source column X.
    std::vector<int> Starts(static_cast<std::size_t>(Source.Width) + 1, Target.Width);
    for (int X = Target.Width - 1; X >= 0; --X) Starts[static_cast<std::size_t>(SourceIndex(X, Target.Width, Source.Width))] = X;
    for (int X = Source.Width - 1; X >= 0; --X) Starts[X] = std::min(Starts[X], Starts[X + 1]);

    // The part's pixels move with it when it is clipped to the picture.
    std::uint32_t* Origin =
        Target.Bits + static_cast<std::ptrdiff_t>(Top - Target.Top) * Target.Stride + static_cast<std::ptrdiff_t>(Left - Target.Left);
    int Previous = -1;
    for (int Y = Top; Y < Bottom; ++Y) {
        const int Row = SourceIndex(Y, Target.Height, Source.Height);
        std::uint32_t* Out = Origin + static_cast<std::ptrdiff_t>(Y - Top) * Target.Stride;
        if (Row == Previous)
            std::memcpy(Out, Out - Target.Stride, static_cast<std::size_t>(Right - Left) * sizeof(std::uint32_t));
        else
            StretchRow(Source.Bits + static_cast<std::ptrdiff_t>(Row) * Source.Stride, Source.Width, Out, Target.Width, Left, Right,
                       Starts.data());
        Previous = Row;
    }
}
