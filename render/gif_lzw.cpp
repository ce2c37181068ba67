// SPDX-License-Identifier: MIT
#include "render/gif_lzw.h"

#include <algorithm>
#include <stdexcept>

// With CodeSize 3 the clear code is 8, the end code 9 and the first free code 10; codes start 4
// bits wide, and the table has 4096 x 8 entries.
TGifLzw::TGifLzw(int CodeSize)
    : FCodeSize(CodeSize), FStride(CodeSize), FClearCode(1 << CodeSize), FEndCode(FClearCode + 1), FFirstFree(FEndCode + 1),
      FNext(static_cast<std::size_t>(LastCode + 1) << FStride, 0), FWidth(CodeSize + 1), FWiderAt(1 << (CodeSize + 1)), FFree(FFirstFree)
{
    if (CodeSize < 2 || CodeSize > 8) throw std::invalid_argument("A GIF code size is 2 to 8 bits");
}

void TGifLzw::Begin(std::size_t PixelCount, std::uint8_t First)
{
    // At most a code per pixel, a reset per 4,085 codes, and the clear and end codes, 12 bits
    // each.
    FCodes.resize((PixelCount + PixelCount / 4000 + 4) * 3 / 2 + 8);
    // Set after the resize, which may move the buffer. Emit writes through this pointer without a
    // bounds check and relies on the size above.
    FOut = FCodes.data();
    FBits = 0;
    FBitCount = 0;
    ClearTable();
    Emit(FClearCode);
    // The first pixel is already the current string here, so Put must start with the second.
    FPrefix = static_cast<std::uint32_t>(First) << FStride;
}

void TGifLzw::EndString(std::uint32_t Prefix, std::uint32_t Index)
{
    // Emitted before the new entry is made, because Emit chooses the next width from FFree.
    Emit(static_cast<int>(Prefix >> FStride));
    if (FFree == LastCode)
        Restart();
    else
        FNext[Prefix + Index] = static_cast<std::uint32_t>(FFree++) << FStride;
}

void TGifLzw::Restart()
{
    Emit(FClearCode); // at the width the codes before it had
    ClearTable();
}

void TGifLzw::ClearTable()
{
    // Only the entries made since the last reset are set.
    std::fill_n(FNext.begin(), static_cast<std::size_t>(FFree) << FStride, 0);
    FFree = FFirstFree;
    FWidth = FCodeSize + 1;
    FWiderAt = 1 << FWidth;
}

const std::vector<std::uint8_t>& TGifLzw::End()
{
    Emit(static_cast<int>(FPrefix >> FStride));
    Emit(FEndCode);
    // Flushes what Emit still holds: 13 bits become two bytes, the last padded with zeros.
    for (; FBitCount > 0; FBitCount -= 8, FBits >>= 8) *FOut++ = static_cast<std::uint8_t>(FBits);
    const std::size_t Length = static_cast<std::size_t>(FOut - FCodes.data());
    FBlocks.clear();
    // 600 bytes become blocks of 255, 255 and 90.
    for (std::size_t At = 0; At < Length; At += 255) {
        const std::size_t Block = std::min<std::size_t>(255, Length - At);
        FBlocks.push_back(static_cast<std::uint8_t>(Block));
        FBlocks.insert(FBlocks.end(), FCodes.begin() + static_cast<std::ptrdiff_t>(At),
                       FCodes.begin() + static_cast<std::ptrdiff_t>(At + Block));
    }
    return FBlocks;
}
