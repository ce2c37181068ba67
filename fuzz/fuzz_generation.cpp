// SPDX-License-Identifier: MIT
// The generation pass on grids of every kind, against a cell-by-cell reading of the rule written
// here: a clean grid gives exactly the rule's next generation, painted; a grid holding a state
// outside 0..4 ends the pass at the first cell whose reading meets it, with the exception the
// definition raises there, the cells before it stored and painted and the cells after it
// untouched.
#include "automaton/frame.h"
#include "automaton/generation.h"
#include "automaton/grids.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The counting order of the definition: the 8 surrounding cells, then the outer ring of the
// 5 x 5 square.
constexpr int Order[24][2] = {
    {0, -1}, {0, 1},  {-1, 0}, {1, 0},  {-1, 1}, {-1, -1}, {1, -1}, {1, 1},  {0, 2}, {0, -2}, {-1, 2}, {-1, -2},
    {1, 2},  {1, -2}, {2, 0},  {-2, 0}, {2, -1}, {-2, -1}, {2, 1},  {-2, 1}, {2, 2}, {2, -2}, {-2, 2}, {-2, -2},
};

// Cells the pass has not reached keep these; no state the fuzzer writes is either.
constexpr std::int32_t Untouched = -123456789;
constexpr std::uint8_t Unpainted = 0x5A; // no state colour has this byte in any channel

enum TOutcome { oComplete, oRangeError, oOverflow };

struct TPrediction {
    TOutcome Outcome = oComplete;
    int Fault = GridSize * GridSize; // row * 200 + column of the failing cell
};

int Torus(int X)
{
    return ((X % GridSize) + GridSize) % GridSize;
}
bool IsState(std::int64_t S)
{
    return S >= 0 && S < StateCount;
}

// The model and the comparison run over every cell of every input; comparison tracing there
// would only cost time, the fuzzer learns from the program's code.
#define NOT_TRACED __attribute__((no_sanitize("coverage")))

// Fills Out as the pass must leave its target grid, cell after cell, and says where and how it ends.
NOT_TRACED TPrediction Predict(const TGrid& Src, std::int32_t T, bool Ring24, TGrid& Out)
{
    const int Ring = Ring24 ? 24 : 8;
    for (int Cell = 0; Cell < GridSize * GridSize; ++Cell) {
        const int R = Cell / GridSize;
        const int C = Cell % GridSize;
        int Seen[StateCount] = {};
        for (int I = 0; I < Ring; ++I) {
            const std::int32_t S = Src[Torus(R + Order[I][0])][Torus(C + Order[I][1])];
            if (!IsState(S)) return {oRangeError, Cell};
            ++Seen[S];
        }
        const std::int64_t Own = Src[R][C];
        if (Own == INT_MAX) return {oOverflow, Cell};
        const std::int64_t Successor = Own + 1 > StateCount - 1 ? 0 : Own + 1;
        if (!IsState(Successor)) return {oRangeError, Cell};
        const std::int64_t New = Seen[Successor] == T ? Successor : Own;
        Out[R][C] = static_cast<std::int32_t>(New);
        if (!IsState(New)) return {oRangeError, Cell}; // stored, then its colour refused
    }
    return {};
}

[[noreturn]] void Finding(const char* What, int Cell)
{
    std::fprintf(stderr, "ComputeGeneration: %s (cell %d,%d)\n", What, Cell / GridSize, Cell % GridSize);
    std::abort();
}

std::int32_t Corrupt(FuzzedDataProvider& In)
{
    static constexpr std::int32_t Chosen[] = {-1, -2, -3, 5, 6, 7, 9, 255, 256, INT_MAX, INT_MAX - 1, INT_MIN, INT_MIN + 1};
    if (In.ConsumeBool()) return In.PickValueInArray(Chosen);
    const std::int32_t Any = In.ConsumeIntegral<std::int32_t>();
    return Any == Untouched ? Untouched + 1 : Any;
}

// The start of the input says how to make the grid, the rest gives the grid's states.
void MakeSource(FuzzedDataProvider& In, TGrid& Src)
{
    const int Low = In.ConsumeIntegralInRange(0, StateCount - 1);
    const int Spread = In.ConsumeIntegralInRange(0, StateCount - 1); // states Low..Low+Spread, wrapped
    std::uint64_t Mix = In.ConsumeIntegral<std::uint64_t>() | 1;
    for (int R = 0; R < GridSize; ++R)
        for (int C = 0; C < GridSize; ++C) {
            Mix ^= Mix << 13;
            Mix ^= Mix >> 7;
            Mix ^= Mix << 17;
            Src[R][C] =
                static_cast<std::int32_t>((Low + static_cast<int>((Mix >> 33) % static_cast<std::uint64_t>(Spread + 1))) % StateCount);
        }
    // Cells named by the input itself, so that the fuzzer can place fronts and corruptions.
    const int Placed = In.ConsumeIntegralInRange(0, 64);
    for (int I = 0; I < Placed && In.remaining_bytes() > 0; ++I) {
        const int R = In.ConsumeIntegralInRange(0, GridSize - 1);
        const int C = In.ConsumeIntegralInRange(0, GridSize - 1);
        Src[R][C] = In.ConsumeIntegralInRange(0, 7) == 0 ? Corrupt(In) : In.ConsumeIntegralInRange(0, StateCount - 1);
    }
}

std::int32_t MakeThreshold(FuzzedDataProvider& In)
{
    if (In.ConsumeIntegralInRange(0, 7) == 0) return In.ConsumeIntegral<std::int32_t>();
    return In.ConsumeIntegralInRange(-2, 26);
}

alignas(64) TGrid Source;
alignas(64) TGrid Target;
alignas(64) TGrid Expected;
std::unique_ptr<TBitmap> Frame; // kept for the whole run: the pass paints into it

// Target as predicted; the cells before the failing one painted in their colours, the rest not.
NOT_TRACED void Compare(const TPrediction& Want)
{
    for (int Cell = 0; Cell < GridSize * GridSize; ++Cell) {
        const int R = Cell / GridSize;
        const int C = Cell % GridSize;
        if (Target[R][C] != Expected[R][C])
            Finding(Cell < Want.Fault ? "wrong new state" : "a cell at or after the failing one was written", Cell);
        const std::uint8_t* Pixel = Frame->ScanLine(R) + 3 * C;
        if (Cell < Want.Fault) {
            const std::int32_t S = Expected[R][C];
            if (Pixel[0] != BlueOf[S] || Pixel[1] != GreenOf[S] || Pixel[2] != RedOf[S]) Finding("wrong colour", Cell);
        } else if (Pixel[0] != Unpainted || Pixel[1] != Unpainted || Pixel[2] != Unpainted) {
            Finding("a cell at or after the failing one was painted", Cell);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Frame = MakeFrame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    FuzzedDataProvider In(Data, Size);
    const bool Connect24 = In.ConsumeBool();
    const std::int32_t Threshold = MakeThreshold(In);
    MakeSource(In, Source);
    for (auto& Row : Target) Row.fill(Untouched);
    for (int R = 0; R < GridSize; ++R) std::memset(Frame->ScanLine(R), Unpainted, 3 * GridSize);

    for (auto& Row : Expected) Row.fill(Untouched);
    const TPrediction Want = Predict(Source, Threshold, Connect24, Expected);
    TOutcome Got = oComplete;
    try {
        ComputeGeneration(Source, Target, *Frame, Threshold, Connect24);
    } catch (const ERangeError&) {
        Got = oRangeError;
    } catch (const EIntOverflow&) {
        Got = oOverflow;
    }
    if (Got != Want.Outcome)
        Finding(Got == oComplete            ? "completed where it must fail"
                : Want.Outcome == oComplete ? "failed on a clean pass"
                                            : "raised the wrong exception",
                Want.Fault);

    Compare(Want);
    return 0;
}
