// SPDX-License-Identifier: MIT
#pragma once
// The scans of byte rows that the GIF coder and writer make for every frame: how far a run of one
// byte goes, where two rows first and last differ, and a copy. On x86-64 they take 16 bytes at a
// step with SSE2, which every x86-64 has; elsewhere 8 bytes at a step as plain words. Both give
// the same results, so the files are the same on every processor.

#include "toolkit/core/intrinsics.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

// Eight bytes at a step, for any processor.
struct TPlainByteScan {
    static std::uint64_t Word(const std::uint8_t* Bytes)
    {
        std::uint64_t W;
        std::memcpy(&W, Bytes, sizeof W);
        return W;
    }
    static std::uint64_t Spread(std::uint8_t Byte) { return std::uint64_t{0x0101010101010101} * Byte; }

    // Whether Bytes[0] to Bytes[15] are all Bytes[0].
    static bool SameSixteen(const std::uint8_t* Bytes)
    {
        const std::uint64_t Same = Spread(Bytes[0]);
        return Word(Bytes) == Same && Word(Bytes + 8) == Same;
    }

    // How many of the Count bytes (at least 1) from Bytes[0] on are Bytes[0].
    static std::size_t RunLength(const std::uint8_t* Bytes, std::size_t Count)
    {
        const std::uint64_t Same = Spread(Bytes[0]);
        std::size_t Length = 1;
        while (Length + 8 <= Count && Word(Bytes + Length) == Same) Length += 8;
        while (Length < Count && Bytes[Length] == Bytes[0]) ++Length;
        return Length;
    }

    // The first column from Begin on where two rows differ, or End.
    static int FirstDifference(const std::uint8_t* A, const std::uint8_t* B, int Begin, int End)
    {
        int C = Begin;
        while (C + 8 <= End && Word(A + C) == Word(B + C)) C += 8;
        while (C < End && A[C] == B[C]) ++C;
        return C;
    }

    // One past the last column before End, down to Begin, where two rows differ, or Begin.
    static int LastDifference(const std::uint8_t* A, const std::uint8_t* B, int Begin, int End)
    {
        int C = End;
        while (C - 8 >= Begin && Word(A + C - 8) == Word(B + C - 8)) C -= 8;
        while (C > Begin && A[C - 1] == B[C - 1]) --C;
        return C;
    }

    static void Copy(std::span<const std::uint8_t> From, std::vector<std::uint8_t>& To) { To.assign(From.begin(), From.end()); }
};

#if CPU_DISPATCH_X86
// Sixteen bytes at a step with SSE2.
struct TSse2ByteScan {
    static __m128i Load(const std::uint8_t* Bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes)); }
    // A bit a byte, set where the two are equal.
    static unsigned EqualMask(__m128i X, __m128i Y) { return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(X, Y))); }

    static bool SameSixteen(const std::uint8_t* Bytes)
    {
        return EqualMask(Load(Bytes), _mm_set1_epi8(static_cast<char>(Bytes[0]))) == 0xFFFFu;
    }

    static std::size_t RunLength(const std::uint8_t* Bytes, std::size_t Count)
    {
        const __m128i Same = _mm_set1_epi8(static_cast<char>(Bytes[0]));
        std::size_t Length = 1;
        for (; Length + 16 <= Count; Length += 16) {
            const unsigned Equal = EqualMask(Load(Bytes + Length), Same);
            if (Equal != 0xFFFFu) return Length + static_cast<std::size_t>(__builtin_ctz(~Equal));
        }
        while (Length < Count && Bytes[Length] == Bytes[0]) ++Length;
        return Length;
    }

    static int FirstDifference(const std::uint8_t* A, const std::uint8_t* B, int Begin, int End)
    {
        int C = Begin;
        for (; C + 16 <= End; C += 16) {
            const unsigned Equal = EqualMask(Load(A + C), Load(B + C));
            if (Equal != 0xFFFFu) return C + __builtin_ctz(~Equal);
        }
        while (C < End && A[C] == B[C]) ++C;
        return C;
    }

    static int LastDifference(const std::uint8_t* A, const std::uint8_t* B, int Begin, int End)
    {
        int C = End;
        for (; C - 16 >= Begin; C -= 16) {
            const unsigned Equal = EqualMask(Load(A + C - 16), Load(B + C - 16));
            if (Equal != 0xFFFFu) return C - __builtin_clz(~Equal << 16);
        }
        while (C > Begin && A[C - 1] == B[C - 1]) --C;
        return C;
    }

    // In the background the frames before were read on other cores, which still hold their
    // lines: stores that bypass the caches do not wait for each line to be fetched and taken from
    // them.
    static void Copy(std::span<const std::uint8_t> From, std::vector<std::uint8_t>& To)
    {
        To.resize(From.size());
        std::size_t I = 0;
        std::uint8_t* Out = To.data();
        for (; I < From.size() && reinterpret_cast<std::uintptr_t>(Out + I) % 16 != 0; ++I) Out[I] = From[I];
        for (; I + 16 <= From.size(); I += 16) _mm_stream_si128(reinterpret_cast<__m128i*>(Out + I), Load(From.data() + I));
        for (; I < From.size(); ++I) Out[I] = From[I];
        _mm_sfence(); // in order with what follows, the hand-over to the writing thread included
    }
};
using TByteScan = TSse2ByteScan;
#else
using TByteScan = TPlainByteScan;
#endif
