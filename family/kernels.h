// SPDX-License-Identifier: MIT
#pragma once
// The engine's inner loops, shared by its translation units and not part of its interface. A
// band is a run of rows that one thread computes on its own scratch memory; everything a kernel
// needs has been checked before it is entered, so nothing in here throws.

#include "family/rule.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace family::detail {

// The rule as the kernels use it, for one grid size.
struct KernelRule {
    int Range;
    int States;
    int Width;
    int Height;
    bool Moore;
    bool Exact;
    // Greenberg-Hastings: a cell of any state but 0 advances whatever its count. A cell in state 0
    // counts state 1, its successor in either model, so the counting is the cyclic rule's and
    // only the final choice of each cell differs.
    bool Gh;
    int Neighbours;
    int Target; // exact: 0..Neighbours; at least: 1..Neighbours (other thresholds never reach a kernel)
    std::vector<Offset> Offsets;
    // Direct counting's padded rows: column 0 on a 64-byte boundary, so that 64-cell blocks on
    // processors with whole 512-bit units never split a cache line; otherwise 32 bytes past
    // one, which spreads the loads of 32-cell blocks (and of 64-cell blocks counted in halves)
    // over the cache lines' halves at widths where the aligned placement puts many of them on
    // one. 32-cell blocks stay aligned to 32 bytes either way.
    bool WideAligned = true;
};

// The palette laid out for vector painting (states below 16): Joint when 3 x States <= 16, one
// table of red, green, blue a state after another, else one table a channel.
struct PaintTables {
    bool Vector; // States <= 16
    bool Joint;
    std::uint8_t Table[3][16];
    std::uint8_t Spread[3][32];  // cell of byte k within its 16-cell half
    std::uint8_t Channel[3][32]; // channel of byte k
    std::uint8_t Offset[3][32];  // Joint: States x channel of byte k
    // The same for 64-cell blocks, made once rather than for every band: store p's byte k shows
    // cell (64 p + k) / 3, which lies in 16-cell group (4 p + k / 16) / 3; Spread64 is its
    // place within the group, Offset64 the Joint table's offset of the byte's channel, the masks
    // the bytes of green and of blue, and Table64 the tables in every 16-byte lane.
    alignas(64) std::uint8_t Table64[3][64];
    alignas(64) std::uint8_t Spread64[3][64];
    alignas(64) std::uint8_t Gather64[3][64]; // (64 p + k) / 3 itself, for a byte permute
    alignas(64) std::uint8_t Offset64[3][64];
    std::uint64_t IsGreen64[3];
    std::uint64_t IsBlue64[3];
};

// Palette: red, green, blue of each state.
PaintTables MakePaintTables(const std::uint8_t* Palette, int States);

// A band's census counters between rows, for states below 16 (see FinishRow): byte counters of
// pairs of states, a nibble each, and of cells unchanged; what they held when last emptied,
// added up in 64-bit lanes (each pair's low nibbles and whole bytes); and the cells counted.
struct CensusLanes {
    alignas(32) std::uint8_t Pairs[8][32];
    alignas(32) std::uint8_t Same[32];
    alignas(32) std::uint64_t Low[8][4];
    alignas(32) std::uint64_t Whole[8][4];
    alignas(32) std::uint64_t SameSum[4];
    int Blocks;              // counted since the byte counters were last emptied
    std::uint64_t Cells;     // counted in vectors
    std::uint64_t Unchanged; // counted one by one (rows narrower than a vector)
    bool Used;               // anything counted here (kernels that count inline do not)
};

struct Band {
    const KernelRule* Rule;
    // Width x Height, row by row. Null for direct counting in an engine's run, which keeps the
    // grid only as its padded copies (see OldCells and NewCells).
    const std::uint8_t* Src;
    std::uint8_t* Dst;
    int Row0;              // first row of the band
    int Row1;              // one past its last
    std::uint8_t* Scratch; // the kernel's ScratchBytes, 64-byte aligned, zeroed once when allocated
    // Outputs, each optional: the whole frame (3 bytes a cell), the band's census.
    std::uint8_t* Rgb;
    const std::uint8_t* Palette; // red, green, blue of each state
    const PaintTables* Paint;
    // Painting in 64-cell blocks (AVX-512BW), spread by byte permutes (and VBMI): after each
    // row (FinishRow) and in the direct kernels' own.
    bool PaintWide;
    bool PaintPermuted;
    // Direct counting's 64-cell blocks counted as two 32-cell halves (see the engine's
    // CountsInHalves).
    bool CountHalves;
    std::uint64_t* StateCounts; // States entries, added to
    std::uint64_t* Changed;     // added to
    CensusLanes* Lanes;         // zeroed, with StateCounts
    // Direct counting: the source and destination as padded grids, at their cell (0, 0).
    const std::uint8_t* PaddedSrc;
    std::uint8_t* PaddedDst;
    std::size_t PaddedStride;
};

// Row Row of the source and of the new generation, Width cells: from the plain grids, or from
// the padded ones where there are no others.
inline const std::uint8_t* OldCells(const Band& B, int Row)
{
    if (B.Src != nullptr) return B.Src + static_cast<std::size_t>(Row) * static_cast<std::size_t>(B.Rule->Width);
    return B.PaddedSrc + static_cast<std::ptrdiff_t>(Row) * static_cast<std::ptrdiff_t>(B.PaddedStride);
}

inline std::uint8_t* NewCells(const Band& B, int Row)
{
    if (B.Dst != nullptr) return B.Dst + static_cast<std::size_t>(Row) * static_cast<std::size_t>(B.Rule->Width);
    return B.PaddedDst + static_cast<std::ptrdiff_t>(Row) * static_cast<std::ptrdiff_t>(B.PaddedStride);
}

// A grid with the rule's range R of rows of its own wrap above and below and at least R columns
// of it on each side, and room for a whole 64-cell block in a narrower row: cell (r, c) at
// Origin + r x Stride + c, for r in -R .. Height + R - 1 and c likewise. Column 0 of every row is
// 64-byte aligned, so that whole-block stores never split a cache line.
std::size_t PaddedStrideFor(const KernelRule& K);
std::size_t PaddedBytesFor(const KernelRule& K); // the storage, with room to align it

// Cell (0, 0) of the padded grid in Storage (PaddedBytesFor bytes).
std::uint8_t* PaddedOrigin(const KernelRule& K, std::uint8_t* Storage);

// Fills a padded grid from Src, all of it.
void PadGrid(const KernelRule& K, const std::uint8_t* Src, std::uint8_t* Origin);

// Fills the side columns of one padded row from the row itself (Row points at its cell 0).
void PadSides(const KernelRule& K, std::uint8_t* Row, int Pad);

// Fills the top and bottom rows of a padded grid whose own rows are complete.
void PadTopAndBottom(const KernelRule& K, std::uint8_t* Origin);

inline std::size_t RoundUp(std::size_t Value, std::size_t To)
{
    return (Value + To - 1) / To * To;
}

inline int WrapIndex(int Value, int Size)
{
    const int Rest = Value % Size;
    return Rest < 0 ? Rest + Size : Rest;
}

// Source row Row (wrapped) with Pad cells of its own wrap on each side: Out[x] is the cell in
// column x - Pad, wrapped, for x in 0 .. Width + 2 Pad - 1, even when Pad exceeds Width.
void PadRow(const KernelRule& K, const std::uint8_t* Src, int Row, int Pad, std::uint8_t* Out);

std::size_t DirectScratchBytes(const KernelRule& K);
// Avx512: 64-cell blocks where the rule and the row allow them (the processor has AVX-512BW).
void DirectBand(const Band& B, bool Avx2, bool Avx512 = false);

std::size_t SummedScratchBytes(const KernelRule& K);
// Vbmi: 64-cell blocks (Moore squares' columns, von Neumann diamonds and edges) and Moore
// windows by byte permutes (the processor has AVX-512 BW and VBMI).
void SummedBand(const Band& B, bool Avx2, bool Vbmi = false);

// Histograms of every state at once, for rules of at most 16 states.
std::size_t HistogramScratchBytes(const KernelRule& K);
void HistogramBand(const Band& B, bool Avx2);

// A rule no count can satisfy or every count satisfies: each cell keeps its state (under
// Greenberg-Hastings, each cell in state 0; the others advance), or each advances.
void UniformBand(const Band& B, bool Advance);

// After row Row holds its new states (NewCells): paints it (unless Painted) and counts it into the
// band's census (unless Counted).
void FinishRow(const Band& B, int Row, bool Avx2, bool Painted = false, bool Counted = false);

// After the band's last row: adds up what the census counters still hold.
void FinishCensus(const Band& B);

} // namespace family::detail
