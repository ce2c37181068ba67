// SPDX-License-Identifier: MIT
// The render library called directly: where a case is easier to set up without the program.
#include "render_fixture.h"

#include "render/options.h"
#include "render/run.h"

namespace {

TEST(Options, DefaultsAndTheFormsAValueMayTake)
{
    const TRenderOptions Defaults = ParseOptions({});
    EXPECT_EQ(Defaults.Threshold, 1);
    EXPECT_FALSE(Defaults.Connect24);
    EXPECT_EQ(Defaults.Generations, 500);
    // An empty optional keeps a seed that was not given apart from every number, 0 included.
    EXPECT_FALSE(Defaults.Seed.has_value());
    EXPECT_EQ(Defaults.Scale, 1);
    EXPECT_EQ(Defaults.Every, 1);

    // Values come both after an equals sign and as the next word; $1F is hexadecimal, 1 * 16 + 15
    // = 31.
    const TRenderOptions Given = ParseOptions({"--threshold=$1F", "--seed", "18446744073709551615", "--generations=0", "--gif", "-",
                                               "--every", "2147483647", "--scale", "16", "--connect24"});
    EXPECT_EQ(Given.Threshold, 31) << "the threshold is read as the window reads it";
    // 2^64 - 1, the largest unsigned 64-bit value, which a signed 64-bit parse could not hold.
    EXPECT_EQ(Given.Seed, 18446744073709551615ull);
    EXPECT_EQ(Given.Generations, 0);
    EXPECT_EQ(Given.Gif, "-") << "a lone dash is a file name";
    EXPECT_EQ(Given.Every, 2147483647);
    EXPECT_EQ(Given.Scale, 16);
    EXPECT_TRUE(Given.Connect24);
    // The value starts with a dash like an option does, and its magnitude is one more than
    // INT32_MAX.
    EXPECT_EQ(ParseOptions({"--threshold", "-2147483648"}).Threshold, INT32_MIN) << "a negative number is a value, not an option";
}

TEST(FrameFileName, SixDigitsOrAsManyAsTheLastGenerationNeeds)
{
    EXPECT_EQ(FrameFileName(10, 500), "gen-000010.png");
    EXPECT_EQ(FrameFileName(999999, 999999), "gen-999999.png");
    // The last generation has seven digits, so 10 is padded to seven too and names sort in
    // generation order.
    EXPECT_EQ(FrameFileName(10, 1000000), "gen-0000010.png");
    EXPECT_EQ(FrameFileName(2147483647, 2147483647), "gen-2147483647.png");
}

} // namespace
