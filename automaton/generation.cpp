// SPDX-License-Identifier: MIT
#include "automaton/generation.h"

#include "automaton/frame.h"

#include "family/engine.h"
#include "family/grid.h"
#include "family/rule.h"

#include "toolkit/core/cpu_dispatch.h"

#include <algorithm>
#include <memory>
#include <vector>

// On a clean source the pass is a step of the family engine under the window's rule, on bytes:
// the source narrowed into them, the frame painted by the engine, the new generation widened
// back into Dst. Narrowing is also the check: a state outside 0..4 leaves Dst and Frame untouched
// and hands the pass to the definition, which fails at the right cell.

namespace {

// An engine for one (threshold, neighbourhood, CPU level): every threshold that no count reaches
// is the same frozen rule, kept once. The engine takes its instructions from CpuLevel when it is
// made, so a level held down by tests and benchmarks makes engines of its own.
struct TEngineKey {
    std::int32_t Threshold;
    bool Connect24;
    TCpuLevel Level;

    friend bool operator==(const TEngineKey&, const TEngineKey&) = default;
};

TEngineKey KeyOf(std::int32_t Threshold, bool Connect24)
{
    const int Ring = Connect24 ? 24 : 8;
    return {Threshold < 0 || Threshold > Ring ? -1 : Threshold, Connect24, CpuLevel()};
}

struct TCachedEngine {
    TEngineKey Key;
    std::unique_ptr<family::Engine> Engine;
};

// A thread's grids and engines: a pass builds neither, once its settings have been seen. The
// run loop changes the threshold now and then, so a few engines are kept, the least recently
// used one going first.
struct TPassState {
    static constexpr std::size_t KeptEngines = 8;

    family::Grid Src{GridSize, GridSize};
    family::Grid Dst{GridSize, GridSize};
    std::vector<TCachedEngine> Engines; // the most recently used last

    family::Engine& EngineFor(const TEngineKey& Key)
    {
        const auto Found = std::find_if(Engines.begin(), Engines.end(), [&](const TCachedEngine& E) { return E.Key == Key; });
        if (Found != Engines.end()) {
            std::rotate(Found, Found + 1, Engines.end());
        } else {
            // One thread: the window's run loop is single-threaded and a grid of 200 x 200 is
            // too small to share.
            // The frame is blue, green, red: the engine paints it in that order.
            std::vector<family::Rgb> Colours;
            for (int S = 0; S < StateCount; ++S) Colours.push_back({BlueOf[S], GreenOf[S], RedOf[S]});
            auto Made =
                std::make_unique<family::Engine>(family::WindowRule(Key.Threshold, Key.Connect24),
                                                 family::EngineOptions{1, family::Method::Automatic, family::Instructions::Best, Colours});
            if (Engines.size() == KeptEngines) Engines.erase(Engines.begin());
            Engines.push_back({Key, std::move(Made)});
        }
        return *Engines.back().Engine;
    }
};

// Src as bytes into Cells; false when a state lies outside 0..4. For a state V read as unsigned,
// V | (V + 3) stays below 8 exactly when V is 0..4 (5 + 3 sets bit 3; a negative V has its high
// bits, and V + 3 wraps round only for those), so OR-ing it over the grid checks every cell in
// operations the vectoriser has at every instruction level.
bool NarrowSource(const TGrid& Src, std::uint8_t* __restrict Cells) noexcept
{
    std::uint32_t Seen = 0;
    for (int R = 0; R < GridSize; ++R) {
        const std::int32_t* __restrict In = Src[static_cast<std::size_t>(R)].data();
        std::uint8_t* __restrict Out = Cells + static_cast<std::ptrdiff_t>(R) * GridSize;
        for (int C = 0; C < GridSize; ++C) {
            const auto V = static_cast<std::uint32_t>(In[C]);
            Seen |= V | (V + 3);
            Out[C] = static_cast<std::uint8_t>(V);
        }
    }
    return Seen < 8;
}

// The new generation into Dst.
void Widen(const std::uint8_t* __restrict Cells, TGrid& Dst)
{
    for (int R = 0; R < GridSize; ++R) {
        const std::uint8_t* __restrict Row = Cells + static_cast<std::ptrdiff_t>(R) * GridSize;
        std::int32_t* __restrict Out = Dst[static_cast<std::size_t>(R)].data();
        for (int C = 0; C < GridSize; ++C) Out[C] = Row[C];
    }
}

// The frame's rows one after the other, so that the engine paints them as its own picture.
bool RowsFollowEachOther(TBitmap& Frame)
{
    return Frame.ScanLine(GridSize - 1) - Frame.ScanLine(0) == static_cast<std::ptrdiff_t>(GridSize - 1) * 3 * GridSize;
}

} // namespace

void ComputeGeneration(const TGrid& Src, TGrid& Dst, TBitmap& Frame, std::int32_t Threshold, bool Connect24)
{
    CheckFrame(Frame);
    // A grid written while it is read changes under the pass; only the definition, cell by
    // cell, says what that gives.
    if (&Src == &Dst) return ComputeGenerationCellByCell(Src, Dst, Frame, Threshold, Connect24);
    thread_local TPassState State;
    if (!NarrowSource(Src, State.Src.MutableCells().data())) return ComputeGenerationCellByCell(Src, Dst, Frame, Threshold, Connect24);
    const bool PaintedByEngine = RowsFollowEachOther(Frame);
    State.EngineFor(KeyOf(Threshold, Connect24)).Step(State.Src, State.Dst, {PaintedByEngine ? Frame.ScanLine(0) : nullptr, nullptr});
    const std::uint8_t* Cells = State.Dst.Cells().data();
    Widen(Cells, Dst);
    if (!PaintedByEngine)
        for (int R = 0; R < GridSize; ++R) PaintRow(Cells + static_cast<std::ptrdiff_t>(R) * GridSize, Frame.ScanLine(R));
}
