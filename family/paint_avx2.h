// SPDX-License-Identifier: MIT
#pragma once
// Painting 32 cells into 96 bytes of red, green, blue with AVX2, for the kernels' inner loops.
// Byte k of the 96 is channel k % 3 of cell k / 3. Each 32-byte store takes a vector whose two
// halves hold its cells, spreads the states over their bytes with one shuffle and looks the
// bytes up: in one table of 3 x States entries when that fits in 16 (up to five states),
// otherwise in one table a channel, blended. Include only from files built for x86-64.

#include "family/kernels.h"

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

    __attribute__((target("avx2"))) explicit Painter(const PaintTables& T)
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
    __attribute__((target("avx2"), always_inline)) inline void Part(std::uint8_t* Out, __m256i Halves) const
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
    __attribute__((target("avx2"), always_inline)) inline void Paint32(std::uint8_t* Out, __m256i S) const
    {
        if constexpr (Kind != PaintKind::None) {
            Part<0>(Out, _mm256_permute4x64_epi64(S, 0x44));
            Part<1>(Out, S);
            Part<2>(Out, _mm256_permute4x64_epi64(S, 0xEE));
        }
    }
};

} // namespace family::detail
