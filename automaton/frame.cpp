// SPDX-License-Identifier: MIT
#include "automaton/frame.h"

#include "automaton/grids.h"

#include "toolkit/core/intrinsics.h"

#include <string>

// Makes and checks the bitmap a generation is painted into, and turns rows of states into blue,
// green, red bytes. PaintRow picks the path by processor: the vector one paints sixteen cells at a
// time and leaves the rest to the plain loop, which otherwise paints the whole row. The painters
// test neither the states nor the row's length, so both must be checked beforehand.
std::unique_ptr<TBitmap> MakeFrame()
{
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetPixelFormat(pf24bit);
    Bitmap->SetWidth(GridSize);
    Bitmap->SetHeight(GridSize);
    return Bitmap;
}

void CheckFrame(const TBitmap& Frame)
{
    if (Frame.Width() != GridSize || Frame.Height() != GridSize || Frame.PixelFormat() != pf24bit)
        throw Exception("The frame must be 200 x 200 pixels at 24 bits per pixel, not " + std::to_string(Frame.Width()) + " x " +
                        std::to_string(Frame.Height()) + " at " + std::to_string(8 * Frame.BytesPerPixel()));
}

namespace {

// Starts at cell From so that it can also finish a row whose first cells are already painted.
void PaintRowPlain(const std::uint8_t* States, std::uint8_t* Row, int From)
{
    for (int C = From; C < GridSize; ++C) {
        const std::uint8_t S = States[C];
        Row[3 * C] = BlueOf[S];
        Row[3 * C + 1] = GreenOf[S];
        Row[3 * C + 2] = RedOf[S];
    }
}

#if CPU_DISPATCH_X86
// Sixteen cells make 48 bytes. Output byte j belongs to cell j / 3 and channel j % 3 (blue,
// green, red), so it is entry 5 * (j % 3) + state of one 15-entry colour table: one shuffle
// spreads each state over its three bytes, an add picks the channel, a shuffle looks it up.
TARGET_SSSE3 void PaintRowSsse3(const std::uint8_t* States, std::uint8_t* Row)
{
    // The largest index is 10 + 4 = 14, so the sixteenth entry only fills the register.
    const __m128i Colours = _mm_setr_epi8(static_cast<char>(BlueOf[0]), static_cast<char>(BlueOf[1]), static_cast<char>(BlueOf[2]),
                                          static_cast<char>(BlueOf[3]), static_cast<char>(BlueOf[4]), static_cast<char>(GreenOf[0]),
                                          static_cast<char>(GreenOf[1]), static_cast<char>(GreenOf[2]), static_cast<char>(GreenOf[3]),
                                          static_cast<char>(GreenOf[4]), static_cast<char>(RedOf[0]), static_cast<char>(RedOf[1]),
                                          static_cast<char>(RedOf[2]), static_cast<char>(RedOf[3]), static_cast<char>(RedOf[4]), 0);
    // Sixteen bytes are not a whole number of cells, so cells 5 and 10 straddle two stores. Byte
    // 16 is the green of cell 5: Spread1 and Channel1 both start with 5, and state 3 gives entry
    // 8, GreenOf[3] = 255.
    const __m128i Spread0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i Spread1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i Spread2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    const __m128i Channel0 = _mm_setr_epi8(0, 5, 10, 0, 5, 10, 0, 5, 10, 0, 5, 10, 0, 5, 10, 0);
    const __m128i Channel1 = _mm_setr_epi8(5, 10, 0, 5, 10, 0, 5, 10, 0, 5, 10, 0, 5, 10, 0, 5);
    const __m128i Channel2 = _mm_setr_epi8(10, 0, 5, 10, 0, 5, 10, 0, 5, 10, 0, 5, 10, 0, 5, 10);
    int C = 0;
    // Ends at C = 192, as another step would pass cell 200; the plain loop paints the last 8
    // cells, keeping writes within the row's 600 bytes.
    for (; C + 16 <= GridSize; C += 16) {
        const __m128i S = _mm_loadu_si128(reinterpret_cast<const __m128i*>(States + C));
        auto* Out = reinterpret_cast<__m128i*>(Row + 3 * C);
        _mm_storeu_si128(Out, _mm_shuffle_epi8(Colours, _mm_add_epi8(_mm_shuffle_epi8(S, Spread0), Channel0)));
        _mm_storeu_si128(Out + 1, _mm_shuffle_epi8(Colours, _mm_add_epi8(_mm_shuffle_epi8(S, Spread1), Channel1)));
        _mm_storeu_si128(Out + 2, _mm_shuffle_epi8(Colours, _mm_add_epi8(_mm_shuffle_epi8(S, Spread2), Channel2)));
    }
    PaintRowPlain(States, Row, C);
}
#endif

} // namespace

void PaintRow(const std::uint8_t* States, std::uint8_t* Row)
{
#if CPU_DISPATCH_X86
    // Tested at run time because a processor without SSSE3 cannot execute that path.
    if (CpuLevel() >= cpuSsse3) return PaintRowSsse3(States, Row);
#endif
    PaintRowPlain(States, Row, 0);
}
