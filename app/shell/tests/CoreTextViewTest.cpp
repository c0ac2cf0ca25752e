// The comment rows' text measurement.
#include "shell/widgets/CoreTextView.h"

#include <gtest/gtest.h>

#include "ui/TextMeasurer.h"

namespace shell {
namespace {

TEST(CoreTextView, MeasuresWholePointsFromTheTextHeightAndTheTopPadding) {
    ui::ScopedTextMeasurer metrics(ui::TextMeasurer::fixed());  // 17 points: CJK 17 wide, lines 20.4 high
    struct Case { const char* text; double width; double paddingTop; double paddingLeft; double want; };
    const Case cases[] = {
        {"", 200, 4, 8, 0},                  // not 1 plus the paddings
        {"好评", 200, 4, 8, 29},             // 20.4 + 8 + 1, cut
        {"好评", 200, 4, 80, 29},            // the left padding plays no part
        {"好评", 200, 0, 0, 21},
        {"一二三四五六七八九十一二三", 200, 4, 8, 49},  // 13 glyphs, 11 to a line: two lines, 40.8 + 9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CoreTextView::measureFrameHeightForText(c.text, "Helvetica-Light", 17, c.width, c.paddingTop,
                                                          c.paddingLeft),
                  c.want);
    }
}

TEST(CoreTextView, RealMetricsGiveALineAndAWholeNumber) {
    const double line = ui::TextMeasurer::pango()->measure("好", ui::Font::named("Helvetica-Light", 17)).height;
    const double h = CoreTextView::measureFrameHeightForText("好评如潮", "Helvetica-Light", 17, 280, 4, 8);
    EXPECT_EQ(h, std::trunc(line + 9));
}

}  // namespace
}  // namespace shell
