/*
 * Checks the color helpers: reading colors from hex text, from lower-case names in a table and
 * from brace-wrapped component lists, writing them back as hex or component text, reading
 * components from RGB and grey colors, deriving clamped colors, and drawing random colors. Most
 * cases run from tables under SCOPED_TRACE, so a failure names its input. rgbHex turns a color
 * back into a 24-bit number so that results compare as plain integers.
 */
#include "shell/ColorExpanded.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

using ui::Color;

// Leading blanks and an optional 0x or 0X are skipped and the digits are read up to the first
// non-hex character. A leading '#', an empty text or a text without a hex digit gives no color.
TEST(ColorExpanded, HexStringReadsOneHexNumber) {
    struct Case { const char* text; std::optional<uint32_t> want; };
    // A want of nullopt means the text must be refused.
    const Case cases[] = {
        {"0xf3f3f3", 0xf3f3f3}, {"f3f3f3", 0xf3f3f3}, {"  0XF3F3F3", 0xf3f3f3}, {"f3f3f3zz", 0xf3f3f3},
        {"ff", 0x0000ff},         // short texts are small numbers: blue only
        {"1ff8000", 0xff8000},    // bits past 24 are dropped
        {"ffffffffffff", 0xffffff},  // saturates, then loses the high bits
        {"0x", 0x000000},         // no digit after the prefix: the 0 is the number
        {"#f3f3f3", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt}, {"g00", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto color = colorWithHexString(c.text);
        // The presence of a value is checked first, so a refused text is never dereferenced.
        ASSERT_EQ(color.has_value(), c.want.has_value());
        if (c.want) { EXPECT_EQ(rgbHex(*color), *c.want); }
    }
}

// Only exact lower-case entries match, and both the grey and gray spellings are present.
TEST(ColorExpanded, NamesAreLowerCaseEntriesOfTheTable) {
    struct Case { const char* name; std::optional<uint32_t> want; };
    const Case cases[] = {
        {"white", 0xffffff}, {"aliceblue", 0xf0f8ff}, {"yellowgreen", 0x9acd32},
        {"grey", 0x808080}, {"gray", 0x808080}, {"darkslategrey", 0x2f4f4f},
        {"White", std::nullopt}, {"whit", std::nullopt}, {"", std::nullopt},
        {"white#ffffff,black", std::nullopt},  // would match across two entries of the table text
    };
    // Misses must stay misses once the memo holds earlier answers.
    for (int round = 0; round < 2; ++round) {  // the second round answers from the memo
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " round " << round);
            const auto color = colorWithName(c.name);
            ASSERT_EQ(color.has_value(), c.want.has_value());
            if (c.want) { EXPECT_EQ(rgbHex(*color), *c.want); }
        }
    }
    // The table's white equals withRGB(1, 1, 1) exactly, not just in its hex digits.
    EXPECT_EQ(colorWithName("white"), Color::withRGB(1, 1, 1));
}

// Two numbers give a white and alpha, and four give RGBA. Blanks around braces and commas and
// exponent forms are accepted; -2 clamps to 0.
TEST(ColorExpanded, StringReadsTwoOrFourNumbers) {
    EXPECT_EQ(colorWithString("{0.5, 1}"), Color::withWhite(0.5, 1));
    EXPECT_EQ(colorWithString(" { 1,0 , 0,0.25 } "), Color::withRGB(1, 0, 0, 0.25));
    EXPECT_EQ(colorWithString("{1e-1, -2}"), Color::withWhite(0.1, 0));  // components clamp to [0, 1]
    // Refused inputs include wrong counts, a missing comma or brace, trailing text, non-finite
    // values, hex numbers and empty components.
    for (const char* bad : {"{1, 0, 0}", "{1}", "{}", "{1, 0, 0, 1, 1}", "{1 0}", "{1, 0} x", "{1, 0",
                            "1, 0}", "{a, 1}", "{nan, 1}", "{inf, 1}", "{0x1, 1}", "{., 1}", "{1,, 0}"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(colorWithString(bad).has_value());
    }
}

TEST(ColorExpanded, WritesHexAndComponentTexts) {
    EXPECT_EQ(hexStringFromColor(Color::redColor()), "FF0000");
    // 0.5 * 255 = 127.5 rounds to 128, which is 0x80.
    EXPECT_EQ(hexStringFromColor(Color::withWhite(0.5)), "808080");  // 127.5 rounds up
    // Each 0-255 component is written as two upper-case digits: 171 becomes AB.
    EXPECT_EQ(hexStringFromColor(Color::withRGB255(1, 2, 171)), "0102AB");
    // A grey writes its two components and an RGB color writes four, each to three decimals.
    EXPECT_EQ(stringFromColor(Color::withWhite(0.5, 1)), "{0.500, 1.000}");
    EXPECT_EQ(stringFromColor(Color::withRGB(1, 0, 0.25, 0.5)), "{1.000, 0.000, 0.250, 0.500}");
    // Three decimals hold these values exactly, so the text parses back to an equal color.
    EXPECT_EQ(colorWithString(*stringFromColor(Color::withRGB(0.2, 0.4, 0.6, 0.8))),
              Color::withRGB(0.2, 0.4, 0.6, 0.8));
    for (uint32_t hex : {0x000000u, 0xf3f3f3u, 0x9acd32u, 0xffffffu}) EXPECT_EQ(rgbHex(colorWithRGBHex(hex)), hex);
}

TEST(ColorExpanded, ReadsComponentsOfBothModels) {
    double r = -1, g = -1, b = -1, a = -1;
    // A grey copies its white into red and green, and the null blue pointer is skipped, so b keeps
    // -1.
    ASSERT_TRUE(red(Color::withWhite(0.25, 0.5), &r, &g, nullptr, &a));  // only the given outputs
    EXPECT_EQ(r, 0.25);
    EXPECT_EQ(g, 0.25);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(a, 0.5);
    EXPECT_EQ(arrayFromRGBAComponents(Color::withRGB(0.1, 0.2, 0.3, 0.4)), (std::array<double, 4>{0.1, 0.2, 0.3, 0.4}));
    EXPECT_TRUE(canProvideRGBComponents(Color::withWhite(1)));
    EXPECT_EQ(colorSpaceString(ui::ColorSpaceModel::Pattern), "kCGColorSpaceModelPattern");
    EXPECT_EQ(colorSpaceString(ui::ColorSpaceModel::Unknown), "kCGColorSpaceModelUnknown");
    // A model value outside the named ones gets this fallback text.
    EXPECT_EQ(colorSpaceString(ui::ColorSpaceModel(7)), "Not a valid color space");
}

TEST(ColorExpanded, DerivedColorsClampEachComponent) {
    const Color c = Color::withRGB(0.5, 0.25, 1, 0.5);
    // 0.5 * 3 and 1 * 3 clamp to 1, while 0.25 * 3 = 0.75.
    EXPECT_EQ(colorByMultiplyingBy(c, 3), Color::withRGB(1, 0.75, 1, 0.5));   // alpha factor 1
    // 0.5 - 0.5 = 0, 0.25 - 0.5 clamps to 0, and 1 - 0.5 = 0.5.
    EXPECT_EQ(colorByAdding(c, -0.5), Color::withRGB(0, 0, 0.5, 0.5));        // alpha amount 0
    // Each component is raised to at least 0.4, so only green (0.25) moves.
    EXPECT_EQ(colorByLighteningTo(c, 0.4), Color::withRGB(0.5, 0.4, 1, 0.5));
    // Each component is capped at 0.4, so red and blue drop and green stays.
    EXPECT_EQ(colorByDarkeningTo(c, 0.4), Color::withRGB(0.4, 0.25, 0.4, 0.5));
    // Alpha 0.5 + 2 clamps to 1.
    EXPECT_EQ(colorByAddingRed(c, 0, 0, 0, 2), Color::withRGB(0.5, 0.25, 1, 1));
    // A grey takes part with its white as red, green and blue.
    EXPECT_EQ(colorByMultiplyingByRed(Color::withWhite(0.5), 1, 0, 2, 1), Color::withRGB(0.5, 0, 1, 1));
    // Pure green maps to a grey equal to green's weight of 0.7152, and alpha carries over.
    const Color green = colorByLuminanceMapping(Color::withRGB(0, 1, 0, 0.5));
    EXPECT_EQ(green.model(), ui::ColorSpaceModel::Monochrome);
    EXPECT_DOUBLE_EQ(green.white(), 0.7152);
    EXPECT_EQ(green.alpha(), 0.5);
}

TEST(ColorExpanded, ColorArgumentVariantsUseTheArgumentsComponents) {
    const Color c = Color::withRGB(0.5, 0.25, 1, 0.5);
    const Color other = Color::withRGB(0.5, 1, 0.2, 1);
    // The components pair up channel by channel: 0.5*0.5, 0.25*1, 1*0.2 and alpha 0.5*1.
    EXPECT_EQ(colorByMultiplyingByColor(c, other), Color::withRGB(0.25, 0.25, 0.2, 0.5));
    // 0.25 + 1, 1 + 0.2 and alpha 0.5 + 1 all clamp to 1.
    EXPECT_EQ(colorByAddingColor(c, other), Color::withRGB(1, 1, 1, 1));
    EXPECT_EQ(colorByLighteningToColor(c, other), Color::withRGB(0.5, 1, 1, 1));
    // A grey argument of 0.3 acts as 0.3 on every colour channel, and the result is the
    // per-channel minimum.
    EXPECT_EQ(colorByDarkeningToColor(c, Color::withWhite(0.3)), Color::withRGB(0.3, 0.25, 0.3, 0.5));
}

TEST(ColorExpanded, RandomColorIsOpaqueAndFollowsTheSeed) {
    srandom(7);
    const Color first = randomColor();
    // Alpha is always 1, whatever is drawn.
    EXPECT_EQ(first.alpha(), 1);
    srandom(7);
    EXPECT_EQ(randomColor(), first);  // drawn from random(), so the seed repeats it
}

}  // namespace
}  // namespace shell
