// Keywords take their own font and colour at their first occurrence only.
#include "shell/widgets/DetailTextView.h"

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "ui/Compositor.h"

namespace shell {
namespace {

const ui::Color kRed = ui::Color::withRGB(1, 0, 0);
const ui::Color kBlack = ui::Color::blackColor();

// Whether a glyph cell (in points, 20-point glyphs on a picture at scale 2) holds ink of a colour.
bool cellHas(const ui::Image& image, int column, int line, bool red) {
    for (int y = line * 52; y < line * 52 + 48; ++y)
        for (int x = column * 40; x < column * 40 + 40; ++x) {
            const auto p = image.rgbaAt(x, y);
            if (p.a > 200 && (red ? p.r > 200 && p.g < 80 : p.r < 80)) return true;
        }
    return false;
}

TEST(DetailTextView, HighlightsTheFirstOccurrenceOfEachKeywordOnly) {
    DetailTextView view({0, 0, 200, 30});
    view.setText("光学与光学实验", ui::Font::systemFont(20), kBlack);
    view.setKeyWordTextArray({"光学", "力学", "", "实验"}, ui::Font::boldSystemFont(20), kRed);
    const auto& runs = view.resultAttributedString().runs();
    ASSERT_EQ(runs.size(), 3u);  // the whole text, then "光学" at 0 and "实验" at 15; "力学" does not occur
    EXPECT_EQ(runs[1].location, 0u);
    EXPECT_EQ(runs[1].length, 6u);
    EXPECT_EQ(runs[2].location, 15u);
    EXPECT_EQ(runs[2].color, kRed);

    const ui::ImagePtr shot = ui::snapshotView(view, 2);
    ASSERT_TRUE(shot->writePng(testsupport::snapshotPath("keyword-label.png")));
    const bool redCells[] = {true, true, false, false, false, true, true};
    for (int column = 0; column < 7; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(cellHas(*shot, column, 0, true), redCells[column]);
        EXPECT_EQ(cellHas(*shot, column, 0, false), !redCells[column]);
    }
}

TEST(DetailTextView, StaysBlankWithoutTextAndCutsWhatDoesNotFit) {
    DetailTextView blank({0, 0, 100, 30});
    blank.setKeyWordTextArray({"光学"}, ui::Font::boldSystemFont(20), kRed);
    const ui::ImagePtr empty = ui::snapshotView(blank, 2);
    for (int y = 0; y < 60; y += 3)
        for (int x = 0; x < 200; x += 3) ASSERT_EQ(empty->rgbaAt(x, y).a, 0);

    // Five glyphs per 100-point line; 40 points hold one whole line of the two.
    DetailTextView cut({0, 0, 100, 40});
    cut.setText("一二三四五六七八九十", ui::Font::systemFont(20), kBlack);
    const ui::ImagePtr shot = ui::snapshotView(cut, 2);
    EXPECT_TRUE(cellHas(*shot, 0, 0, false));
    for (int y = 56; y < 80; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(shot->rgbaAt(x, y).a, 0) << x << "," << y;
}

}  // namespace
}  // namespace shell
