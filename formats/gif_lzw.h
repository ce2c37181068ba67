// SPDX-License-Identifier: MIT
#pragma once
// The LZW compression of a GIF picture whose colour indices are the states, with a palette of
// 2^CodeSize entries (2 to 8 bits a pixel). giflib's own EGifPutLine spends most of a frame's
// time in a hash lookup per pixel; with an alphabet this small a direct table of successors does
// the same work with one load a pixel, and EGifPutCode takes the result as it is. A long run of
// one index is coded a string at a time instead of a pixel at a time. The codes, widths and
// table resets are giflib's, so that what decodes giflib's pictures decodes these.
//
// A clear code empties a decoder's table and sets its code width back, so the pixels are cut
// into segments of about SegmentPixels each, every one coded from an empty table after a clear
// code, and the segments' bits joined end to end. Several pictures are coded together, their
// segments shared out among as many threads as given. The cut depends only on each picture's
// pixel count: the bytes are the same for any number of threads.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TGifLzw {
public:
    // Large enough that the tables lose little to the resets, small enough that a large frame
    // makes work for many threads; small frames are shared out a frame a thread instead.
    static constexpr std::size_t DefaultSegmentPixels = std::size_t{1} << 18;

    // CodeSize: the palette's bits per pixel, 2 to 8, as giflib writes it. SegmentPixels: at
    // least 1.
    explicit TGifLzw(int CodeSize = 3, std::size_t SegmentPixels = DefaultSegmentPixels);
    TGifLzw(const TGifLzw&) = delete;
    TGifLzw& operator=(const TGifLzw&) = delete;
    ~TGifLzw();
    int CodeSize() const noexcept { return FCodeSize; }
    // What coding Pictures pictures of Count pixels at once on Threads threads takes at most, in
    // bytes.
    static std::uint64_t MemoryFor(int CodeSize, std::size_t Count, std::size_t Pictures, int Threads,
                                   std::size_t SegmentPixels = DefaultSegmentPixels);
    // Codes each of Pictures (each at least 1 pixel, row by row, every index below 2^CodeSize)
    // on up to Threads threads; Blocks(I) then holds picture I's.
    void Encode(std::span<const std::span<const std::uint8_t>> Pictures, int Threads = 1);
    // A picture's data sub-blocks: each a length byte then up to 255 bytes, without the code
    // size in front and the empty block behind (giflib writes those).
    const std::vector<std::uint8_t>& Blocks(std::size_t Picture) const { return FPictures.at(Picture).Blocks; }

private:
    struct TSegment {
        std::vector<std::uint8_t> Bytes; // the packed codes, then zero bytes for the joining's word reads
        std::size_t Bits = 0;
        int EndWidth = 0; // the width of the code that follows it
    };
    struct TPicture {
        std::vector<TSegment> Segments;
        std::vector<std::uint8_t> Codes; // the segments joined
        std::vector<std::uint8_t> Blocks;
    };
    class TCoder;
    void Join(TPicture& Picture, std::size_t Segments) const;

    int FCodeSize;
    std::size_t FSegmentPixels;
    std::vector<std::unique_ptr<TCoder>> FCoders; // one a thread, each with its own table
    std::vector<TPicture> FPictures;
};
