// SPDX-License-Identifier: MIT
#pragma once
// Painting 32 cells into 96 bytes of red, green, blue with AVX2, or 64 into 192 with AVX-512BW,
// for the kernels' inner loops. Byte k is channel k % 3 of cell k / 3. Each store takes a vector
// whose 16-byte lanes hold its cells, spreads the states over their bytes with one shuffle and
// looks the bytes up: in one table of 3 x States entries when that fits in 16 (up to five
// states), otherwise in one table a channel, blended. Empty where the dispatch compiles no x86
// code.

#include "family/kernels.h"
#include "toolkit/core/cpu_dispatch.h"

#if CPU_DISPATCH_X86
#include <immintrin.h>

namespace family::detail {

enum class PaintKind : std::uint8_t { None, Joint, Planes };

inline PaintKind PaintKindOf(const Band& B)
{
    if (B.Rgb == nullptr) return PaintKind::None;
    return B.Paint->Joint ? PaintKind::Joint : PaintKind::Planes;
}

template <PaintKind Kind>
struct Painter {
    __m256i Table[3];   // Joint: the joint table; Planes: red, green, blue
    __m256i Spread[3];  // in-half index of the cell of byte k, for each store
    __m256i Channel[3]; // Joint: States x channel of byte k; Planes: unused
    __m256i IsGreen[3];
    __m256i IsBlue[3];

    ZORVELLA_TARGET_AVX2 explicit Painter(const PaintTables& T)
    {
        for (int P = 0; P < 3; ++P) {
            Table[P] = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(Kind == PaintKind::Joint ? T.Table[0] : T.Table[P])));
            Spread[P] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(T.Spread[P]));
            Channel[P] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(T.Offset[P]));
            const __m256i Ch = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(T.Channel[P]));
            IsGreen[P] = _mm256_cmpeq_epi8(Ch, _mm256_set1_epi8(1));
            IsBlue[P] = _mm256_cmpeq_epi8(Ch, _mm256_set1_epi8(2));
        }
    }

    template <int P>
    ZORVELLA_INLINE_AVX2 inline void Part(std::uint8_t* Out, __m256i Halves) const
    {
        const __m256i Cells = _mm256_shuffle_epi8(Halves, Spread[P]);
        __m256i Bytes;
        if constexpr (Kind == PaintKind::Joint) {
            Bytes = _mm256_shuffle_epi8(Table[0], _mm256_add_epi8(Cells, Channel[P]));
        } else {
            Bytes = _mm256_blendv_epi8(_mm256_shuffle_epi8(Table[0], Cells), _mm256_shuffle_epi8(Table[1], Cells), IsGreen[P]);
            Bytes = _mm256_blendv_epi8(Bytes, _mm256_shuffle_epi8(Table[2], Cells), IsBlue[P]);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + 32 * P), Bytes);
    }

    // 32 states (each below 16) into 96 bytes at Out.
    ZORVELLA_INLINE_AVX2 inline void Paint32(std::uint8_t* Out, __m256i S) const
    {
        if constexpr (Kind != PaintKind::None) {
            Part<0>(Out, _mm256_permute4x64_epi64(S, 0x44));
            Part<1>(Out, S);
            Part<2>(Out, _mm256_permute4x64_epi64(S, 0xEE));
        }
    }
};

// 64 cells into 192 bytes: each 64-byte store is four 16-byte lanes, and lane m of the 12 shows
// cells 16m / 3 to (16m + 15) / 3, all in the 16-cell group m / 3, which one lane shuffle puts
// under it; with VBMI (Permute) one byte permute across the block spreads the cells instead.
template <PaintKind Kind, bool Permute = false>
struct Painter512 {
    __m512i Table[3];  // as in Painter, in every lane
    __m512i Spread[3]; // Permute: the cell of each byte within the block
    __m512i Channel[3];
    __mmask64 IsGreen[3] = {};
    __mmask64 IsBlue[3] = {};

    ZORVELLA_TARGET_AVX512BW explicit Painter512(const PaintTables& T)
    {
        for (int P = 0; P < 3; ++P) {
            Table[P] = _mm512_load_si512(T.Table64[P]);
            Spread[P] = _mm512_load_si512(Permute ? T.Gather64[P] : T.Spread64[P]);
            Channel[P] = _mm512_load_si512(T.Offset64[P]);
            IsGreen[P] = T.IsGreen64[P];
            IsBlue[P] = T.IsBlue64[P];
        }
    }

    template <int P>
    ZORVELLA_INLINE_AVX512BW inline void Part(std::uint8_t* Out, __m512i S) const
    {
        __m512i Cells;
        if constexpr (Permute) {
            // One byte permute instead of the lane shuffle and the shuffle within lanes; written
            // out, as the kernels are not compiled for VBMI (only run with it).
            __asm__("vpermb %2, %1, %0" : "=v"(Cells) : "v"(Spread[P]), "v"(S));
        } else {
            // Lane L of store P takes group (4P + L) / 3 (the zero-masking form, as GCC 12's
            // unmasked one warns about its own undefined input).
            constexpr int Lanes = P == 0 ? 0x40 : P == 1 ? 0xA5 : 0xFE;
            Cells = _mm512_shuffle_epi8(_mm512_maskz_shuffle_i64x2(0xFF, S, S, Lanes), Spread[P]);
        }
        __m512i Bytes;
        if constexpr (Kind == PaintKind::Joint) {
            Bytes = _mm512_shuffle_epi8(Table[0], _mm512_add_epi8(Cells, Channel[P]));
        } else {
            Bytes = _mm512_shuffle_epi8(Table[0], Cells);
            Bytes = _mm512_mask_shuffle_epi8(Bytes, IsGreen[P], Table[1], Cells);
            Bytes = _mm512_mask_shuffle_epi8(Bytes, IsBlue[P], Table[2], Cells);
        }
        _mm512_storeu_si512(Out + 64 * P, Bytes);
    }

    // 64 states (each below 16) into 192 bytes at Out.
    ZORVELLA_INLINE_AVX512BW inline void Paint64(std::uint8_t* Out, __m512i S) const
    {
        if constexpr (Kind != PaintKind::None) {
            Part<0>(Out, S);
            Part<1>(Out, S);
            Part<2>(Out, S);
        }
    }
};

} // namespace family::detail
#endif // CPU_DISPATCH_X86
