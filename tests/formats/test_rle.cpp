// SPDX-License-Identifier: MIT
// The pattern format: round trips, the written form, and malformed text refused with a message.
#include "family/seed.h"
#include "formats/rle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace family {
namespace {

using formats::Pattern;
using formats::ReadRle;
using formats::WriteRle;

// Checks the pattern text in both directions: grids written to an exact string, random grids
// written and read back, loosely laid out text read, and malformed text refused with its message.
// Grids are made as width by height but addressed by row, then column. The round trip relies on
// the header for what the body leaves out, namely trailing blanks and empty last rows.
TEST(Rle, WritesTheKnownForm)
{
    Grid G(5, 4);
    G.Set(0, 1, 1);
    G.Set(0, 2, 1);
    G.Set(0, 3, 2);
    // A to X stand for 1 to 24, and a prefix from p on adds 24 a step: 25 is pA, and 255 is 240 +
    // 15, so yO.
    G.Set(3, 0, 25);
    G.Set(3, 1, 255);
    // Row 0 drops its trailing blank, and 3$ ends it and passes the two empty rows to reach row 3.
    EXPECT_EQ(WriteRle(G, ParseRule("1/3/3/NM")), "x = 5, y = 4, rule = 1/3/3/NM\n.2AB3$pAyO!\n");
    Grid Empty(3, 3);
    EXPECT_EQ(WriteRle(Empty, ParseRule("1/1/5/NM/exact")), "x = 3, y = 3, rule = 1/1/5/NM/exact\n!\n");
}

TEST(Rle, RoundTripsEveryStateAndKeepsLinesShort)
{
    // States run to one less than the count, so 25 ends on X, the last single letter, 49 on pX and
    // 256 on yO.
    for (const int States : {2, 5, 24, 25, 49, 256}) {
        Grid G(97, 41);
        SeedNoise(G, States, static_cast<std::uint64_t>(States));
        // Not in the body, so the reader must restore it from the header's height.
        for (int C = 0; C < 97; ++C) G.Set(40, C, 0); // an empty last row
        for (int C = 50; C < 97; ++C) G.Set(3, C, 0); // trailing blanks
        const Rule R{2, 3, States, Neighbourhood::VonNeumann, Counting::Exact};
        const std::string Text = WriteRle(G, R);
        std::istringstream Lines(Text);
        for (std::string Line; std::getline(Lines, Line);) EXPECT_LE(Line.size(), 70U) << Line;
        const Pattern Back = ReadRle(Text);
        EXPECT_EQ(Back.Cells, G) << States;
        EXPECT_EQ(Back.HeaderRule, R);
    }
}

TEST(Rle, ReadsCommentsBlanksTwoStateLettersAndShortRows)
{
    // b and o read as states 0 and 1. After row 0, $ and 2$ lead to row 3, just past the last;
    // that is accepted because no cell follows.
    const Pattern P = ReadRle("#N a glider\r\n#C made by hand\n\nx = 4, y = 3\n b o\n 2A $\n#C between\n\t2$\n!trailing text");
    EXPECT_FALSE(P.HeaderRule.has_value());
    ASSERT_EQ(P.Cells.Width(), 4);
    ASSERT_EQ(P.Cells.Height(), 3);
    const std::uint8_t Expected[3][4] = {{0, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    for (int R = 0; R < 3; ++R)
        for (int C = 0; C < 4; ++C) EXPECT_EQ(P.Cells.At(R, C), Expected[R][C]) << R << "," << C;
    // No spaces in the header, and B is state 2, the highest its three-state rule allows.
    EXPECT_EQ(ReadRle("x=2,y=1,rule=1/3/3/NM\nB!").HeaderRule, ParseRule("1/3/3/NM"));
}

TEST(Rle, RefusesMalformedText)
{
    struct Case {
        const char* Text;
        // The state count handed to the reader, used here where the header names no rule.
        std::optional<int> States;
        // A part of the message is enough, so a case may leave out the line number.
        const char* Message;
    };
    const Case Cases[] = {
        {"", {}, "pattern, line 1: the header 'x = width, y = height' is missing"},
        {"#C only a comment\n", {}, "the header 'x = width, y = height' is missing"},
        {"3A!", {}, "line 1: the header 'x = width, y = height' is missing"},
        {"x = 3\nA!", {}, "the header needs both x = width and y = height"},
        {"x = 0, y = 3\n!", {}, "width '0' is not 1 to 16384"},
        {"x = 3, y = 16385\n!", {}, "height '16385' is not 1 to 16384"},
        {"x = three, y = 3\n!", {}, "width 'three' is not a whole number"},
        {"x = 3, y = 3, rule = 1/3/3/NX\n!", {}, "neighbourhood 'NX' is not NM (Moore) or NN (von Neumann)"},
        {"x = 3, y = 3, colour = red\n!", {}, "unknown header item 'colour'"},
        {"x = 3, y = 2, rule = 1/3/3/NM\n.C!", {}, "line 2: state 3 is not 0 to 2"},
        {"x = 3, y = 2\nC!", 3, "state 3 is not 0 to 2"},
        {"x = 3, y = 2\n4A!", {}, "line 2: row 1 is longer than the width 3"},
        {"x = 3, y = 2\nA$A$A!", {}, "more rows than the height 2"},
        {"x = 3, y = 2\n3$!", {}, "more rows than the height 2"},
        {"x = 3, y = 2\nA\nA?!", {}, "line 3: unexpected character '?'"},
        {"x = 3, y = 2\nAA", {}, "the pattern ends without its closing '!'"},
        {"x = 3, y = 2\npZ!", {}, "'p' must be followed by a letter A to X"},
        {"x = 3, y = 2\nyP!", {}, "state 256 is beyond 255"},
        {"x = 3, y = 2\n0A!", {}, "a count of 0"},
        {"x = 3, y = 2\nA3!", {}, "a count before '!'"},
    };
    for (const Case& C : Cases) {
        // Caught inside the loop so that the remaining cases still run; an exception of another
        // type escapes and fails the test.
        try {
            ReadRle(C.Text, C.States);
            ADD_FAILURE() << C.Text << " was taken";
        } catch (const FamilyError& Error) {
            EXPECT_THAT(Error.what(), ::testing::HasSubstr(C.Message)) << C.Text;
        }
    }
}

} // namespace
} // namespace family
