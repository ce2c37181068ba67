// SPDX-License-Identifier: MIT
#pragma once
// The LZW compression of a GIF picture whose colour indices are the states, with a palette of
// 2^CodeSize entries (2 to 8 bits a pixel). giflib's own EGifPutLine spends most of a frame's
// time in a hash lookup per pixel; with an alphabet this small a direct table of successors does
// the same work in a fifth of the time, and EGifPutCode takes the result as it is. The codes, widths and
// table resets are giflib's, so that what decodes giflib's pictures decodes these.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

class TGifLzw {
public:
    // CodeSize: the palette's bits per pixel, 2 to 8, as giflib writes it.
    explicit TGifLzw(int CodeSize = 3);
    int CodeSize() const noexcept { return FCodeSize; }
    // A new picture of PixelCount pixels, the first of them First.
    void Begin(std::size_t PixelCount, std::uint8_t First);
    // The next Count pixels, row by row; each an index below 2^CodeSize.
    template <typename TIndex>
    void Put(const TIndex* Pixels, std::size_t Count)
    {
        // The string being matched stays in a register: the loop is one dependent load a pixel.
        std::uint32_t Prefix = FPrefix;
        const std::uint32_t* Table = FNext.data();
        const int Stride = FStride;
        for (std::size_t I = 0; I < Count; ++I) {
            const auto Index = static_cast<std::uint32_t>(Pixels[I]);
            const std::uint32_t Next = Table[Prefix + Index];
            if (Next != 0) {
                Prefix = Next;
            } else {
                EndString(Prefix, Index);
                Prefix = Index << Stride;
            }
        }
        FPrefix = Prefix;
    }
    // The data sub-blocks of the picture, each a length byte then up to 255 bytes, without the
    // code size in front and the empty block behind (giflib writes those).
    const std::vector<std::uint8_t>& End();

private:
    static constexpr int LastCode = 4095; // giflib resets when a code would take this one

    void Emit(int Code)
    {
        FBits |= static_cast<std::uint64_t>(Code) << FBitCount;
        FBitCount += FWidth;
        if (FBitCount >= 32) {
            const auto Low = static_cast<std::uint32_t>(FBits);
            for (int I = 0; I < 4; ++I) *FOut++ = static_cast<std::uint8_t>(Low >> (8 * I));
            FBits >>= 32;
            FBitCount -= 32;
        }
        // Wider codes once the table reaches the next power of two. The decoder makes each entry
        // one code later than the encoder, hence >= rather than >.
        if (FFree >= FWiderAt) {
            ++FWidth;
            FWiderAt = FWidth < 12 ? 2 * FWiderAt : INT_MAX;
        }
    }
    // Emits the string Prefix and enters it with Index appended, or starts a new table.
    void EndString(std::uint32_t Prefix, std::uint32_t Index);
    // A clear code and an empty table: what giflib does when the table is full.
    void Restart();
    void ClearTable();

    // [code << Stride | index]: the successor code of code's string and index, shifted as the
    // prefix is kept, or 0 for none (no code below FFirstFree is ever a successor).
    int FCodeSize;
    int FStride; // a code's successors are 2^CodeSize entries apart
    int FClearCode;
    int FEndCode;
    int FFirstFree;
    std::vector<std::uint32_t> FNext;
    std::vector<std::uint8_t> FCodes; // the packed codes
    std::vector<std::uint8_t> FBlocks;
    std::uint8_t* FOut = nullptr;
    std::uint64_t FBits = 0;
    int FBitCount = 0;
    int FWidth;
    int FWiderAt;
    int FFree;
    std::uint32_t FPrefix = 0; // the current string's code << Stride
};
