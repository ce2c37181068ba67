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
// the source narrowed into them, the new generation widened back into Dst and painted row by
// row. Narrowing is also the check: a state outside 0..4 leaves Dst and Frame untouched and
// hands the pass to the definition, which fails at the right cell.

namespace {

// The engine's instructions, held to the limit CpuLevel sets, so that tests and benchmarks can
// run the narrower ones on a wide machine. CpuLevel's AVX-512 level includes VBMI: below it the
// engine keeps to AVX2, even where the processor has AVX-512BW alone.
family::Instructions AllowedInstructions()
{
    switch (CpuLevel()) {
    case cpuAvx512:
        return family::Instructions::Best;
    case cpuAvx2:
        return family::Instructions::Avx2;
    default:
        return family::Instructions::Baseline;
    }
}

// An engine for one (threshold, neighbourhood, instructions): every threshold that no count
// reaches is the same frozen rule, kept once.
struct TEngineKey {
    std::int32_t Threshold;
    bool Connect24;
    family::Instructions Isa;

    friend bool operator==(const TEngineKey&, const TEngineKey&) = default;
};

TEngineKey KeyOf(std::int32_t Threshold, bool Connect24)
{
    const int Ring = Connect24 ? 24 : 8;
    return {Threshold < 0 || Threshold > Ring ? -1 : Threshold, Connect24, AllowedInstructions()};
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
            auto Made = std::make_unique<family::Engine>(family::WindowRule(Key.Threshold, Key.Connect24),
                                                         family::EngineOptions{1, family::Method::Automatic, Key.Isa});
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

// The new generation into Dst and the frame, row by row.
void WidenAndPaint(const std::uint8_t* Cells, TGrid& Dst, TBitmap& Frame)
{
    for (int R = 0; R < GridSize; ++R) {
        const std::uint8_t* __restrict Row = Cells + static_cast<std::ptrdiff_t>(R) * GridSize;
        std::int32_t* __restrict Out = Dst[static_cast<std::size_t>(R)].data();
        for (int C = 0; C < GridSize; ++C) Out[C] = Row[C];
        PaintRow(Row, Frame.ScanLine(R));
    }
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
    State.EngineFor(KeyOf(Threshold, Connect24)).Step(State.Src, State.Dst);
    WidenAndPaint(State.Dst.Cells().data(), Dst, Frame);
}
