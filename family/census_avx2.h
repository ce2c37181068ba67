// SPDX-License-Identifier: MIT
#pragma once
// Counting the census with AVX2 in the kernels' inner loops: two states share a byte counter,
// one in each nibble, through a shuffle that gives 1 for the first, 16 for the second and 0
// for any other state (and for an index with its high bit set, a cell already counted). The
// last state is what the others leave. Empty where the dispatch compiles no x86 code.

#include "toolkit/core/cpu_dispatch.h"

#if CPU_DISPATCH_X86
#include <immintrin.h>

namespace family::detail {

// The shuffle table of pair P: 1 for state 2P, 16 for state 2P + 1, none for the last state.
ZORVELLA_TARGET_AVX2 inline __m128i PairTable(int States, int P)
{
    const __m128i State = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i Counted = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(States - 1)), State);
    const __m128i First = _mm_and_si128(_mm_cmpeq_epi8(State, _mm_set1_epi8(static_cast<char>(2 * P))), _mm_set1_epi8(1));
    const __m128i Second = _mm_and_si128(_mm_cmpeq_epi8(State, _mm_set1_epi8(static_cast<char>(2 * P + 1))), _mm_set1_epi8(16));
    return _mm_and_si128(Counted, _mm_or_si128(First, Second));
}

} // namespace family::detail
#endif // CPU_DISPATCH_X86
