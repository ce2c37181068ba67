// SPDX-License-Identifier: MIT
#include "toolkit/core/cpu_dispatch.h"
#include "toolkit/core/graphics.h"

#include <gtest/gtest.h>

namespace {

TEST(Bitmap, NewlySizedIsWhiteInEitherFormat)
{
    // Every byte of the first and last rows is checked over the full BytesPerLine, so the fourth
    // byte of a device pixel has to be 0xFF as well as the three colours.
    for (const TPixelFormat Format : {pfDevice, pf24bit}) {
        TBitmap Bitmap;
        Bitmap.SetPixelFormat(Format);
        Bitmap.SetWidth(200);
        Bitmap.SetHeight(200);
        ASSERT_EQ(Bitmap.Width(), 200);
        ASSERT_EQ(Bitmap.Height(), 200);
        for (int R : {0, 199}) {
            const std::uint8_t* Row = Bitmap.ScanLine(R);
            for (int I = 0; I < Bitmap.BytesPerLine(); ++I) ASSERT_EQ(Row[I], 0xFF);
        }
    }
}

TEST(Bitmap, RowLayout)
{
    TBitmap Bitmap;
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetWidth(200);
    Bitmap.SetHeight(2);
    EXPECT_EQ(Bitmap.BytesPerLine(), 600);
    // Rows lie in memory from the top down, one directly after the other; a bottom-up layout would
    // give -600 here.
    EXPECT_EQ(Bitmap.ScanLine(1) - Bitmap.ScanLine(0), 600);
    // Three pixels take 9 bytes, rounded up to 12. The 600 bytes of 200 pixels are already a
    // multiple of 4 and get no padding.
    Bitmap.SetWidth(3);
    EXPECT_EQ(Bitmap.BytesPerLine(), 12) << "rows are padded to 32-bit words";
}

TEST(Bitmap, ScanLineOutsideTheBitmapIsRefused)
{
    TBitmap Bitmap;
    Bitmap.SetWidth(200);
    Bitmap.SetHeight(200);
    // The nearest rows on either side of the valid range 0 to 199.
    for (int Row : {-1, 200}) {
        try {
            Bitmap.ScanLine(Row);
            FAIL() << Row;
        } catch (const EInvalidGraphicOperation& E) {
            EXPECT_EQ(E.Message(), "Scan line index out of range");
        }
    }
    // A bitmap without a size has no rows, so even row 0 is out of range.
    TBitmap Empty;
    EXPECT_THROW(Empty.ScanLine(0), EInvalidGraphicOperation);
}

TEST(Bitmap, ResizeKeepsTheOverlap)
{
    TBitmap Bitmap;
    Bitmap.SetPixelFormat(pf24bit);
    Bitmap.SetWidth(2);
    Bitmap.SetHeight(2);
    // Byte 3 is the first byte of the second pixel. Widening from 2 to 4 pixels makes a row grow
    // from 8 to 12 bytes, so row 1 has to move for the 7 to be found at the same place in it. Byte
    // 9 starts the fourth pixel, which is new and therefore white.
    Bitmap.ScanLine(1)[3] = 7;
    Bitmap.SetWidth(4);
    EXPECT_EQ(Bitmap.ScanLine(1)[3], 7);
    EXPECT_EQ(Bitmap.ScanLine(1)[9], 0xFF);
}

TEST(Canvas, DrawCopies24BitPixelsOneToOneOntoTheDeviceFormat)
{
    TBitmap Source;
    Source.SetPixelFormat(pf24bit);
    Source.SetWidth(200);
    Source.SetHeight(200);
    for (int R = 0; R < 200; ++R)
        for (int C = 0; C < 200; ++C) {
            // Row and column are both below 200 and fit a byte, so every pixel is distinct, and a
            // shifted, swapped or mirrored copy shows at once.
            std::uint8_t* P = Source.ScanLine(R) + 3 * C;
            P[0] = static_cast<std::uint8_t>(R);
            P[1] = static_cast<std::uint8_t>(C);
            P[2] = static_cast<std::uint8_t>(R ^ C);
        }
    TPicture Picture;
    int Changes = 0;
    Picture.OnChange = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &Picture);
        ++Changes;
    };
    TBitmap* Target = Picture.Bitmap();
    Target->SetWidth(200);
    Target->SetHeight(200);
    // Setting the size may have raised changes of its own; counting starts again so that the one
    // expected below belongs to Draw alone.
    Changes = 0;
    Target->Canvas()->Draw(0, 0, &Source);
    EXPECT_EQ(Changes, 1);
    for (int R = 0; R < 200; ++R)
        for (int C = 0; C < 200; ++C) {
            // A device pixel has 4 bytes where the source has 3. The first three are copied in
            // order and the fourth is filled with 0xFF.
            const std::uint8_t* P = Target->ScanLine(R) + 4 * C;
            ASSERT_EQ(P[0], R);
            ASSERT_EQ(P[1], C);
            ASSERT_EQ(P[2], static_cast<std::uint8_t>(R ^ C));
            ASSERT_EQ(P[3], 0xFF);
        }
}

// The widening has a kernel per instruction set and a plain tail; every width and level must give
// the same bytes.
TEST(Canvas, DrawWidensAlikeAtEveryCpuLevel)
{
    for (const TCpuLevel Level : {cpuBaseline, cpuSsse3, cpuAvx2, cpuAvx512})
        for (const int Width : {1, 5, 6, 9, 10, 11, 15, 16, 17, 22, 32, 200, 203}) {
            // Declared ahead of the Draw and alive until the end of the iteration, so the level
            // applies to the drawing below and each iteration sets its own.
            const TCpuLevelLimit Limit(Level);
            TBitmap Source;
            Source.SetPixelFormat(pf24bit);
            Source.SetWidth(Width);
            Source.SetHeight(3);
            // Consecutive bytes differ by 7 and rows are offset by 101, modulo 256, so a byte
            // taken from a neighbouring pixel or row does not match. The padding is left out, as
            // it is no part of the picture.
            for (int R = 0; R < 3; ++R)
                for (int I = 0; I < 3 * Width; ++I) Source.ScanLine(R)[I] = static_cast<std::uint8_t>(R * 101 + I * 7);
            TBitmap Target;
            Target.SetWidth(Width);
            Target.SetHeight(3);
            Target.Canvas()->Draw(0, 0, &Source);
            for (int R = 0; R < 3; ++R)
                for (int C = 0; C < Width; ++C)
                    for (int B = 0; B < 4; ++B)
                        ASSERT_EQ(Target.ScanLine(R)[4 * C + B], B == 3 ? 0xFF : Source.ScanLine(R)[3 * C + B])
                            << "level " << Level << " width " << Width << " pixel " << C;
        }
}

// Rows without padding are widened as one run; drawn higher or lower, only the rows that overlap
// change, each from its own source row.
TEST(Canvas, DrawOfWholeUnpaddedRowsKeepsTheRowsApart)
{
    for (const int Y : {-2, -1, 0, 1, 2}) {
        TBitmap Source;
        Source.SetPixelFormat(pf24bit);
        // 32 pixels of 3 bytes make 96, a multiple of 4, so the rows have no padding. Another
        // width would need the same property to test the single run.
        Source.SetWidth(32);
        Source.SetHeight(4);
        for (int R = 0; R < 4; ++R)
            for (int I = 0; I < 96; ++I) Source.ScanLine(R)[I] = static_cast<std::uint8_t>(R * 50 + I);
        TBitmap Target;
        Target.SetWidth(32);
        Target.SetHeight(4);
        Target.Canvas()->Draw(0, Y, &Source);
        for (int R = 0; R < 4; ++R)
            for (int C = 0; C < 32; ++C)
                for (int B = 0; B < 4; ++B) {
                    // R - Y is the source row that lands on target row R. At Y = 1, rows 1 to 3
                    // show source rows 0 to 2 and row 0 stays white; at Y = -2, rows 0 and 1 show
                    // source rows 2 and 3.
                    const bool Covered = R - Y >= 0 && R - Y < 4;
                    ASSERT_EQ(Target.ScanLine(R)[4 * C + B], !Covered || B == 3 ? 0xFF : Source.ScanLine(R - Y)[3 * C + B])
                        << "y " << Y << " row " << R << " pixel " << C;
                }
    }
}

// Drawn at 2, 2 on a 3 by 3 target, only the top-left pixel of the source fits. It lands at byte 6
// of row 2, and the pixels to its left and above it must stay white.
TEST(Canvas, DrawIsClippedToTheTarget)
{
    TBitmap Source;
    Source.SetPixelFormat(pf24bit);
    Source.SetWidth(2);
    Source.SetHeight(2);
    std::fill(Source.ScanLine(0), Source.ScanLine(0) + 6, 0);
    std::fill(Source.ScanLine(1), Source.ScanLine(1) + 6, 0);
    TBitmap Target;
    Target.SetPixelFormat(pf24bit);
    Target.SetWidth(3);
    Target.SetHeight(3);
    Target.Canvas()->Draw(2, 2, &Source);
    EXPECT_EQ(Target.ScanLine(2)[6], 0);
    EXPECT_EQ(Target.ScanLine(2)[3], 0xFF);
    EXPECT_EQ(Target.ScanLine(1)[6], 0xFF);
}

TEST(Picture, BitmapIsMadeOnceOnFirstUse)
{
    TPicture Picture;
    TBitmap* First = Picture.Bitmap();
    EXPECT_EQ(First->Width(), 0);
    // The same pointer each time, so a caller may hold on to the bitmap while the picture exists.
    EXPECT_EQ(First, Picture.Bitmap());
}

} // namespace
