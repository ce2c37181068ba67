// SPDX-License-Identifier: MIT
// Direct counting in 64-cell blocks with AVX-512BW (see kernel_direct.cpp for the method).
#include "family/kernel_direct.h"

#if CPU_DISPATCH_X86
namespace family::detail::direct {

namespace {

// ------------------------------------------------------------------ AVX-512BW, 64 cells a step
// For the fixed neighbourhoods of at most 16 states on rows of at least 64 cells: each offset
// compares into a mask that adds one to the count where it is set.
struct Decide512 {
    __m512i Next;
    __m512i Target;
    Decide Narrow; // for a 32-cell block at the end of a row
};

// Count + One where Where is set, in place: written as the intrinsic, GCC 12 merges into a copy
// of the count and moves it back, which adds instructions to every block.
AVX512_BLOCK inline void AddWhere(__m512i& Count, __mmask64 Where, __m512i One)
{
    __asm__("vpaddb %2, %0, %0%{%1%}" : "+v"(Count) : "Yk"(Where), "v"(One));
}

// Halves: counted as two 32-cell halves by AVX2's compares and adds, for processors that run a
// 512-bit operation as two 256-bit ones, where a compare into a mask and a masked add cost more
// than the halves' compares and adds; painting and the census still take the whole block.
template <int R, bool Moore, bool Exact, bool Halves>
AVX512_BLOCK inline __m512i Block512(const std::uint8_t* const* At, const Decide512& D, __mmask64& Advance)
{
    if constexpr (Halves) {
        __m256i AdvanceLow, AdvanceHigh;
        const __m512i Low = _mm512_castsi256_si512(BlockFixed<R, Moore>(At, D.Narrow, true, AdvanceLow));
        const __m256i High = BlockFixed<R, Moore>(At, D.Narrow, true, AdvanceHigh, 32);
        Advance = static_cast<__mmask64>(static_cast<std::uint32_t>(_mm256_movemask_epi8(AdvanceLow))) |
                  static_cast<__mmask64>(static_cast<std::uint32_t>(_mm256_movemask_epi8(AdvanceHigh))) << 32;
        // (The merging form: GCC 12's plain insert warns about its own undefined input.)
        return _mm512_mask_inserti64x4(Low, 0xFF, Low, High, 1);
    }
    const __m512i S = _mm512_loadu_si512(At[R]);
    const __m512i N = _mm512_shuffle_epi8(D.Next, S);
    const __m512i One = _mm512_set1_epi8(1);
    // Two counts, so that the masked adds form two chains rather than one.
    __m512i Count[2] = {_mm512_setzero_si512(), _mm512_setzero_si512()};
    int Seen = 0;
#pragma GCC unroll 5
    for (int I = 0; I <= 2 * R; ++I)
#pragma GCC unroll 5
        for (int Dc = -R; Dc <= R; ++Dc) {
            const int Dr = I - R;
            const bool Inside = Moore ? true : (Dr < 0 ? -Dr : Dr) + (Dc < 0 ? -Dc : Dc) <= R;
            if ((Dr != 0 || Dc != 0) && Inside) {
                AddWhere(Count[Seen++ % 2], _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(At[I] + Dc), N), One);
            }
        }
    const __m512i Total = _mm512_add_epi8(Count[0], Count[1]);
    Advance = Exact ? _mm512_cmpeq_epi8_mask(Total, D.Target) : _mm512_cmpge_epu8_mask(Total, D.Target);
    return _mm512_mask_blend_epi8(Advance, S, N);
}

// (GCC 12's broadcasts and reductions of 512-bit vectors warn about their own undefined inputs.)
AVX512 inline __m512i InEveryLane(__m128i Lane)
{
    alignas(64) __m128i Lanes[4] = {Lane, Lane, Lane, Lane};
    return _mm512_load_si512(Lanes);
}

AVX512 inline std::uint64_t Total512(__m512i V)
{
    alignas(64) std::uint64_t Parts[8];
    _mm512_store_si512(Parts, V);
    std::uint64_t Sum = 0;
    for (const std::uint64_t Part : Parts) Sum += Part;
    return Sum;
}

// InlineCensus for 64-cell blocks: the advance masks' set bits are the changed cells.
template <int Pairs>
struct InlineCensus512 {
    __m512i Table[std::max(Pairs, 1)];
    __m512i Packed[std::max(Pairs, 1)];
    __m512i Low[std::max(Pairs, 1)];
    __m512i Whole[std::max(Pairs, 1)];
    std::uint64_t Changed = 0; // counted from the advance masks on the scalar ports, which the
                               // 64-cell blocks leave idle (a masked add costs a vector port)
    int Blocks = 0;

    AVX512 explicit InlineCensus512(int States)
    {
        for (int P = 0; P < Pairs; ++P) {
            Table[P] = InEveryLane(PairTable(States, P));
            Packed[P] = Low[P] = Whole[P] = _mm512_setzero_si512();
        }
    }

    AVX512_BLOCK inline void Add(__m512i Index, __mmask64 Advance)
    {
#pragma GCC unroll 8
        for (int P = 0; P < Pairs; ++P) Packed[P] = _mm512_add_epi8(Packed[P], _mm512_shuffle_epi8(Table[P], Index));
        Changed += static_cast<std::uint64_t>(__builtin_popcountll(Advance));
        if (++Blocks == 15) Flush();
    }

    AVX512 inline void Flush()
    {
        const __m512i Zero = _mm512_setzero_si512();
        for (int P = 0; P < Pairs; ++P) {
            Low[P] = _mm512_add_epi64(Low[P], _mm512_sad_epu8(_mm512_and_si512(Packed[P], _mm512_set1_epi8(0x0F)), Zero));
            Whole[P] = _mm512_add_epi64(Whole[P], _mm512_sad_epu8(Packed[P], Zero));
            Packed[P] = Zero;
        }
        Blocks = 0;
    }

    AVX512 void Finish(const Band& B, std::uint64_t Cells)
    {
        Flush();
        std::uint64_t Lows[std::max(Pairs, 1)], Wholes[std::max(Pairs, 1)];
        for (int P = 0; P < Pairs; ++P) {
            Lows[P] = Total512(Low[P]);
            Wholes[P] = Total512(Whole[P]);
        }
        AddPairs(B, Cells, Pairs, Lows, Wholes, Changed);
    }
};

// Every way of painting 64 cells, chosen by the palette and the processor (byte permutes).
struct AnyPainter512 {
    Painter512<PaintKind::Joint, false> Joint;
    Painter512<PaintKind::Planes, false> Planes;
    Painter512<PaintKind::Joint, true> JointPermuted;
    Painter512<PaintKind::Planes, true> PlanesPermuted;
    bool IsJoint;
    bool Permuted;

    AVX512 AnyPainter512(const PaintTables& T, bool Permute)
        : Joint(T), Planes(T), JointPermuted(T), PlanesPermuted(T), IsJoint(T.Joint), Permuted(Permute)
    {
    }

    AVX512_BLOCK inline void Paint64(std::uint8_t* Out, __m512i S) const
    {
        if (Permuted) {
            if (IsJoint)
                JointPermuted.Paint64(Out, S);
            else
                PlanesPermuted.Paint64(Out, S);
        } else if (IsJoint) {
            Joint.Paint64(Out, S);
        } else {
            Planes.Paint64(Out, S);
        }
    }
};

// As DirectRowsFixed: the neighbourhood, the kind of count, the census counters and the way of
// counting a block are template arguments; painting is a branch on values fixed for the band.
template <int R, bool Moore, bool Exact, int Pairs, bool Halves>
AVX512 void DirectRows512(const Band& B, const Decide512& Given)
{
    const Decide512 D = Given; // in registers (see DirectRowsFixed)
    const KernelRule& K = *B.Rule;
    const int W = K.Width;
    const AnyPainter512 Paint(*B.Paint, B.PaintPermuted);
    const Painter<PaintKind::Joint> NarrowJoint(*B.Paint);
    const Painter<PaintKind::Planes> NarrowPlanes(*B.Paint);
    InlineCensus512<Pairs> Census(K.States);
    // A row ends with a 32-cell block when the cells after its whole 64-cell blocks fit one,
    // else with a 64-cell block; either overlaps the block before, whose cells its first lanes
    // repeat and the census has counted.
    const int Tail = W % 64;
    const bool NarrowTail = Tail != 0 && Tail <= 32;
    const int Repeated = Tail == 0 ? 0 : (NarrowTail ? 32 : 64) - Tail;
    const __mmask64 CountedMask = Repeated == 0 ? 0 : ~std::uint64_t{0} >> (64 - Repeated);
    const __m512i Counted = _mm512_movm_epi8(CountedMask);
    const __m256i Lane = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                          27, 28, 29, 30, 31);
    const __m256i CountedNarrow = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(NarrowTail ? Repeated : 0)), Lane);
    const __m512i PastRow = _mm512_movm_epi8(~std::uint64_t{0} << 32); // the upper half of a 32-cell block's index
    for (int Row = B.Row0; Row < B.Row1; ++Row) {
        const std::uint8_t* Rows[2 * R + 1];
        for (int I = 0; I <= 2 * R; ++I) Rows[I] = SourceRow(B, Row - R + I);
        // Null in an engine's run, which keeps only the padded grids.
        std::uint8_t* const Out = B.Dst != nullptr ? NewCells(B, Row) : nullptr;
        std::uint8_t* const Padded = B.PaddedDst + static_cast<std::ptrdiff_t>(Row) * static_cast<std::ptrdiff_t>(B.PaddedStride);
        std::uint8_t* const Rgb = B.Rgb != nullptr ? B.Rgb + 3 * static_cast<std::size_t>(Row) * static_cast<std::size_t>(W) : nullptr;
        const std::uint8_t* At[2 * R + 1];
        for (int I = 0; I <= 2 * R; ++I) At[I] = Rows[I];
        const auto Block = [&](int X, bool Overlap) AVX512_BLOCK {
            __mmask64 Advance;
            const __m512i New = Block512<R, Moore, Exact, Halves>(At, D, Advance);
            if (Out != nullptr) _mm512_storeu_si512(Out + X, New);
            _mm512_storeu_si512(Padded + X, New);
            if (Rgb != nullptr) Paint.Paint64(Rgb + 3 * X, New);
            if constexpr (Pairs > 0) {
                if (Overlap)
                    Census.Add(_mm512_or_si512(New, Counted), Advance & ~CountedMask);
                else
                    Census.Add(New, Advance);
            }
        };
        int X = 0;
        for (; X + 64 <= W; X += 64) {
            Block(X, false);
            for (const std::uint8_t*& P : At) P += 64;
        }
        if (NarrowTail) {
            X = W - 32;
            for (int I = 0; I <= 2 * R; ++I) At[I] = Rows[I] + X;
            __m256i Advance;
            const __m256i New = BlockFixed<R, Moore>(At, D.Narrow, true, Advance);
            if (Out != nullptr) _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + X), New);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(Padded + X), New);
            if (Rgb != nullptr) {
                if (B.Paint->Joint)
                    NarrowJoint.Paint32(Rgb + 3 * X, New);
                else
                    NarrowPlanes.Paint32(Rgb + 3 * X, New);
            }
            if constexpr (Pairs > 0) {
                // The upper half of the index is past the row: all set, it counts nothing.
                const auto Changed = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(CountedNarrow, Advance)));
                // (The merging form: GCC 12's plain insert warns about its own undefined input.)
                Census.Add(_mm512_mask_inserti64x4(PastRow, 0xFF, PastRow, _mm256_or_si256(New, CountedNarrow), 0), Changed);
            }
        } else if (Tail != 0) {
            for (int I = 0; I <= 2 * R; ++I) At[I] = Rows[I] + W - 64;
            Block(W - 64, true);
        }
        PadSidesFixed<R>(Padded, W);
    }
    if constexpr (Pairs > 0) Census.Finish(B, static_cast<std::uint64_t>(B.Row1 - B.Row0) * static_cast<std::uint64_t>(W));
}

template <int R, bool Moore, bool Exact, bool Halves>
AVX512 void DirectRows512(const Band& B, const Decide512& D)
{
    switch (PairsFor(B)) {
    case 0:
        DirectRows512<R, Moore, Exact, 0, Halves>(B, D);
        break;
    case 1:
        DirectRows512<R, Moore, Exact, 1, Halves>(B, D);
        break;
    case 2:
        DirectRows512<R, Moore, Exact, 2, Halves>(B, D);
        break;
    case 4:
        DirectRows512<R, Moore, Exact, 4, Halves>(B, D);
        break;
    default:
        DirectRows512<R, Moore, Exact, 8, Halves>(B, D);
        break;
    }
}

template <int R, bool Moore>
AVX512 void DirectRows512(const Band& B, const Decide512& D)
{
    // Halves count by AVX2's blocks, which take either kind of count (see BlockFixed).
    if (B.CountHalves)
        DirectRows512<R, Moore, false, true>(B, D);
    else if (B.Rule->Exact)
        DirectRows512<R, Moore, true, false>(B, D);
    else
        DirectRows512<R, Moore, false, false>(B, D);
}

} // namespace

AVX512 void DirectRowsAvx512(const Band& B)
{
    const KernelRule& K = *B.Rule;
    Decide512 D{};
    alignas(16) std::uint8_t Next[16] = {};
    for (int S = 0; S < K.States; ++S) Next[S] = static_cast<std::uint8_t>((S + 1) % K.States);
    D.Next = InEveryLane(_mm_load_si128(reinterpret_cast<const __m128i*>(Next)));
    D.Target = _mm512_set1_epi8(static_cast<char>(std::min(K.Target, 255)));
    D.Narrow = DecideFor(K);
    if (K.Moore && K.Range == 1)
        DirectRows512<1, true>(B, D);
    else if (K.Moore)
        DirectRows512<2, true>(B, D);
    else if (K.Range == 1)
        DirectRows512<1, false>(B, D);
    else
        DirectRows512<2, false>(B, D);
}

} // namespace family::detail::direct
#endif // CPU_DISPATCH_X86
