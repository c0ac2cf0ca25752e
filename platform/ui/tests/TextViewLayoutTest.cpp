// A long paragraph of a text view, laid out a few lines at a time and edited, stands as a layout
// of the whole paragraph does (the real text layout).
#include <gtest/gtest.h>

#include <foundation/Utf.h>

#include <functional>
#include <string>
#include <vector>

#include "CountingMeasurer.h"
#include "controls/TextViewLayout.h"
#include "ui/TextMeasurer.h"

namespace ui {
namespace {

const Font kParagraphFont = Font::systemFont(16);

// Some 4,000 characters and no line break: Chinese with its punctuation, Latin words, digits after
// Chinese, a flag, a family, a word longer than a line, and `words` among them; `opening` first.
std::string longParagraph(const std::string& words = "", const std::string& opening = "") {
    const std::string piece = "学而时习之，不亦说乎？Learning with practice, is it not a pleasure? " + words +
                              "有朋2024年自远方来🇨🇳，不亦乐乎。👨\u200d👩\u200d👧 "
                              "https://example.com/a/very/long/address/longer/than/a/line/of/the/view ";
    std::string text = opening;
    while (foundation::utf::utf16Length(text) < 4000) text += piece;
    return text;
}

// The caret at every line's start (as that line's and as the end of the one before) and the
// place under a point of every line, as a layout of the whole text gives them.
struct CaretsAndPlaces {
    std::vector<Rect> carets;
    std::vector<TextPosition> places;
};

CaretsAndPlaces caretsAndPlaces(const std::vector<TextLine>& lines, const std::function<Rect(TextPosition)>& caretAt,
                                const std::function<TextPosition(Point)>& placeAt) {
    CaretsAndPlaces found;
    for (size_t i = 0; i < lines.size(); ++i) {
        found.carets.push_back(caretAt({lines[i].start, false}));
        found.carets.push_back(caretAt({lines[i].start, true}));
        found.places.push_back(placeAt({double(i * 37 % 190), lines[i].top + lines[i].height / 2}));
    }
    return found;
}

}  // namespace

// Whatever the edit (a character typed or taken again, a word pushed down a line, most of a word
// longer than a line deleted so that what is left moves up, lines pasted or deleted, an edit
// before the lines after another were laid out, at the start or the end, Return parting the
// paragraph and Backspace joining it again, line breaks of every kind pasted and deleted), every
// line begins where the whole text laid out anew begins it, and the caret and the place under a
// finger are where that layout puts them; also where words written right to left (whose direction,
// and that of the digits, signs and brackets about them, comes from lines away) stand among the
// others or set the whole paragraph right to left, or Thai (broken into words by a dictionary) does.
// Each caret and place is found in a few lines about it, not in a layout of the whole paragraph.
TEST(TextViewLayout, ALongParagraphEditedStandsAsItsWholeLayout) {
    struct Words {
        const char* what;
        std::string words;
        std::string opening;
    };
    const std::string rightToLeft = "שלום עולם 123 (محمد علي ٢٠٢٤) «اسم» 45% ";
    const Words among[] = {
        {"as written", "", ""},
        {"with words written right to left", rightToLeft, ""},
        {"set right to left by a Hebrew word first", rightToLeft, "שלום "},
        {"with Thai, broken into words by a dictionary", "ภาษาไทยเป็นภาษาที่มีวรรณยุกต์เช่นเดียวกับภาษาจีน ", ""},
    };
    for (const Words& variant : among) {
        SCOPED_TRACE(variant.what);
        std::string text = longParagraph(variant.words, variant.opening);
        auto counting = std::make_shared<testing::CountingMeasurer>(TextMeasurer::pango());
        ScopedTextMeasurer metrics(counting);
        TextViewLayout layout(text);
        const TextViewLayout::Style style{kParagraphFont, {190, 0, LineBreakMode::WordWrap}, TextAlignment::Left};
        layout.layOut(style);
        const TextMeasurer& measurer = TextMeasurer::current();
        // Bytes [start, end) of the text replaced, as a view makes an edit.
        const auto replace = [&](size_t start, size_t end, const std::string& replacement) {
            layout.layOutThroughByte(end);
            text.replace(start, end - start, replacement);
            layout.edited(start, end, start + replacement.size());
        };
        const auto middle = [&](const char* marker) { return text.find(marker, text.size() / 2); };
        size_t parted = 0;   // where Return parted the paragraph
        struct Edit {
            const char* what;
            std::function<void()> make;
        };
        const Edit edits[] = {
            {"a character typed", [&] { replace(middle("习"), middle("习"), "字"); }},
            {"taken again", [&] { replace(middle("字"), middle("字") + 3, ""); }},
            {"a space before a word", [&] { replace(middle("Learning"), middle("Learning"), " "); }},
            {"most of a long word deleted", [&] { replace(middle("https://") + 8, middle("https://") + 70, ""); }},
            {"lines pasted", [&] { replace(middle("有朋"), middle("有朋"), longParagraph(variant.words).substr(0, 700)); }},
            {"lines deleted", [&] { replace(text.find("有朋", 900), text.find("有朋", 2500), ""); }},
            {"an edit before the lines after another were laid out", [&] {
                 replace(text.find("不亦", text.size() * 3 / 4), text.find("不亦", text.size() * 3 / 4), "乙丙");
                 replace(text.find("不亦", text.size() / 4), text.find("不亦", text.size() / 4) + 6, "");
             }},
            {"typed at the start", [&] { replace(0, 0, "甲"); }},
            {"typed at the end", [&] { replace(text.size(), text.size(), "乙"); }},
            {"Return in the middle: the paragraph parted", [&] {
                 parted = middle("有朋");
                 replace(parted, parted, "\n");
             }},
            {"the line break deleted: joined again", [&] { replace(parted, parted + 1, ""); }},
            {"lines with breaks of every kind pasted", [&] {
                 replace(middle("Learning"), middle("Learning"), "甲\r\n乙\n\n丙 words\r丁\u2029" + longParagraph().substr(0, 400));
             }},
            {"a selection across the breaks deleted", [&] {
                 replace(text.find("甲\r\n"), text.find("丙 words") + 3, "");
             }},
            {"a \\r meeting a \\n", [&] {
                 const size_t cr = text.find("\r");
                 replace(cr + 1, text.find("\u2029", cr), "\n");
             }},
            {"the character typed at the start taken again: its first letter is the one after it", [&] {
                 replace(0, 3, "");
             }},
            {"paragraphs of no letter after the first, set as it is", [&] {
                 replace(text.find("Learning"), text.find("Learning"), "\n12 + 34 = 46 (۵)\n\n");
             }},
        };
        for (const Edit& edit : edits) {
            SCOPED_TRACE(edit.what);
            edit.make();
            const std::vector<TextLine> lines = measurer.lines(text, style.font, style.request, style.alignment);
            const CaretsAndPlaces whole = caretsAndPlaces(
                lines, [&](TextPosition p) { return measurer.caretRect(text, p, style.font, style.request, style.alignment); },
                [&](Point p) { return measurer.positionAt(text, p, style.font, style.request, style.alignment); });
            const size_t before = counting->bytes();
            const CaretsAndPlaces laid = caretsAndPlaces(
                lines, [&](TextPosition p) { return layout.caretRect(p); }, [&](Point p) { return layout.positionAt(p); });
            EXPECT_LT(counting->bytes() - before, 3 * lines.size() * text.size() / 8);
            EXPECT_EQ(layout.height(), lines.back().top + lines.back().height);
            ASSERT_EQ(laid.carets.size(), whole.carets.size());
            for (size_t i = 0; i < whole.carets.size(); ++i) {
                EXPECT_EQ(laid.carets[i], whole.carets[i]) << "line " << i / 2;
                if (laid.carets[i] != whole.carets[i]) break;
            }
            EXPECT_EQ(laid.places, whole.places);
        }
    }
}

// One word over and over: a word put in moves every line after it one word on, so the lines laid
// out about it never meet those that stood there, which stand in past them. An edit before those
// were laid out meets its own lines at once: the lines standing in past the first edit's are still
// to be laid out, not taken as the paragraph's.
TEST(TextViewLayout, AnEditBeforeTheLinesAfterAnotherWereLaidOutLaysThemOutStill) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "ab ";
    TextViewLayout layout(text);
    const TextViewLayout::Style style{kParagraphFont, {190, 0, LineBreakMode::WordWrap}, TextAlignment::Left};
    layout.layOut(style);
    const auto replace = [&](size_t start, size_t end, const std::string& replacement) {
        layout.layOutThroughByte(end);
        text.replace(start, end - start, replacement);
        layout.edited(start, end, start + replacement.size());
    };
    const TextMeasurer& measurer = TextMeasurer::current();
    for (const size_t added : {3, 6}) {
        SCOPED_TRACE(added);
        replace(text.size() * 3 / 4 / 3 * 3, text.size() * 3 / 4 / 3 * 3, text.substr(0, added));
        replace(text.size() / 4 / 3 * 3, text.size() / 4 / 3 * 3 + 3, "ab ");
        const std::vector<TextLine> lines = measurer.lines(text, style.font, style.request, style.alignment);
        const CaretsAndPlaces whole = caretsAndPlaces(
            lines, [&](TextPosition p) { return measurer.caretRect(text, p, style.font, style.request, style.alignment); },
            [&](Point p) { return measurer.positionAt(text, p, style.font, style.request, style.alignment); });
        const CaretsAndPlaces laid = caretsAndPlaces(
            lines, [&](TextPosition p) { return layout.caretRect(p); }, [&](Point p) { return layout.positionAt(p); });
        // The carets and places laid out every line: the height is theirs.
        EXPECT_EQ(layout.height(), lines.back().top + lines.back().height);
        EXPECT_EQ(laid.carets, whole.carets);
        EXPECT_EQ(laid.places, whole.places);
    }
}

}  // namespace ui
