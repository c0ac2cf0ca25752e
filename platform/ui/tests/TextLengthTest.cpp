// A key at any length: the text entries lay out what shows and what is about the edit, so a key in
// a pasted text of a hundred thousand characters costs what it costs in a short one, also where it
// mixes directions, and what they show is what one layout of the whole text shows.
#include <fribidi.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <formats/PeakMemory.h>
#include <foundation/Utf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CountingMeasurer.h"
#include "UiTestSupport.h"
#include "controls/RightToLeft.h"
#include "ui/Compositor.h"
#include "ui/Context.h"
#include "ui/Driver.h"
#include "ui/Image.h"
#include "ui/Keyboard.h"
#include "ui/TextField.h"
#include "ui/TextMeasurer.h"
#include "ui/TextView.h"
#include "ui/Window.h"

namespace ui {
namespace {

// A pasted text: Chinese with Latin words and punctuation, or that mixed with text written right to
// left, an Arabic name with a year and brackets among it, and set right to left where it begins
// with a Hebrew word; and the characters a key types into it.
struct Pasted {
    const char* what;
    const char* opening;
    const char* piece;
    const char* typed = "字";
    const char* typedAfterReturn = "甲";
};
const Pasted kPlain{"Chinese and Latin", "", "学而时习之，不亦说乎？Learning with practice, is it not a pleasure? 有朋自远方来，不亦乐乎。"};
const Pasted kPastedTexts[] = {
    kPlain,
    {"an Arabic name among them", "",
     "学而时习之，不亦说乎？Learning (with practice) is it not a pleasure? 有朋自远方来，محمد علي 2024 不亦乐乎。"},
    {"set right to left from a Hebrew word", "שלום ",
     "学而时习之，不亦说乎？Learning (with practice) is it not a pleasure? 有朋自远方来，محمد علي 2024 不亦乐乎。"},
    // Figures in right-to-left text, whose directions are read from far away: amounts (digits read
    // together with their separators) after a Hebrew word, the same after "Re: " (a reply's
    // subject: the line is set left to right, the rest is one run set the other way), one number;
    // edited as figures are, a digit or a sign at a time.
    {"amounts after a Hebrew word", "שלום ", "12,345.67 ", "5", ","},
    {"amounts in a reply's subject", "Re: שלום ", "12,345.67 ", "5", ","},
    {"one long number after a Hebrew word", "שלום ", "0123456789", "5", "-"},
};
// Sentences in Hebrew and Arabic after "Re: " (a reply's subject): one run set the other way, whose
// end shows beside "Re: " and whose start at the line's end, where a caret at the text's end stands.
const Pasted kReplySentences{"sentences in a reply's subject", "Re: ",
                             "שלום לכולם, מה שלומכם היום? אני כותב לכם מהבית. مرحبا بكم في بيتنا، كيف حالكم اليوم؟ ",
                             "ש", "ب"};

// `characters` long, without a line break.
std::string pastedText(size_t characters, const Pasted& pasted = kPlain) {
    std::string text = pasted.opening;
    while (foundation::utf::utf16Length(text) < characters) text += pasted.piece;
    return foundation::utf::utf16Substring(text, 0, characters);
}

struct EntriesOnScreen {
    EntriesOnScreen() {
        window->makeKeyAndVisible();
        // Sizes whose lines (1.2 times) stack up exactly, as Pango's do.
        field->setFont(Font::systemFont(15));
        window->addSubview(field);
        view->setFont(Font::systemFont(10));
        window->addSubview(view);
    }
    testing::VirtualTime time;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    std::shared_ptr<TextField> field = std::make_shared<TextField>(Rect{10, 40, 300, 30});
    std::shared_ptr<TextView> view = std::make_shared<TextView>(Rect{0, 80, 320, 200});
    Driver driver{*window, &time.clock()};
};

// The line a field shows of its whole text: the text, or a secret's dots (one per UTF-16 unit: the
// texts here have neither surrogate pairs nor joined characters).
std::string wholeLineOf(const TextField& field) {
    if (!field.isSecureTextEntry()) return field.text();
    std::string dots;
    for (size_t i = foundation::utf::utf16Length(field.text()); i > 0; --i) dots += TextEntry::kSecretDot;
    return dots;
}

// A location of the field's text as a byte of that line, and back.
size_t byteInWholeLine(const TextField& field, size_t location) {
    if (field.isSecureTextEntry()) return location * std::strlen(TextEntry::kSecretDot);
    return foundation::utf::utf16Substring(field.text(), 0, location).size();
}
size_t locationInWholeLine(const TextField& field, const std::string& line, size_t index) {
    if (field.isSecureTextEntry()) return index / std::strlen(TextEntry::kSecretDot);
    return foundation::utf::utf16Length(std::string_view(line).substr(0, index));
}

// How a line is laid out from its layout's left edge, whatever its direction: one set right to left
// (its first letter's) aligned right, which Pango sets from the left.
TextAlignment fromTheLeft(const std::string& line) {
    for (const char* c = line.c_str(); *c; c = g_utf8_next_char(c)) {
        const FriBidiCharType type = fribidi_get_bidi_type(g_utf8_get_char(c));
        if (FRIBIDI_IS_LETTER(type)) return FRIBIDI_IS_RTL(type) ? TextAlignment::Right : TextAlignment::Left;
    }
    return TextAlignment::Left;
}

// A one-line text drawn as one layout of it, scrolled: what a field draws of it, and its caret.
class WholeLine : public View {
public:
    WholeLine(const TextField& field, double scroll) : View(field.frame()), field_(field), scroll_(scroll) {}
    void draw(Context& context, const Rect&) override {
        const std::string text = wholeLineOf(field_);
        const double width = TextMeasurer::current().measure(text, field_.font()).width;
        const double lineHeight = TextMeasurer::current().lineHeight(field_.font());
        const Rect area = bounds();
        context.save();
        context.clipToRect(area);
        context.drawText(text, {-scroll_, (area.height - lineHeight) / 2, width + 1, lineHeight}, field_.font(),
                         field_.textColor(), fromTheLeft(text), 1, LineBreakMode::Clip);
        context.restore();
        context.setFillColor(Color::withRGB(0, 122 / 255.0, 1));
        context.fillRect(field_.caretRect());
    }

private:
    const TextField& field_;
    double scroll_;
};

}  // namespace

// Scrolled along a long line (its ends, typing there, arrows, a tap, Backspace), a field shows
// what one layout of the whole line shows, scrolled as little as keeps the caret in sight and
// never so far that an end of the text stands inside the field's edge; the caret stands where
// that layout puts it, and a tap finds the place it shows there. A secret's dots the same, and a
// text mixing directions, in the order the whole line sets it in.
TEST(TextLength, AFieldScrolledAlongALongLineShowsWhatTheWholeLineShows) {
    struct Line {
        const Pasted& text;
        bool secret;
    };
    const Line lines[] = {{kPlain, false},          {kPlain, true},           {kPastedTexts[1], false},
                          {kPastedTexts[2], false}, {kPastedTexts[3], false}, {kPastedTexts[4], false},
                          {kPastedTexts[5], false}, {kReplySentences, false}};
    for (const Line& line : lines) {
        SCOPED_TRACE(line.secret ? "a secret" : line.text.what);
        const bool secret = line.secret;
        EntriesOnScreen entries;
        const auto& field = entries.field;
        Driver& driver = entries.driver;
        const TextMeasurer& measurer = TextMeasurer::current();
        field->setSecureTextEntry(secret);
        field->setText(pastedText(3000, line.text));
        ASSERT_TRUE(field->becomeFirstResponder());
        // The field's scroll as one layout of the whole line sets it: where the caret shows there.
        double scroll = 0;
        const auto wholeCaretX = [&] {
            const std::string text = wholeLineOf(*field);
            const double width = measurer.measure(text, field->font()).width;
            const size_t caret = byteInWholeLine(*field, field->caretLocation());
            return measurer.caretRect(text, {caret, false}, field->font(), {width + 1, 1, LineBreakMode::Clip},
                                      fromTheLeft(text)).x;
        };
        const auto keepCaretInSight = [&] {
            const double width = measurer.measure(wholeLineOf(*field), field->font()).width;
            const double shown = field->bounds().width - TextEntry::kCaretWidth;
            const double x = wholeCaretX();
            scroll = std::clamp(std::clamp(scroll, x - shown, x), 0.0, std::max(0.0, width - shown));
        };
        // The place under a point of the field, as the whole line laid out at the scroll puts it.
        const auto wholePlaceAt = [&](double x) {
            const std::string text = wholeLineOf(*field);
            const double width = measurer.measure(text, field->font()).width;
            const TextPosition at = measurer.positionAt(text, {x + scroll, 5}, field->font(),
                                                        {width + 1, 1, LineBreakMode::Clip}, fromTheLeft(text));
            return locationInWholeLine(*field, text, at.index);
        };
        // A key pressed `times` times (the text kept in sight after each), or a tap at an x of the
        // field.
        struct Step {
            const char* what;
            std::function<void()> key;
            int times = 1;
            double tappedX = -1;
        };
        const Step steps[] = {
            {"focused: at the end", [] {}},
            {"typed at the end", [&] { driver.type("新的字"); }},
            {"Home", [&] { driver.moveCaret(CaretMove::LineStart); }},
            {"typed at the start", [&] { driver.type("开头 words "); }},
            {"forty characters on", [&] { driver.moveCaret(CaretMove::Right); }, 40},
            {"three back", [&] { driver.moveCaret(CaretMove::Left); }, 3},
            {"a tap", {}, 0, 100},
            {"End", [&] { driver.moveCaret(CaretMove::LineEnd); }},
            {"ten characters on", [&] { driver.moveCaret(CaretMove::Right); }, 10},
            {"Backspace", [&] { driver.deleteBackward(); }, 5},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            if (step.tappedX >= 0) {
                const size_t place = wholePlaceAt(step.tappedX);
                driver.tap(field->convertPointTo({step.tappedX, 15}, nullptr));
                EXPECT_EQ(field->caretLocation(), place);
            }
            for (int i = 0; i < step.times; ++i) {
                step.key();
                keepCaretInSight();
            }
            keepCaretInSight();
            const double shownX = wholeCaretX() - scroll - TextEntry::kCaretWidth / 2;
            const double shownWidth = field->bounds().width - TextEntry::kCaretWidth;
            EXPECT_NEAR(field->caretRect().x, std::clamp(shownX, 0.0, shownWidth), 1e-6);
            WholeLine reference(*field, scroll);
            for (const double scale : {1, 2}) {
                const ImagePtr drawn = snapshotView(*field, scale), wanted = snapshotView(reference, scale);
                ASSERT_EQ(drawn->pixelWidth(), wanted->pixelWidth());
                size_t differing = 0;
                for (int y = 0; y < drawn->pixelHeight(); ++y)
                    for (int x = 0; x < drawn->pixelWidth(); ++x) differing += drawn->pixel(x, y) != wanted->pixel(x, y);
                EXPECT_EQ(differing, 0u) << "at scale " << scale;
            }
        }
    }
}

// A key pressed in an entry of a pasted text (its caret first put mid-text).
struct Key {
    const char* what;
    bool inField;
    std::function<void(Driver&, const Pasted&)> press;
};

// Each of `keys`, with the frame that shows it, lays out about as much text and reads the
// directions of about as many characters in a text of 100,000 characters as in one of 1,000.
void expectKeysCostAsMuchInAHundredThousandCharacters(const Pasted& pasted, const std::vector<Key>& keys) {
    SCOPED_TRACE(pasted.what);
    // The bytes laid out, and the characters whose directions were read.
    std::vector<size_t> laidOut[2], read[2];
    size_t typed = 0;   // characters the keys put in the field, and in the view
    for (const size_t characters : {1000, 100000}) {
        SCOPED_TRACE(characters);
        auto counting = std::make_shared<testing::CountingMeasurer>(std::make_shared<testing::UnmarkedFixedMeasurer>());
        ScopedTextMeasurer metrics(counting);
        EntriesOnScreen entries;
        const std::string text = pastedText(characters, pasted);
        entries.field->setText(text);
        entries.view->setText(text);
        for (const Key& key : keys) {
            View& entry = key.inField ? static_cast<View&>(*entries.field) : *entries.view;
            if (!entry.isFirstResponder()) {
                ASSERT_TRUE(entry.becomeFirstResponder());
                dynamic_cast<TextEntry&>(entry).setCaretLocation(characters / 2);
                entries.driver.snapshot();
            }
            const size_t before = counting->bytes(), classifiedBefore = charactersClassified();
            key.press(entries.driver, pasted);
            entries.driver.snapshot();
            laidOut[characters > 1000].push_back(counting->bytes() - before);
            read[characters > 1000].push_back(charactersClassified() - classifiedBefore);
        }
        // The keys typed the same in either text.
        const size_t put = foundation::utf::utf16Length(entries.view->text()) +
                           foundation::utf::utf16Length(entries.field->text()) - 2 * characters;
        if (characters == 1000) typed = put;
        EXPECT_EQ(put, typed);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i].what);
        EXPECT_LT(laidOut[1][i], 2 * laidOut[0][i] + 4096) << laidOut[0][i];
        EXPECT_LT(read[1][i], 2 * read[0][i] + 16384) << read[0][i];
    }
}

// Each key, with the frame that shows it, lays out about as much text in a field or a paragraph of
// 100,000 characters as in one of 1,000: in a field the stretch about the caret, in a text view
// the lines about the edit, also where Return parts the paragraph and Backspace joins it again,
// and where the text mixes directions (a name in Arabic among it, or a Hebrew word first).
TEST(TextLength, AKeyLaysOutAsMuchInAHundredThousandCharactersAsInAThousand) {
    const std::vector<Key> keys = {
        {"a character typed in a field", true, [](Driver& d, const Pasted& p) { d.type(p.typed); }},
        {"Backspace in a field", true, [](Driver& d, const Pasted&) { d.deleteBackward(); }},
        {"the caret a character on in a field", true, [](Driver& d, const Pasted&) { d.moveCaret(CaretMove::Right); }},
        {"a character typed in a paragraph", false, [](Driver& d, const Pasted& p) { d.type(p.typed); }},
        {"Return parting the paragraph", false, [](Driver& d, const Pasted&) { d.pressReturn(); }},
        {"Backspace joining it again", false, [](Driver& d, const Pasted&) { d.deleteBackward(); }},
        {"Return and a character", false,
         [](Driver& d, const Pasted& p) {
             d.pressReturn();
             d.type(p.typedAfterReturn);
         }},
        {"Backspace twice, joining it again", false,
         [](Driver& d, const Pasted&) {
             d.deleteBackward();
             d.deleteBackward();
         }},
        // Among figures, the figures after it are set left to right up to the next letter: what
        // shows beside it is their far end.
        {"a Chinese character typed in a field", true, [](Driver& d, const Pasted&) { d.type("字"); }},
    };
    for (const Pasted& pasted : kPastedTexts) expectKeysCostAsMuchInAHundredThousandCharacters(pasted, keys);
}

// The same in a reply's subject pasted whole, "Re: " and sentences in Hebrew and Arabic: a letter
// typed and taken again mid-text, and at the end, where a paste leaves the caret (it shows at the
// line's end, beside the sentences' start, and "Re: " beside their end), in a field and in a text
// view.
TEST(TextLength, AKeyInAReplysSubjectLaysOutAsMuchInAHundredThousandCharactersAsInAThousand) {
    const auto typed = [](Driver& d, const Pasted& p) { d.type(p.typed); };
    const auto backspace = [](Driver& d, const Pasted&) { d.deleteBackward(); };
    const auto atTheEnd = [](Driver& d, const Pasted& p) {
        d.moveCaret(CaretMove::LineEnd);
        d.type(p.typed);
    };
    const std::vector<Key> keys = {
        {"a letter typed in a field", true, typed},         {"Backspace in a field", true, backspace},
        {"End and a letter typed in a field", true, atTheEnd}, {"Backspace at the field's end", true, backspace},
        {"a letter typed in a paragraph", false, typed},   {"Backspace in a paragraph", false, backspace},
        {"End and a letter typed in a paragraph", false, atTheEnd}, {"Backspace at the paragraph's end", false, backspace},
    };
    expectKeysCostAsMuchInAHundredThousandCharacters(kReplySentences, keys);
}

// A key in a secret (a password field) holding a pasted text of 100,000 characters, with the frame
// that shows it, lays out and holds about as much as in one of 1,000: the dots about the caret, its
// characters found there, not one dot per character of the whole text. The caret goes on passing
// the dots as the characters, to either end of the text and where a tap puts it.
TEST(TextLength, AKeyInASecretTakesAsMuchInAHundredThousandCharactersAsInAThousand) {
    struct Key {
        const char* what;
        std::function<void(Driver&, TextField&)> press;
    };
    const auto dot = [](const TextField& field) {
        return TextMeasurer::current().measure(TextEntry::kSecretDot, field.font()).width;
    };
    const Key keys[] = {
        {"a character typed", [](Driver& d, TextField&) { d.type("字"); }},
        {"Backspace", [](Driver& d, TextField&) { d.deleteBackward(); }},
        {"the caret a character on", [](Driver& d, TextField&) { d.moveCaret(CaretMove::Right); }},
        {"a character selected back", [](Driver& d, TextField&) { d.moveCaret(CaretMove::Left, true); }},
        {"End", [](Driver& d, TextField&) { d.moveCaret(CaretMove::LineEnd); }},
        {"a tap three dots left of the caret",
         [&](Driver& d, TextField& f) {
             d.tap(f.convertPointTo({f.caretRect().center().x - 2.6 * dot(f), 15}, nullptr));
         }},
        {"Home", [](Driver& d, TextField&) { d.moveCaret(CaretMove::LineStart); }},
    };
    std::vector<size_t> laidOut[2], held[2];
    for (const size_t characters : {1000, 100000}) {
        SCOPED_TRACE(characters);
        auto counting = std::make_shared<testing::CountingMeasurer>(TextMeasurer::fixed());
        ScopedTextMeasurer metrics(counting);
        EntriesOnScreen entries;
        TextField& field = *entries.field;
        field.setSecureTextEntry(true);
        field.setText(pastedText(characters));
        ASSERT_TRUE(field.becomeFirstResponder());
        field.setCaretLocation(characters / 2);
        // Once first: the text's storage grows as the first character goes in.
        entries.driver.type("字");
        entries.driver.deleteBackward();
        snapshotView(field, 2);
        for (const Key& key : keys) {
            SCOPED_TRACE(key.what);
            const size_t before = counting->bytes();
            const auto peak = formats::testing::peakBytesDuring([&] {
                key.press(entries.driver, field);
                snapshotView(field, 2);
            });
            laidOut[characters > 1000].push_back(counting->bytes() - before);
            held[characters > 1000].push_back(peak.value_or(0));
            const Rect caret = field.caretRect();
            EXPECT_TRUE(caret.x >= 0 && caret.maxX() <= field.bounds().width) << caret.x;
        }
        EXPECT_EQ(field.caretLocation(), 0u);
        EXPECT_EQ(field.caretRect().x, 0);
        EXPECT_EQ(field.text(), pastedText(characters));
        // The tap, from the end: three characters before it.
        entries.driver.moveCaret(CaretMove::LineEnd);
        const double end = field.caretRect().x;
        EXPECT_GT(end, field.bounds().width - 2 * TextEntry::kCaretWidth);
        keys[5].press(entries.driver, field);
        EXPECT_EQ(field.caretLocation(), characters - 3);
        EXPECT_EQ(field.caretRect().x, end - 3 * dot(field));
    }
    for (size_t i = 0; i < std::size(keys); ++i) {
        SCOPED_TRACE(keys[i].what);
        EXPECT_LT(laidOut[1][i], 2 * laidOut[0][i] + 4096) << laidOut[0][i];
        EXPECT_LT(held[1][i], 2 * held[0][i] + 16384) << held[0][i];
    }
}

}  // namespace ui
