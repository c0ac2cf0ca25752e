#include "ui/TextMeasurer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "draw/PangoText.h"
#include "ui/Compositor.h"
#include "ui/Label.h"

namespace ui {

TEST(TextMeasurer, FixedMetricsCountHalfWidthAsciiAndFullWidthCjk) {
    FixedTextMeasurer m;
    const Font f = Font::systemFont(16);
    struct Case { const char* text; TextLayoutRequest request; Size want; };
    const Case cases[] = {
        {"abcd", {0, 1}, {32, 19.2}},
        {"温馨提示", {0, 1}, {64, 19.2}},
        {"温馨ab", {0, 1}, {48, 19.2}},
        {"温馨提示温馨提示", {40, 0}, {32, 4 * 19.2}},   // two glyphs per line
        {"温馨提示温馨提示", {40, 2}, {32, 2 * 19.2}},   // cut at two lines
        {"ab\ncd", {0, 0}, {16, 2 * 19.2}},
        {"", {0, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Size s = m.measure(c.text, f, c.request);
        EXPECT_DOUBLE_EQ(s.width, c.want.width);
        EXPECT_NEAR(s.height, c.want.height, 1e-9);
    }
}

TEST(TextMeasurer, PangoMeasuresCjkWithTheBundledFont) {
    const auto pango = TextMeasurer::pango();
    const Size one = pango->measure("温", Font::systemFont(16));
    const Size four = pango->measure("温馨提示", Font::systemFont(16));
    EXPECT_NEAR(one.width, 16, 1.5);  // a CJK glyph is about one em wide
    EXPECT_NEAR(four.width, 64, 3);
    EXPECT_GT(four.height, 16);
    const Size wrapped = pango->measure("温馨提示温馨提示", Font::systemFont(16), {40, 0});
    EXPECT_LE(wrapped.width, 40);
    EXPECT_GT(wrapped.height, 3 * one.height);
    // A truncating line-break mode cuts only at a line limit; without one the text wraps.
    const Size unlimited = pango->measure("温馨提示温馨提示", Font::systemFont(16), {40, 0, LineBreakMode::TruncateTail});
    EXPECT_EQ(unlimited.height, wrapped.height);
    const Size twoLines = pango->measure("温馨提示温馨提示", Font::systemFont(16), {40, 2, LineBreakMode::TruncateTail});
    EXPECT_LT(twoLines.height, 2.5 * one.height);
    // The limit is for the whole text, paragraphs included, whatever the line-break mode.
    for (LineBreakMode mode : {LineBreakMode::CharWrap, LineBreakMode::WordWrap, LineBreakMode::TruncateTail}) {
        const Size paragraphs = pango->measure("温馨\n提示\n温馨\n提示温馨提示温馨提示", Font::systemFont(16), {40, 2, mode});
        EXPECT_EQ(paragraphs.height, twoLines.height);
    }
}

TEST(TextMeasurer, LabelSizesFollowTheInstalledMeasurer) {
    ScopedTextMeasurer fixed(TextMeasurer::fixed());
    Label label({0, 0, 100, 20});
    label.setFont(Font::systemFont(20));
    label.setText("对不起网络读写错误");
    label.sizeToFit();
    EXPECT_EQ(label.frame().size(), (Size{180, 24}));
    label.setNumberOfLines(0);
    EXPECT_EQ(label.sizeThatFits({100, 0}), (Size{100, 48}));
}

}  // namespace ui

namespace ui {

// Rows wrapped inside a word (the comment list's rows wrap by character) get no hyphen: the first
// row of "and review" shows the letters that fit just as they show alone.
TEST(TextMeasurer, RowsWrappedByCharacterGetNoHyphen) {
    const Font font = Font::systemFont(16);
    const double width = TextMeasurer::pango()->measure("and rev", font).width + 1;
    const double line = TextMeasurer::pango()->lineHeight(font);
    Label wrapped({0, 0, width, 0}), alone({0, 0, width, line});
    for (Label* label : {&wrapped, &alone}) {
        label->setFont(font);
        label->setBackgroundColor(Color::whiteColor());
    }
    wrapped.setNumberOfLines(0);
    wrapped.setLineBreakMode(LineBreakMode::CharWrap);
    wrapped.setText("and review");
    wrapped.setFrame({0, 0, width, wrapped.sizeThatFits({width, 0}).height});
    ASSERT_GT(wrapped.frame().height, 1.5 * line);   // two rows
    alone.setText("and rev");
    const ImagePtr rows = snapshotView(wrapped, 2), first = snapshotView(alone, 2);
    int differing = 0;
    for (int y = 0; y < first->pixelHeight(); ++y)
        for (int x = 0; x < first->pixelWidth(); ++x) differing += rows->rgbaAt(x, y).r != first->rgbaAt(x, y).r;
    EXPECT_EQ(differing, 0);
}

// The caret stops found about a place without reading the whole text are the whole text's there,
// reaching past the place on both sides: flags paired from the start of their run, letters with
// accents, a joined family, line breaks with CR LF, ill-formed bytes, Chinese among Latin.
TEST(TextMeasurer, TheCaretStopsAboutAPlaceAreTheWholeTextsThere) {
    const std::string texts[] = {
        "ab🇨🇳🇯🇵🇺🇸cd",
        "xe\u0301e\u0301yz\u0301w",
        "学而👨\u200d👩\u200d👧时习",
        "一\r\n二\r三\n\n四五",
        std::string("ab\xff\xfe") + "学cd",
        "Learning, 有朋自远方来。",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::vector<size_t> whole = pango_text::caretStops(text);
        for (size_t location = 0; location <= whole.back(); ++location) {
            SCOPED_TRACE(location);
            const std::vector<size_t> about = pango_text::caretStopsAround(text, location);
            const auto from = std::find(whole.begin(), whole.end(), about.front());
            ASSERT_LE(about.size(), size_t(whole.end() - from));
            EXPECT_TRUE(std::equal(about.begin(), about.end(), from));
            // As far as the stops on either side of the location.
            const auto before = std::lower_bound(whole.begin(), whole.end(), location);
            const auto after = std::upper_bound(whole.begin(), whole.end(), location);
            EXPECT_LE(about.front(), before == whole.begin() ? 0 : *(before - 1));
            EXPECT_GE(about.back(), after == whole.end() ? whole.back() : *after);
        }
    }
}

}  // namespace ui
