// SPDX-License-Identifier: MIT
#pragma once
// The passes and copies the benchmarks measure the program against. None of them is used by the
// program: each is the natural way to write the same work outside it, so that a ratio to one
// says what the program's own code gains or loses.
//
// - PlainPass: the window's rule as a careful programmer writes it without intrinsics, on the
//   window's int32 grids, painting the window's frame.
// - TBytePass: the fastest single-threaded pass of the window's rule known here, on one byte a
//   cell with two ghost cells round the grid, counting, choosing and painting 32 cells at a time.
// - The memory floors: what any generation of a Width x Height byte grid moves at least.

#include "automaton/grids.h"
#include "toolkit/core/graphics.h"

#include <barrier>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace points {

// Src into Dst, each cell painted into Frame (a frame MakeFrame makes); states must lie in 0..4.
void PlainPass(const TGrid& Src, TGrid& Dst, TBitmap& Frame, std::int32_t Threshold, bool Connect24);

// A run of the window's rule on padded byte grids: Load a start, then each Advance computes the
// next generation from the current one into the other grid and paints it into Frame.
class TBytePass {
public:
    // Avx2 false holds it to the plain path (loops the compiler vectorises for any x86-64);
    // true takes the AVX2 kernel where the processor has it.
    TBytePass(std::int32_t Threshold, bool Connect24, bool Avx2 = true);

    void Load(const TGrid& Start);
    void Advance(TBitmap& Frame);

    std::uint8_t At(int Row, int Column) const { return Cell(Grids_[Current_], Row, Column); }
    bool UsesAvx2() const { return Avx2_; }

    // A padded grid: rows Stride bytes apart, cell (r, c) at (r + Ghost) * Stride + Left + c for
    // r, c in -Ghost .. GridSize + Ghost - 1.
    static constexpr int Ghost = 2;
    static constexpr int Left = 32;
    static constexpr int Stride = 256;
    static constexpr int Rows = GridSize + 2 * Ghost;

private:
    static std::uint8_t Cell(const std::vector<std::uint8_t>& G, int Row, int Column)
    {
        return G[static_cast<std::size_t>(Row + Ghost) * Stride + static_cast<std::size_t>(Left + Column)];
    }

    std::uint8_t Threshold_; // 255 where no count can equal the threshold
    int Range_;
    bool Avx2_;
    std::vector<std::uint8_t> Grids_[2];
    int Current_ = 0;
};

// A team of threads that each run a band of a job, for floors measured on as many threads as
// the engine uses. The calling thread runs band 0.
class TTeam {
public:
    explicit TTeam(int Threads);
    ~TTeam();
    TTeam(const TTeam&) = delete;
    TTeam& operator=(const TTeam&) = delete;

    int Threads() const { return Threads_; }
    // Job(Band, Bands) for every band, back when all have finished.
    void Run(const std::function<void(int, int)>& Job);

private:
    void Work(int Band);

    int Threads_;
    const std::function<void(int, int)>* Job_ = nullptr;
    bool Stop_ = false;
    std::barrier<> Start_;
    std::barrier<> Done_;
    std::vector<std::thread> Workers_;
};

// The bytes of Width x Height grids (and of a 3-byte-a-cell picture) that the floors move.
struct TFloorBuffers {
    // Src holds no byte Absent.
    static constexpr int Absent = 255;
    TFloorBuffers(int Width, int Height);
    std::vector<std::uint8_t> Src, Dst, Rgb;
};

// Every byte of Src read once: the least a generation reads. Returns the bytes read.
std::uint64_t FloorRead(const TFloorBuffers& B, TTeam& Team);
// Src copied into Dst: the least a generation moves without a picture.
void FloorCopy(TFloorBuffers& B, TTeam& Team);
// The copy and a picture of three bytes a cell written: the least a painted generation moves.
void FloorCopyPaint(TFloorBuffers& B, TTeam& Team);

} // namespace points
