// The description language: what a short description turns into, and the mistakes it
// names by line.
#include "packgen/Description.h"

#include <gtest/gtest.h>

#include "packgen/Generator.h"

using namespace packgen;

namespace {

// Parses one description that uses every kind of statement and checks the fields each statement
// sets.
TEST(Description, ReadsPackSectionsStylesDrawingsAndLists) {
    const char* text = R"(# a comment
pack version=4 family=1
draw MapRes/bank.png SatelliteRes/bank.png 24x20 badge shape=square fill=#112233   # trailing comment
list-image 1 /location.png
list-point 1 image=1 size=32x30
list-line 60 colour=#3385FF opacity=0.5 weight=4 endcap=1 dash=2
[mapstyle.sty format=102 levels=18 background=#F5F2F0]
line 1001 levels=10-13 colour=#F8B85A casing=#D08A30CC width=4 casing-width=6 round-caps icon=ties
line 1002 levels=14 colour=#FFFFFF width=1 texture=road
place 5001 levels=16-18 icon=bank stretch=1,-2,3,4 text=#2F3E56 halo=#FFFFFF size=9 halo-width=2
building 3001 levels=16-18 wall=#E6DED4 roof=#F2ECE4 outline=#D0C6BA min-height=5 height-scale=0.25
[trafficstyle.sty format=103]
region 2001 levels=1-20 colour=#C9E7B7
)";
    Description d;
    std::string error;
    // Streaming the error shows the parser's message if parsing fails.
    ASSERT_TRUE(parseDescription(text, d, error)) << error;
    EXPECT_EQ(d.pack.version, 4u);
    ASSERT_EQ(d.draws.size(), 1u);
    EXPECT_EQ(d.draws[0].names, (std::vector<std::string>{"MapRes/bank.png", "SatelliteRes/bank.png"}));
    EXPECT_EQ(d.draws[0].width, 24);
    EXPECT_EQ(d.draws[0].height, 20);
    EXPECT_EQ(d.draws[0].attributes.at("fill"), "#112233");
    EXPECT_EQ(d.listPoints[0].image, 1u);
    EXPECT_EQ(d.listPoints[0].height, 30);
    EXPECT_DOUBLE_EQ(d.listLines[0].opacity, 0.5);
    EXPECT_EQ(d.listLines[0].rgb[2], 0xFF);

    ASSERT_EQ(d.files.size(), 2u);
    const StyleFileDecl& map = d.files[0];
    EXPECT_EQ(map.fileIndex, 0);
    EXPECT_EQ(map.levelCount, 18);
    // A background given without alpha gets alpha 0xFF.
    EXPECT_EQ(map.background, (std::array<uint8_t, 4>{0xF5, 0xF2, 0xF0, 0xFF}));
    ASSERT_EQ(map.styles.size(), 4u);
    const LineRecord& road = *map.styles[0].lineStyle;
    // A colour is held as one word with alpha in the top byte, then blue, green and red. So
    // #F8B85A becomes 0xFF5AB8F8, and the casing #D08A30CC takes its alpha CC from its fourth
    // pair.
    EXPECT_EQ(road.colour, 0xFF5AB8F8u);
    EXPECT_EQ(road.casingColour, 0xCC308AD0u);
    EXPECT_EQ(road.flags, 0x11);  // cased, untextured
    EXPECT_EQ(road.capEnd, 1);
    EXPECT_EQ(map.styles[0].icon->name, "ties");
    // A single level such as levels=14 sets both ends of the range.
    EXPECT_EQ(map.styles[1].minLevel, 14);
    EXPECT_EQ(map.styles[1].maxLevel, 14);
    EXPECT_EQ(map.styles[1].lineStyle->flags, 0);  // textured, not cased
    EXPECT_EQ(map.styles[1].lineStyle->texture, "road");
    const StyleDecl& bank = map.styles[2];
    EXPECT_TRUE(bank.point->stretchable);
    // The four stretch values keep their order and their signs.
    EXPECT_EQ(bank.point->insets, (std::array<int8_t, 4>{1, -2, 3, 4}));
    EXPECT_EQ(bank.text->size, 9);
    EXPECT_EQ(bank.text->haloWidth, 2);
    // height-scale=0.25 is stored as 25 hundredths.
    EXPECT_EQ(map.styles[3].building->heightScaleHundredths, 25);
    EXPECT_EQ(map.styles[3].building->minHeight, 5);
    EXPECT_EQ(d.files[1].fileIndex, 1);
    EXPECT_EQ(d.files[1].format, 103u);
}

TEST(Description, NamesTheLineOfEachMistake) {
    struct Case { const char* text; const char* error; };
    const Case cases[] = {
        {"paint x", "line 1: unknown statement \"paint\""},
        {"line 1 levels=1-2 colour=#FFFFFF", "line 1: a style comes after a [style file] header"},
        {"\n[mapstyle.sty]\nline 1 levels=3-1",
         "line 3: expected \"line ID levels=A-B ...\" with levels inside the file's"},
        {"[mapstyle.sty levels=10]\nline 1 levels=9-11",
         "line 2: expected \"line ID levels=A-B ...\" with levels inside the file's"},
        {"[mapstyle.sty]\nline 1 levels=1-5\nline 1 levels=5-9", "line 3: style 1 already has levels here (line 2)"},
        {"[mapstyle.sty]\nregion 1 levels=1 colour=#12345", "line 2: colour must be a colour"},
        {"[mapstyle.sty]\nregion 1 levels=1 color=#123456", "line 2: unknown attribute \"color\""},
        {"[mapstyle.sty]\nicon 1 levels=1", "line 2: needs icon=NAME"},
        {"[mapstyle.sty]\nline 1 levels=1 texture=elevenchars", "line 2: texture must be a name that fits its field"},
        {"[mapstyle.sty]\nlabel 1 levels=1 size=300", "line 2: size must be a number in range"},
        {"[mapstyle.sty]\nbuilding 1 levels=1 height-scale=700", "line 2: height-scale must lie in 0-655.35"},
        {"[style.sty]", "line 1: \"style.sty\" is not a style file name, or is given twice"},
        {"[mapstyle.sty]\n[mapstyle.sty]", "line 2: \"mapstyle.sty\" is not a style file name, or is given twice"},
        {"[mapstyle.sty", "line 1: a section header ends with \"]\""},
        {"draw a.png badge", "line 1: expected \"draw NAME... WxH PAINTER ...\""},
        {"list-point x", "line 1: expected \"list-point ID image=N size=WxH\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Description d;
        std::string error;
        EXPECT_FALSE(parseDescription(c.text, d, error));
        EXPECT_EQ(error, c.error);
    }
}

// These descriptions parse but fail to generate, and the error keeps the line of the statement
// that asked. An icon name becomes an image path by its style file: MapRes/ for mapstyle.sty and
// TrafficRes/ for trafficstyle.sty, so an image drawn for one file does not serve the other. Marks
// and painters are checked only at generation, and a name given twice across draws is reported at
// the second draw.
TEST(Description, GenerationNamesImagesThatAreNotDrawn) {
    struct Case { const char* text; const char* error; };
    const Case cases[] = {
        {"[mapstyle.sty]\nicon 6001 levels=1 icon=subway", "line 2: no image \"MapRes/subway.png\" is drawn"},
        {"draw MapRes/subway.png 8x8 badge\n[trafficstyle.sty]\nicon 6001 levels=1 icon=subway",
         "line 3: no image \"TrafficRes/subway.png\" is drawn"},
        {"draw a.png 8x8 badge mark=moon", "line 1: no mark \"moon\""},
        {"draw a.png 8x8 spray", "line 1: no painter \"spray\""},
        {"draw a.png b.png 8x8 fill\ndraw a.png 4x4 fill", "line 2: \"a.png\" is drawn twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Description d;
        std::vector<GeneratedFile> files;
        std::string error;
        ASSERT_TRUE(parseDescription(c.text, d, error)) << error;
        EXPECT_FALSE(generate(d, files, error));
        EXPECT_EQ(error, c.error);
    }
}

// #RRGGBB reads with alpha FF and #RRGGBBAA with the alpha given, in either case of hex digit. The
// word holds alpha, blue, green, red, from top byte to bottom, so #ff800040 gives 0x400080FF. A
// missing #, four digits, a non-hex digit or a sign are all rejected.
TEST(Description, ReadsColours) {
    struct Case { const char* text; bool ok; uint32_t colour; };
    const Case cases[] = {{"#FF8000", true, 0xFF0080FF}, {"#ff800040", true, 0x400080FF}, {"#000000", true, 0xFF000000},
                          {"FF8000", false, 0}, {"#FF80", false, 0}, {"#GG8000", false, 0}, {"#-F8000", false, 0}};
    for (const Case& c : cases) {
        uint32_t colour = 0;
        EXPECT_EQ(parseColour(c.text, colour), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(colour, c.colour) << c.text;
        }
    }
}

}  // namespace
