// SPDX-License-Identifier: MIT
#include "toolkit/core/graphics.h"

#include "toolkit/core/intrinsics.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

#if CPU_DISPATCH_X86
// Four pixels a shuffle: twelve bytes spread into sixteen, the fourth byte of each set to 0xFF.
// Each load reads 16 bytes, so the loop stops while that stays inside the row.
ZORVELLA_TARGET_SSSE3 int Widen24To32Ssse3(const std::uint8_t* Src, std::uint8_t* Dst, int Pixels)
{
    // An index of -1 has its high bit set, which makes the shuffle write zero there; Opaque then
    // turns that zero into 0xFF.
    const __m128i Spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i Opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int I = 0;
    // Six pixels are 18 bytes, enough for the 16-byte load, where five would be only 15. With
    // Pixels = 9 the loop runs once, returns 4 and leaves five pixels to the caller.
    for (; I + 6 <= Pixels; I += 4) {
        const __m128i In = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + 3 * I));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + 4 * I), _mm_or_si128(_mm_shuffle_epi8(In, Spread), Opaque));
    }
    return I;
}

// The same, eight pixels a step: each 128-bit lane takes twelve bytes of its own.
ZORVELLA_TARGET_AVX2 int Widen24To32Avx2(const std::uint8_t* Src, std::uint8_t* Dst, int Pixels)
{
    // The 256-bit shuffle cannot cross lanes, so both halves hold the same indices, each relative
    // to its own lane.
    const __m256i Spread =
        _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i Opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int I = 0;
    // The second load ends at byte 28 of the step, so ten pixels (30 bytes) must remain; nine
    // would be 27.
    for (; I + 10 <= Pixels; I += 8) {
        const __m128i Low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + 3 * I));
        const __m128i High = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + 3 * I + 12));
        const __m256i In = _mm256_inserti128_si256(_mm256_castsi128_si256(Low), High, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dst + 4 * I), _mm256_or_si256(_mm256_shuffle_epi8(In, Spread), Opaque));
    }
    return I;
}

// Sixteen pixels a permute, the whole row: loads and stores masked to the row's own bytes, so
// that the last pixels need no plain tail and nothing past the row is read.
ZORVELLA_TARGET_AVX512VBMI int Widen24To32Avx512(const std::uint8_t* Src, std::uint8_t* Dst, int Pixels)
{
    // This permute picks from all 64 bytes, so one table serves sixteen pixels. The 0 in each
    // fourth place is only a filler, since Opaque sets all bits of that byte.
    alignas(64) static constexpr std::uint8_t Spread[64] = {
        0,  1,  2,  0, 3,  4,  5,  0, 6,  7,  8,  0, 9,  10, 11, 0, 12, 13, 14, 0, 15, 16, 17, 0, 18, 19, 20, 0, 21, 22, 23, 0,
        24, 25, 26, 0, 27, 28, 29, 0, 30, 31, 32, 0, 33, 34, 35, 0, 36, 37, 38, 0, 39, 40, 41, 0, 42, 43, 44, 0, 45, 46, 47, 0};
    const __m512i Index = _mm512_load_si512(Spread);
    const __m512i Opaque = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    for (int I = 0; I < Pixels; I += 16) {
        const int Count = Pixels - I < 16 ? Pixels - I : 16;
        // One bit per source byte: five remaining pixels give 15 bits here and 20 in Out. A full
        // step needs just 48, so the shift stays in range.
        const __mmask64 In = (std::uint64_t{1} << (3 * Count)) - 1;
        // A full step would shift a 64-bit value by 64, which is undefined in C++, so the full
        // mask is written out.
        const __mmask64 Out = Count == 16 ? ~std::uint64_t{0} : (std::uint64_t{1} << (4 * Count)) - 1;
        const __m512i Bytes = _mm512_maskz_loadu_epi8(In, Src + 3 * I);
        _mm512_mask_storeu_epi8(Dst + 4 * I, Out, _mm512_or_si512(_mm512_permutexvar_epi8(Index, Bytes), Opaque));
    }
    return Pixels;
}
#endif

// Each kernel returns how many pixels it finished and the plain loop carries on from there. That
// is the whole row on the baseline and nothing after the AVX-512 kernel.
void Widen24To32(const std::uint8_t* Src, std::uint8_t* Dst, int Pixels)
{
    int I = 0;
#if CPU_DISPATCH_X86
    const TCpuLevel Level = CpuLevel();
    // cpuAvx512 equals cpuAvx512vbmi, so a processor with only cpuAvx512bw takes the AVX2 kernel;
    // the byte permute needs VBMI.
    if (Level >= cpuAvx512)
        I = Widen24To32Avx512(Src, Dst, Pixels);
    else if (Level >= cpuAvx2)
        I = Widen24To32Avx2(Src, Dst, Pixels);
    else if (Level >= cpuSsse3)
        I = Widen24To32Ssse3(Src, Dst, Pixels);
#endif
    for (; I < Pixels; ++I) {
        Dst[4 * I] = Src[3 * I];
        Dst[4 * I + 1] = Src[3 * I + 1];
        Dst[4 * I + 2] = Src[3 * I + 2];
        Dst[4 * I + 3] = 0xFF;
    }
}

// Pixels may span several rows when neither side has padding. Only pixel bytes are written, so
// padding in Dst keeps its value.
void ConvertRow(const std::uint8_t* Src, TPixelFormat SrcFormat, std::uint8_t* Dst, TPixelFormat DstFormat, int Pixels)
{
    if (SrcFormat == DstFormat) {
        std::memcpy(Dst, Src, static_cast<std::size_t>(Pixels) * (SrcFormat == pf24bit ? 3 : 4));
    } else if (SrcFormat == pf24bit) {
        Widen24To32(Src, Dst, Pixels);
    } else {
        for (int I = 0; I < Pixels; ++I) {
            Dst[3 * I] = Src[4 * I];
            Dst[3 * I + 1] = Src[4 * I + 1];
            Dst[3 * I + 2] = Src[4 * I + 2];
        }
    }
}

} // namespace

void TCanvas::Draw(int X, int Y, const TBitmap* Graphic)
{
    if (Graphic == nullptr) return;
    // Clips in this bitmap's coordinates. A graphic 10 wide at X = -3 on a bitmap 5 wide gives
    // Left = 0 and Right = min(7, 5) = 5, and reading starts at source column Left - X = 3.
    const int Left = std::max(X, 0);
    const int Top = std::max(Y, 0);
    const int Right = std::min(X + Graphic->Width(), FOwner.Width());
    const int Bottom = std::min(Y + Graphic->Height(), FOwner.Height());
    if (Left < Right && Top < Bottom) {
        const int SrcBytes = Graphic->BytesPerPixel();
        const int DstBytes = FOwner.BytesPerPixel();
        const int Width = Right - Left;
        // Whole rows without padding on both sides, as the frame on the picture: one run.
        if (Width == Graphic->Width() && Width == FOwner.Width() && Graphic->BytesPerLine() == Width * SrcBytes &&
            FOwner.BytesPerLine() == Width * DstBytes) {
            // At pf24bit a width of 4 makes 12-byte rows without padding and can take this path; a
            // width of 5 pads 15 bytes to 16 and goes row by row.
            ConvertRow(Graphic->ScanLine(Top - Y), Graphic->PixelFormat(), FOwner.ScanLine(Top), FOwner.PixelFormat(),
                       Width * (Bottom - Top));
            FOwner.Changed();
            return;
        }
        for (int Row = Top; Row < Bottom; ++Row) {
            ConvertRow(Graphic->ScanLine(Row - Y) + (Left - X) * SrcBytes, Graphic->PixelFormat(), FOwner.ScanLine(Row) + Left * DstBytes,
                       FOwner.PixelFormat(), Right - Left);
        }
    }
    // Also reached when clipping leaves nothing to copy, so OnChange fires for each call with a
    // non-null Graphic.
    FOwner.Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat Value)
{
    if (Value == FPixelFormat) return;
    std::vector<std::uint8_t> Old = std::move(FPixels);
    const TPixelFormat OldFormat = FPixelFormat;
    // Must be taken before FPixelFormat changes, because BytesPerLine follows the current format:
    // a width of 5 has 16-byte rows as pf24bit and 20-byte rows as pfDevice.
    const int OldLine = BytesPerLine();
    FPixelFormat = Value;
    FPixels.assign(static_cast<std::size_t>(BytesPerLine()) * FHeight, 0xFF);
    for (int Row = 0; Row < FHeight; ++Row) {
        ConvertRow(Old.data() + static_cast<std::size_t>(Row) * OldLine, OldFormat, ScanLine(Row), FPixelFormat, FWidth);
    }
    Changed();
}

void TBitmap::Resize(int NewWidth, int NewHeight)
{
    // Checked before anything is altered, so a refused size leaves the bitmap as it was.
    if (NewWidth < 0 || NewHeight < 0) throw EInvalidGraphicOperation("Invalid bitmap size");
    if (NewWidth == FWidth && NewHeight == FHeight) return;
    std::vector<std::uint8_t> Old = std::move(FPixels);
    // Read while FWidth still holds the old value; the copy below steps through Old with it.
    const int OldLine = BytesPerLine();
    const int OldWidth = FWidth;
    const int OldHeight = FHeight;
    FWidth = NewWidth;
    FHeight = NewHeight;
    // Bytes of 0xFF are white in both formats and also fill the fourth byte of pfDevice.
    FPixels.assign(static_cast<std::size_t>(BytesPerLine()) * FHeight, 0xFF);
    // Leaves out the old padding, which would otherwise land in new pixels: going from 5 to 8 wide
    // at pf24bit copies 15 bytes of each 16-byte row.
    const int KeepBytes = std::min(OldWidth, FWidth) * BytesPerPixel();
    for (int Row = 0; Row < std::min(OldHeight, FHeight); ++Row) {
        std::memcpy(ScanLine(Row), Old.data() + static_cast<std::size_t>(Row) * OldLine, static_cast<std::size_t>(KeepBytes));
    }
    Changed();
}

std::uint8_t* TBitmap::ScanLine(int Row)
{
    // as_const selects the const overload, so the range check exists once; casting back is valid
    // because this object is not const.
    return const_cast<std::uint8_t*>(std::as_const(*this).ScanLine(Row));
}

const std::uint8_t* TBitmap::ScanLine(int Row) const
{
    if (Row < 0 || Row >= FHeight) throw EInvalidGraphicOperation("Scan line index out of range");
    // The pointer lasts until a change of size or format replaces FPixels.
    return FPixels.data() + static_cast<std::size_t>(Row) * BytesPerLine();
}

TBitmap* TPicture::Bitmap()
{
    if (!FBitmap) {
        FBitmap = std::make_unique<TBitmap>();
        // Passes the picture, not the bitmap, as Sender. OnChange is looked up at each call, so it
        // may be assigned after the bitmap is made. The captured pointer stays valid because the
        // picture owns the bitmap and cannot be copied.
        FBitmap->OnChange = [this](TObject*) {
            if (OnChange) OnChange(this);
        };
    }
    return FBitmap.get();
}
