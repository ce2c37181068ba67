// SPDX-License-Identifier: MIT
#include "toolkit/core/stretch.h"

#include "toolkit/core/cpu_dispatch.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// A source whose every pixel names its own row and column.
std::vector<std::uint32_t> Numbered(int Width, int Height)
{
    // The row goes into the upper 16 bits and the column into the lower: row 3, column 5 is
    // 0x00030005. The tests take a target pixel apart the same way to learn where it came from,
    // which works while both stay below 65536.
    std::vector<std::uint32_t> Pixels(static_cast<std::size_t>(Width) * Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) Pixels[static_cast<std::size_t>(Y) * Width + X] = static_cast<std::uint32_t>(Y << 16 | X);
    return Pixels;
}

// Stretches a whole picture, with both strides equal to the widths. The target is filled
// beforehand with a value that no source used here contains, so a pixel left unwritten shows up in
// the comparisons.
std::vector<std::uint32_t> Stretch(const std::vector<std::uint32_t>& Source, int Width, int Height, int TargetWidth, int TargetHeight)
{
    std::vector<std::uint32_t> Target(static_cast<std::size_t>(TargetWidth) * TargetHeight, 0xDEADBEEF);
    StretchNearest({Source.data(), Width, Height, Width}, {Target.data(), TargetWidth, TargetHeight, TargetWidth});
    return Target;
}

TEST(StretchNearest, DoublesEachPixelIntoATwoByTwoBlock)
{
    // At exactly twice the size the source cell is the halved coordinate: x 7, y 5 shows column 3
    // of row 2.
    const auto Target = Stretch(Numbered(200, 200), 200, 200, 400, 400);
    for (int Y = 0; Y < 400; ++Y)
        for (int X = 0; X < 400; ++X)
            ASSERT_EQ(Target[static_cast<std::size_t>(Y) * 400 + X], static_cast<std::uint32_t>((Y / 2) << 16 | X / 2));
}

TEST(StretchNearest, TheEnlargedViewGivesEveryCellARunOfFiveOrSixColumnsAndThreeOrFourRows)
{
    const auto Target = Stretch(Numbered(200, 200), 200, 200, 1024, 768);
    std::map<std::uint32_t, int> Columns, Rows;
    // One row is enough to measure the columns and one column to measure the rows. 1024 / 200 is
    // 5.12 and 768 / 200 is 3.84, hence the runs of 5 or 6 and 3 or 4.
    for (int X = 0; X < 1024; ++X) ++Columns[Target[X] & 0xFFFF];
    for (int Y = 0; Y < 768; ++Y) ++Rows[Target[static_cast<std::size_t>(Y) * 1024] >> 16];
    // All 200 cells must be present: the loops below look only at the values found and would not
    // notice a missing one.
    ASSERT_EQ(Columns.size(), 200u);
    ASSERT_EQ(Rows.size(), 200u);
    for (const auto& [Column, Run] : Columns) EXPECT_TRUE(Run == 5 || Run == 6) << Column;
    for (const auto& [Row, Run] : Rows) EXPECT_TRUE(Run == 3 || Run == 4) << Row;
    // Each pixel shows the cell under its centre: x = 5 has its centre at 5.5 / 5.12 = 1.07.
    EXPECT_EQ(Target[4] & 0xFFFF, 0u);
    EXPECT_EQ(Target[5] & 0xFFFF, 1u);
    // The far edge stays inside the source: 1023.5 / 5.12 is 199.9, and for the rows 767.5 / 3.84
    // is 199.87.
    EXPECT_EQ(Target[1023] & 0xFFFF, 199u);
    EXPECT_EQ(Target[767 * 1024] >> 16, 199u);
}

TEST(StretchNearest, ShrinkingDropsPixels)
{
    const auto Target = Stretch(Numbered(4, 1), 4, 1, 2, 1);
    // Each target pixel covers two source pixels; the centres 0.5 and 1.5 scale to 1 and 3, and
    // those pixels are taken as they are, without averaging.
    EXPECT_EQ(Target, (std::vector<std::uint32_t>{1, 3}));
}

TEST(StretchNearest, KeepsToItsStrideAndLeavesTheRestAlone)
{
    const auto Source = Numbered(2, 2);
    // Four rows with a stride of 6 but a width of 4, so every row ends in two elements that must
    // keep their 7.
    std::vector<std::uint32_t> Target(6 * 4, 7);
    StretchNearest({Source.data(), 2, 2, 2}, {Target.data(), 4, 4, 6});
    EXPECT_EQ(Target[0], 0u);
    EXPECT_EQ(Target[3], 1u);
    EXPECT_EQ(Target[4], 7u) << "beyond the width, inside the stride";
    EXPECT_EQ(Target[3 * 6 + 3], static_cast<std::uint32_t>(1 << 16 | 1));
}

// A part, stretched on its own into a buffer of its own size, is the same part of the whole
// picture, with every CPU level's kernel; nothing around it is written.
TEST(StretchNearest, APartIsThatPartOfTheWholePicture)
{
    struct TCase {
        int Width, Height;            // the whole target
        int Left, Top, Right, Bottom; // the part
    };
    const auto Source = Numbered(200, 200);
    for (const TCpuLevel Level : {cpuBaseline, cpuAvx2}) {
        // Set before both stretches, so the whole picture and the part are made at the same level.
        const TCpuLevelLimit Limit(Level);
        // Right and Bottom are exclusive. Besides the whole picture there are parts at odd
        // offsets, the single last pixel, one row, one column, and a size that is no multiple of
        // the source.
        for (const TCase& Case : {TCase{400, 400, 0, 0, 400, 400}, TCase{400, 400, 10, 20, 30, 40}, TCase{400, 400, 11, 3, 398, 5},
                                  TCase{400, 400, 399, 399, 400, 400}, TCase{1024, 768, 0, 0, 1024, 768},
                                  TCase{1024, 768, 517, 300, 900, 301}, TCase{1024, 768, 5, 5, 6, 600}, TCase{401, 399, 1, 1, 400, 398}}) {
            const auto Whole = Stretch(Source, 200, 200, Case.Width, Case.Height);
            const int Width = Case.Right - Case.Left;
            const int Height = Case.Bottom - Case.Top;
            // Three spare columns here and one spare row below keep the fill value, so a kernel
            // that writes past the part's right or bottom edge is caught.
            const int Stride = Width + 3;
            std::vector<std::uint32_t> Part(static_cast<std::size_t>(Stride) * (Height + 1), 0xDEADBEEF);
            // The buffer begins at the part's own top-left corner: pixel Left, Top of the whole
            // picture goes to element 0.
            StretchNearest({Source.data(), 200, 200, 200},
                           TStretchPart{Case.Width, Case.Height, Case.Left, Case.Top, Case.Right, Case.Bottom, Part.data(), Stride});
            for (int Y = 0; Y <= Height; ++Y)
                for (int X = 0; X < Stride; ++X) {
                    const std::uint32_t Got = Part[static_cast<std::size_t>(Y) * Stride + X];
                    if (X < Width && Y < Height)
                        ASSERT_EQ(Got, Whole[static_cast<std::size_t>(Case.Top + Y) * Case.Width + Case.Left + X])
                            << Case.Width << " " << Case.Left << "," << Case.Top << " at " << X << "," << Y << " level " << Level;
                    else
                        ASSERT_EQ(Got, 0xDEADBEEF) << "outside the part at " << X << "," << Y;
                }
        }
    }
}

// A part reaching beyond the picture is clipped to it: its pixels keep their places.
TEST(StretchNearest, APartBeyondThePictureIsClippedToIt)
{
    const auto Source = Numbered(2, 2);
    std::vector<std::uint32_t> Part(6 * 6, 7);
    // The part runs from -1 to 5 both ways, 6 by 6, around a 4 by 4 picture. Picture pixel 0, 0
    // therefore sits at 1, 1 of the buffer and pixel 3, 3 at 4, 4, with a border one element wide
    // left untouched.
    StretchNearest({Source.data(), 2, 2, 2}, TStretchPart{4, 4, -1, -1, 5, 5, Part.data(), 6});
    EXPECT_EQ(Part[0], 7u) << "outside the picture";
    EXPECT_EQ(Part[6 + 1], 0u) << "the picture's top-left";
    EXPECT_EQ(Part[4 * 6 + 4], static_cast<std::uint32_t>(1 << 16 | 1)) << "its bottom-right";
    EXPECT_EQ(Part[5 * 6 + 5], 7u);
}

} // namespace
