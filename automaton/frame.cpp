// SPDX-License-Identifier: MIT
#include "automaton/frame.h"

#include "automaton/grids.h"

#include <cstring>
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

// Four cells at a time: the twelve bytes of every run of four states, indexed by the states as
// the digits of a number in base 5, first cell lowest, and padded to sixteen so that a run is
// one copy; the next run overwrites the padding.
constexpr int Run = 4;
constexpr int Runs = StateCount * StateCount * StateCount * StateCount;

struct TRunPixels {
    alignas(16) std::uint8_t Of[Runs][16];
};

constexpr TRunPixels MakeRunPixels()
{
    TRunPixels Pixels{};
    for (int I = 0; I < Runs; ++I)
        for (int K = 0, Digits = I; K < Run; ++K, Digits /= StateCount) {
            const int S = Digits % StateCount;
            Pixels.Of[I][3 * K] = BlueOf[S];
            Pixels.Of[I][3 * K + 1] = GreenOf[S];
            Pixels.Of[I][3 * K + 2] = RedOf[S];
        }
    return Pixels;
}

constexpr TRunPixels RunPixels = MakeRunPixels();

inline const std::uint8_t* RunAt(const std::uint8_t* States)
{
    return RunPixels.Of[States[0] + StateCount * (States[1] + StateCount * (States[2] + StateCount * States[3]))];
}

} // namespace

void PaintRow(const std::uint8_t* States, std::uint8_t* Row)
{
    static_assert(GridSize % Run == 0);
    constexpr int Last = GridSize - Run;
    for (int C = 0; C < Last; C += Run) std::memcpy(Row + 3 * C, RunAt(States + C), 16);
    std::memcpy(Row + 3 * Last, RunAt(States + Last), 3 * Run);
}
