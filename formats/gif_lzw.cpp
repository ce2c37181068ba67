// SPDX-License-Identifier: MIT
#include "formats/gif_lzw.h"

#include "formats/background_task.h"
#include "formats/byte_scan.h"

#include <omp.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

// One segment's coding: a table of successors and the codes' bit packing.
class TGifLzw::TCoder {
public:
    explicit TCoder(int CodeSize)
        : FCodeSize(CodeSize), FStride(CodeSize), FShift(CodeSize <= MaxShiftedStride ? 0 : CodeSize), FClearCode(1 << CodeSize),
          FFirstFree(FClearCode + 2), FNext(static_cast<std::size_t>(LastCode + 1) << FStride, 0), FRepeats(std::size_t{1} << CodeSize)
    {
        FMade.reserve(LastCode + 1);
    }

    // Codes Count pixels (at least 1) into Out, without the clear code in front; the table is
    // left empty for the next segment.
    void Code(const std::uint8_t* Pixels, std::size_t Count, TSegment& Out)
    {
        // At most a code per pixel and a reset per 4,085 codes, 12 bits each, and a word of
        // slack for the joining's reads. Never shrunk, so that a segment's buffer is zeroed once
        // rather than every frame.
        const std::size_t Most = (Count + Count / 4000 + 4) * 3 / 2 + 16;
        if (Out.Bytes.size() < Most) Out.Bytes.resize(Most);
        FOut = Out.Bytes.data();
        FBits = 0;
        FBitCount = 0;
        ResetWidth();
        // Pixel by pixel up to the next long run of one index, which is taken whole.
        std::uint32_t Prefix = static_cast<std::uint32_t>(Pixels[0]) << FStride;
        for (std::size_t At = 1; At < Count;) {
            const TSpan Run = NextRun(Pixels, Count, At);
            Prefix = FShift == 0 ? Put<false>(Pixels, At, Run.Begin, Prefix) : Put<true>(Pixels, At, Run.Begin, Prefix);
            if (Run.Begin == Count) break;
            Prefix = EnterRun(Pixels, Run, Prefix);
            At = Run.End;
        }
        Emit(static_cast<int>(Prefix >> FStride));
        Out.Bits = static_cast<std::size_t>(FOut - Out.Bytes.data()) * 8 + static_cast<std::size_t>(FBitCount);
        for (; FBitCount > 0; FBitCount -= 8, FBits >>= 8) *FOut++ = static_cast<std::uint8_t>(FBits);
        std::fill(FOut, std::min(FOut + Slack, Out.Bytes.data() + Out.Bytes.size()), std::uint8_t{0});
        Out.EndWidth = FWidth;
        ClearTable();
    }

private:
    static constexpr int LastCode = 4095;      // giflib resets when a code would take this one
    static constexpr std::ptrdiff_t Slack = 8; // zero bytes past a segment's codes, for the joining's word reads
    // Up to 4 bits a pixel, a code shifted by the stride still fits 16 bits: the table keeps it
    // shifted, and the loop has no shift in its chain of loads.
    static constexpr int MaxShiftedStride = 4;
    // Shorter repeats cost less walked pixel by pixel than looked up.
    static constexpr std::size_t MinRepeat = 8;

    struct TSpan {
        std::size_t Begin, End;
    };

    // Prefix: the current string's code << Stride, the string open before pixel Begin; returns
    // the string open after pixel End - 1.
    template <bool ShiftAtUse>
    std::uint32_t Put(const std::uint8_t* Pixels, std::size_t Begin, std::size_t End, std::uint32_t Prefix)
    {
        // The string being matched stays in a register: the loop is one dependent load a pixel,
        // from a table of 16-bit entries that stays in the first-level cache for small palettes.
        const std::uint16_t* Table = FNext.data(); // never reallocated
        const int Stride = FStride;
        for (std::size_t I = Begin; I < End; ++I) {
            const std::uint32_t Index = Pixels[I];
            const std::uint32_t Next = Table[Prefix + Index];
            if (Next != 0) {
                Prefix = ShiftAtUse ? Next << Stride : Next;
            } else {
                EndString(Prefix, Index);
                Prefix = Index << Stride;
            }
        }
        return Prefix;
    }

    // The first run of one index from pixel From on that holds 16 pixels in a row starting at
    // From + 16 k, widened to all of it from From on; {Count, Count} when there is none. Shorter
    // runs cost less walked pixel by pixel than found.
    static TSpan NextRun(const std::uint8_t* Pixels, std::size_t Count, std::size_t From)
    {
        for (std::size_t Block = From; Block + 16 <= Count; Block += 16) {
            if (!TByteScan::SameSixteen(Pixels + Block)) continue;
            std::size_t Begin = Block;
            while (Begin > From && Pixels[Begin - 1] == Pixels[Block]) --Begin;
            return {Begin, Begin + TByteScan::RunLength(Pixels + Begin, Count - Begin)};
        }
        return {Count, Count};
    }

    // A long run: the open string Prefix goes on into it as far as the table has it; from the
    // string that starts inside it on, its repeats are looked up by their length, a step a code
    // rather than a step a pixel. Returns the string open after the run.
    std::uint32_t EnterRun(const std::uint8_t* Pixels, TSpan Run, std::uint32_t Prefix)
    {
        const std::uint8_t Index = Pixels[Run.Begin];
        for (std::size_t I = Run.Begin; I < Run.End; ++I) {
            const std::uint32_t Next = FNext[Prefix + Index];
            if (Next != 0) {
                Prefix = Next << FShift;
                continue;
            }
            EndString(Prefix, Index);
            if (Run.End - I >= MinRepeat) return Repeat(Index, Run.End - I);
            Prefix = static_cast<std::uint32_t>(Index) << FStride;
        }
        return Prefix;
    }

    // Codes Length pixels of Index from a new string on but leaves its last string open; returns it.
    std::uint32_t Repeat(std::uint8_t Index, std::size_t Length)
    {
        for (;;) {
            // Repeats[k]: the code of Index repeated k + 1 times, as far as the table has it.
            std::vector<std::uint16_t>& Repeats = FRepeats[Index];
            if (Repeats.empty()) Repeats.push_back(Index);
            while (Repeats.size() < Length) {
                const std::uint32_t Next = FNext[(static_cast<std::uint32_t>(Repeats.back()) << FStride) + Index];
                if (Next == 0) break;
                Repeats.push_back(static_cast<std::uint16_t>(Next >> (FStride - FShift)));
            }
            if (Repeats.size() >= Length) return static_cast<std::uint32_t>(Repeats[Length - 1]) << FStride;
            // The longest repeat the table holds ends here; the run goes on from a new string.
            const std::size_t Taken = Repeats.size();
            EndString(static_cast<std::uint32_t>(Repeats.back()) << FStride, Index);
            Length -= Taken;
        }
    }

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
    void EndString(std::uint32_t Prefix, std::uint32_t Index)
    {
        Emit(static_cast<int>(Prefix >> FStride));
        if (FFree == LastCode) {
            Emit(FClearCode); // what giflib does when the table is full, at the width of the codes before it
            ClearTable();
        } else {
            FNext[Prefix + Index] = static_cast<std::uint16_t>(FFree++ << (FStride - FShift));
            FMade.push_back(Prefix + Index);
        }
    }

    void ClearTable()
    {
        // Only the entries made since the last reset are set; with a large palette they are a
        // small part of the table.
        for (const std::uint32_t Made : FMade) FNext[Made] = 0;
        FMade.clear();
        for (std::vector<std::uint16_t>& Repeats : FRepeats) Repeats.clear();
        ResetWidth();
    }

    void ResetWidth()
    {
        FFree = FFirstFree;
        FWidth = FCodeSize + 1;
        FWiderAt = 1 << FWidth;
    }

    // [code << Stride | index]: the successor code of code's string and index, shifted by
    // Stride - Shift, or 0 for none (no code below FFirstFree is ever a successor).
    int FCodeSize;
    int FStride; // a code's successors are 2^CodeSize entries apart
    int FShift;  // what the loop shifts a table entry by
    int FClearCode;
    int FFirstFree;
    std::vector<std::uint16_t> FNext;
    std::vector<std::uint32_t> FMade;                 // where the entries made since the last reset are
    std::vector<std::vector<std::uint16_t>> FRepeats; // a list an index, see Repeat
    std::uint8_t* FOut = nullptr;
    std::uint64_t FBits = 0;
    int FBitCount = 0;
    int FWidth = 0;
    int FWiderAt = 0;
    int FFree = 0;
};

namespace {

// Codes and whole segments appended bit by bit, as a decoder reads them.
class TBitJoin {
public:
    explicit TBitJoin(std::uint8_t* Out) : FOut(Out) {}

    void Put(std::uint32_t Code, int Width)
    {
        FBits |= static_cast<std::uint64_t>(Code) << FBitCount;
        FBitCount += Width;
        Spill();
    }
    // Bits bits of From, whose bytes past them are zero and which has 4 bytes readable past them.
    void Append(const std::uint8_t* From, std::size_t Bits)
    {
        for (std::size_t At = 0; At < Bits; At += 32) {
            FBits |= static_cast<std::uint64_t>(LoadLittle(From + At / 8)) << FBitCount;
            FBitCount += static_cast<int>(std::min<std::size_t>(32, Bits - At));
            Spill();
        }
    }
    // The bytes written, the last one padded with zeros.
    std::uint8_t* Finish()
    {
        for (; FBitCount > 0; FBitCount -= 8, FBits >>= 8) *FOut++ = static_cast<std::uint8_t>(FBits);
        return FOut;
    }

private:
    // The codes' bytes come lowest first, as a little-endian word holds them.
    static std::uint32_t LoadLittle(const std::uint8_t* Bytes)
    {
        std::uint32_t Word;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&Word, Bytes, sizeof Word);
        } else {
            Word = 0;
            for (int I = 3; I >= 0; --I) Word = Word << 8 | Bytes[I];
        }
        return Word;
    }
    static void StoreLittle(std::uint32_t Word, std::uint8_t* Bytes)
    {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(Bytes, &Word, sizeof Word);
        } else {
            for (int I = 0; I < 4; ++I) Bytes[I] = static_cast<std::uint8_t>(Word >> (8 * I));
        }
    }

    void Spill()
    {
        if (FBitCount < 32) return;
        StoreLittle(static_cast<std::uint32_t>(FBits), FOut);
        FOut += 4;
        FBits >>= 32;
        FBitCount -= 32;
    }

    std::uint8_t* FOut;
    std::uint64_t FBits = 0; // only the FBitCount low bits set
    int FBitCount = 0;
};

} // namespace

TGifLzw::TGifLzw(int CodeSize, std::size_t SegmentPixels) : FCodeSize(CodeSize), FSegmentPixels(SegmentPixels)
{
    if (CodeSize < 2 || CodeSize > 8) throw std::invalid_argument("A GIF code size is 2 to 8 bits");
    if (SegmentPixels < 1) throw std::invalid_argument("A GIF segment has at least one pixel");
}

TGifLzw::~TGifLzw() = default;

std::uint64_t TGifLzw::MemoryFor(int CodeSize, std::size_t Count, std::size_t Pictures, int Threads, std::size_t SegmentPixels)
{
    const std::uint64_t Segments = (Count + SegmentPixels - 1) / SegmentPixels;
    const std::uint64_t Coders = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(Threads, 1)), Segments * Pictures);
    // A coder's table, entries and repeats; a picture's segments (at most 12 bits a pixel), then
    // joined and cut into blocks.
    const std::uint64_t Coder = (std::uint64_t{4096} << CodeSize) * 2 + 4096 * 4 + 4096 * 2 + (std::uint64_t{1} << CodeSize) * 32;
    return Coders * Coder + Pictures * 3 * (static_cast<std::uint64_t>(Count) * 3 / 2 + Segments * 64);
}

void TGifLzw::Encode(std::span<const std::span<const std::uint8_t>> Pictures, int Threads)
{
    // Equal shares of each picture's pixels, from its pixel count alone.
    std::vector<std::size_t> FirstTask(Pictures.size() + 1, 0);
    for (std::size_t P = 0; P < Pictures.size(); ++P) {
        if (Pictures[P].empty()) throw std::invalid_argument("A GIF picture has at least one pixel");
        FirstTask[P + 1] = FirstTask[P] + (Pictures[P].size() + FSegmentPixels - 1) / FSegmentPixels;
    }
    if (FPictures.size() < Pictures.size()) FPictures.resize(Pictures.size());
    for (std::size_t P = 0; P < Pictures.size(); ++P)
        if (FPictures[P].Segments.size() < FirstTask[P + 1] - FirstTask[P]) FPictures[P].Segments.resize(FirstTask[P + 1] - FirstTask[P]);
    const std::size_t Tasks = FirstTask.back();
    // A thread only for enough pixels to outweigh waking it, which costs more than coding a few.
    constexpr std::size_t ThreadPixels = 16384;
    std::size_t Pixels = 0;
    for (const std::span<const std::uint8_t> Picture : Pictures) Pixels += Picture.size();
    const std::size_t Useful = std::min(Tasks, Pixels / ThreadPixels + 1);
    const int Team = static_cast<int>(std::clamp<std::size_t>(static_cast<std::size_t>(std::max(Threads, 1)), 1, Useful));
    while (static_cast<int>(FCoders.size()) < Team) FCoders.push_back(std::make_unique<TCoder>(FCodeSize));

    const auto CodeOne = [&](std::size_t Task, TCoder& Coder) {
        const std::size_t P = static_cast<std::size_t>(std::upper_bound(FirstTask.begin(), FirstTask.end(), Task) - FirstTask.begin()) - 1;
        const std::size_t Segments = FirstTask[P + 1] - FirstTask[P];
        const std::size_t S = Task - FirstTask[P];
        const std::size_t Count = Pictures[P].size();
        const auto Start = [&](std::size_t K) { return Count / Segments * K + std::min(K, Count % Segments); };
        Coder.Code(Pictures[P].data() + Start(S), Start(S + 1) - Start(S), FPictures[P].Segments[S]);
    };
    if (Team == 1) {
        for (std::size_t T = 0; T < Tasks; ++T) CodeOne(T, *FCoders[0]);
        for (std::size_t P = 0; P < Pictures.size(); ++P) Join(FPictures[P], FirstTask[P + 1] - FirstTask[P]);
        return;
    }
    const auto LastTask = static_cast<std::ptrdiff_t>(Tasks);
    const auto LastPicture = static_cast<std::ptrdiff_t>(Pictures.size());
    // The team's size is OpenMP's to shorten (OMP_DYNAMIC): the bytes do not depend on it.
    // A failure (out of memory) is carried out of the region and thrown after it.
    TFirstError Error;
#pragma omp parallel num_threads(Team)
    {
        TCoder& Coder = *FCoders[static_cast<std::size_t>(omp_get_thread_num())];
#pragma omp for schedule(dynamic, 1)
        for (std::ptrdiff_t T = 0; T < LastTask; ++T) Error.Run([&] { CodeOne(static_cast<std::size_t>(T), Coder); });
#pragma omp for schedule(dynamic, 1)
        for (std::ptrdiff_t P = 0; P < LastPicture; ++P) {
            const auto Picture = static_cast<std::size_t>(P);
            Error.Run([&] { Join(FPictures[Picture], FirstTask[Picture + 1] - FirstTask[Picture]); });
        }
    }
    Error.Rethrow();
}

void TGifLzw::Join(TPicture& Picture, std::size_t Segments) const
{
    // Each segment after a clear code at the width the codes before it had; the end code after
    // the last.
    std::size_t Bits = 2 * 12 * (Segments + 1);
    for (std::size_t S = 0; S < Segments; ++S) Bits += Picture.Segments[S].Bits;
    Picture.Codes.resize(Bits / 8 + 8);
    TBitJoin Join(Picture.Codes.data());
    const auto ClearCode = static_cast<std::uint32_t>(1) << FCodeSize;
    int Width = FCodeSize + 1;
    for (std::size_t S = 0; S < Segments; ++S) {
        Join.Put(ClearCode, Width);
        Join.Append(Picture.Segments[S].Bytes.data(), Picture.Segments[S].Bits);
        Width = Picture.Segments[S].EndWidth;
    }
    Join.Put(ClearCode + 1, Width);
    const std::size_t Length = static_cast<std::size_t>(Join.Finish() - Picture.Codes.data());

    Picture.Blocks.resize(Length + (Length + 254) / 255);
    std::uint8_t* Out = Picture.Blocks.data();
    for (std::size_t At = 0; At < Length; At += 255) {
        const std::size_t Block = std::min<std::size_t>(255, Length - At);
        *Out++ = static_cast<std::uint8_t>(Block);
        std::memcpy(Out, Picture.Codes.data() + At, Block);
        Out += Block;
    }
}
