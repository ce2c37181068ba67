// SPDX-License-Identifier: MIT
#include "toolkit/core/sysutils.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Pins down which texts StrToInt reads as a 32-bit integer, which it refuses, and where the
// checked arithmetic helpers give up. Every text is a test case of its own: an accepted one is
// paired with its value, a refused one has to raise EConvertError. The arithmetic test sets
// results that fit against results just past a limit.
struct TAccepted {
    const char* Text;
    std::int32_t Value;
};

void PrintTo(const TAccepted& Case, std::ostream* Out)
{
    *Out << '"' << Case.Text << '"';
}

class StrToIntAccepts : public ::testing::TestWithParam<TAccepted> {};

TEST_P(StrToIntAccepts, GivesTheValue)
{
    EXPECT_EQ(StrToInt(GetParam().Text), GetParam().Value);
}

// Hexadecimal digits are taken as a 32-bit pattern, so $FFFFFFFF gives -1, while a decimal text
// has to fit the signed range. Leading zeros do not count towards the size in either form.
INSTANTIATE_TEST_SUITE_P(Texts, StrToIntAccepts,
                         ::testing::Values(TAccepted{"1", 1}, TAccepted{"+7", 7}, TAccepted{"007", 7}, TAccepted{"$A", 10},
                                           TAccepted{" 7", 7}, TAccepted{"   -3", -3}, TAccepted{"25", 25}, TAccepted{"-0", 0},
                                           TAccepted{"0", 0}, TAccepted{"2147483647", INT_MAX}, TAccepted{"-2147483648", INT_MIN},
                                           TAccepted{"+0002147483647", INT_MAX}, TAccepted{"x1f", 31}, TAccepted{"X1F", 31},
                                           TAccepted{"0x10", 16}, TAccepted{"0XfF", 255}, TAccepted{"$FFFFFFFF", -1},
                                           TAccepted{"$80000000", INT_MIN}, TAccepted{"$7FFFFFFF", INT_MAX},
                                           TAccepted{"$0000000012345678", 0x12345678}, TAccepted{" $0", 0}, TAccepted{"0x00000000", 0}));

class StrToIntRefuses : public ::testing::TestWithParam<const char*> {};

TEST_P(StrToIntRefuses, WithTheTextInTheMessage)
{
    const std::string Text = GetParam();
    try {
        StrToInt(Text);
        FAIL() << "accepted '" << Text << "'";
    } catch (const EConvertError& E) {
        // The text is quoted unchanged, so "7 " must appear with its trailing space.
        EXPECT_EQ(E.Message(), "'" + Text + "' is not a valid integer value");
    }
}

// Leading spaces are accepted elsewhere, but a leading tab, a trailing space, and a sign before a
// hexadecimal prefix are not.
INSTANTIATE_TEST_SUITE_P(Texts, StrToIntRefuses,
                         ::testing::Values("", " ", "   ", "7 ", "7.0", "- 7", "abc", "\t7", "2147483648", "-2147483649", "99999999999",
                                           "$", "x", "0x", "0X", "-$A", "+$A", "-0x10", "+x1", "$100000000", "$123456789", "$G", "0x1G",
                                           "00x1", "1e3", "--1", "+-1", "+", "-", "１", "7\n"));

TEST(CheckedArithmetic, RaisesWithTheRunTimeMessages)
{
    EXPECT_EQ(CheckedAdd(2, 3), 5);
    // INT_MIN is still a valid difference; one less raises.
    EXPECT_EQ(CheckedSub(INT_MIN + 1, 1), INT_MIN);
    EXPECT_EQ(CheckedIndex(4, 0, 4), 4);
    try {
        CheckedAdd(INT_MAX, 1);
        FAIL();
    } catch (const EIntOverflow& E) {
        EXPECT_EQ(E.Message(), "Integer overflow");
    }
    EXPECT_THROW(CheckedSub(INT_MIN, 1), EIntOverflow);
    try {
        CheckedIndex(5, 0, 4);
        FAIL();
    } catch (const ERangeError& E) {
        EXPECT_EQ(E.Message(), "Range check error");
    }
    EXPECT_THROW(CheckedIndex(-1, 0, 4), ERangeError);
}

} // namespace
