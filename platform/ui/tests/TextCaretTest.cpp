// The caret of the text entries: placed by taps, moved by the arrow keys, Home and End, edited
// at by typing, Backspace and Delete, drawn while the entry has the focus and kept in sight.
#include <gtest/gtest.h>

#include <foundation/Utf.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "ui/Compositor.h"
#include "ui/Context.h"
#include "ui/Driver.h"
#include "ui/Image.h"
#include "ui/Keyboard.h"
#include "ui/Pasteboard.h"
#include "ui/Screen.h"
#include "ui/TextField.h"
#include "ui/TextMeasurer.h"
#include "ui/TextView.h"
#include "ui/Window.h"

namespace ui {
namespace {

// Fixed metrics at 10 points: a Chinese character 10 wide, a Latin one 5, lines 12 high. The view's
// text is 200 wide (its insets take 5 a side): twenty Chinese characters a line.
constexpr double kLine = 12;
const std::string kPoem = "春眠不觉晓处处闻啼鸟夜来风雨声花落知多少";   // 20 characters, one line

struct CaretFixture {
    CaretFixture() {
        window->makeKeyAndVisible();
        view->setFont(Font::systemFont(10));
        window->addSubview(view);
        field->setFont(Font::systemFont(10));
        window->addSubview(field);
    }
    // A point of the view's text layout (its content, wherever it is scrolled), in the window.
    Point inText(Point p) const {
        const EdgeInsets inset = view->textContainerInset();
        return view->convertPointTo({inset.left + p.x, inset.top + p.y}, nullptr);
    }
    // The caret's line in the view (0 the first).
    int caretLine() const { return int((view->caretRect().y - view->textContainerInset().top) / kLine); }

    testing::VirtualTime time;
    ScopedTextMeasurer metrics{TextMeasurer::fixed()};
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    std::shared_ptr<TextView> view = std::make_shared<TextView>(Rect{20, 100, 210, 100});
    std::shared_ptr<TextField> field = std::make_shared<TextField>(Rect{20, 300, 100, 30});
    Driver driver{*window, &time.clock()};
};

// A 16-point text view on a window, laid out and drawn by the real text layout.
struct PangoViewFixture {
    explicit PangoViewFixture(const Rect& frame) : view(std::make_shared<TextView>(frame)) {
        view->setFont(Font::systemFont(16));
        window->addSubview(view);
    }

    testing::VirtualTime time;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    std::shared_ptr<TextView> view;
    Driver driver{*window, &time.clock()};
};

// Draws a text view's text as one layout, where the view draws it as it is scrolled.
class WholeText : public View {
public:
    explicit WholeText(const TextView& view) : View(view.frame()), view_(view) { setBackgroundColor(Color::whiteColor()); }
    void draw(Context& context, const Rect&) override {
        const EdgeInsets inset = view_.textContainerInset();
        const double width = bounds().width - inset.left - inset.right;
        context.drawText(view_.text(), {inset.left, inset.top - view_.contentOffset().y, width, 1e6}, view_.font(),
                         view_.textColor(), TextAlignment::Left, 0, LineBreakMode::WordWrap);
    }

private:
    const TextView& view_;
};

// Records every change the delegate is asked about.
struct ChangeLog : TextViewDelegate, TextFieldDelegate {
    std::vector<TextRange> ranges;
    bool shouldChangeTextInRange(TextView&, TextRange range, const std::string&) override {
        ranges.push_back(range);
        return true;
    }
    bool shouldChangeCharactersInRange(TextField&, TextRange range, const std::string&) override {
        ranges.push_back(range);
        return true;
    }
};

}  // namespace

// Chinese and Latin text, on the first line and on the line the width wrapped to: a tap on a
// character's left half puts the caret before it, on its right half after it; past a wrapped
// line's end at that line's end; past the text at its end.
TEST(TextCaret, ATapPutsTheCaretAtTheTouchedCharacter) {
    CaretFixture f;
    f.view->setText(kPoem + "The quick fox");   // "The quick fox" wraps to the second line
    struct Case {
        const char* what;
        Point at;   // in the text's layout
        size_t caret;
        int line;
    };
    const Case cases[] = {
        {"觉, left half", {31, 6}, 3, 0},
        {"觉, right half", {38, 6}, 4, 0},
        {"q on the wrapped line, left half", {21, kLine + 6}, 24, 1},
        {"q, right half", {24, kLine + 6}, 25, 1},
        {"past the first line's end", {203, 6}, 20, 0},
        {"past the text's end", {150, kLine + 6}, 33, 1},
        {"under the text", {10, 80}, 22, 1},
        {"the first character's left half", {2, 6}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.driver.advance(1);   // a tap each, not a double tap
        f.driver.tap(f.inText(c.at));
        EXPECT_TRUE(f.view->isFirstResponder());
        EXPECT_EQ(f.view->caretLocation(), c.caret);
        EXPECT_EQ(f.caretLine(), c.line);
    }
    // Typed text goes in at the caret: at the first line's end, that line's last place.
    f.driver.advance(1);
    f.driver.tap(f.inText({203, 6}));
    f.driver.type("啊");
    EXPECT_EQ(f.view->text(), kPoem + "啊The quick fox");
    EXPECT_EQ(f.view->caretLocation(), 21u);
}

// Left and Right pass whole characters (an emoji of two UTF-16 units is one); Up and Down keep
// the caret's place across lines the width or a line break made, going to the text's start or end
// from its first or last line; Home and End go to the ends of the caret's line.
TEST(TextCaret, ArrowKeysHomeAndEndMoveTheCaretOverCharactersAndLines) {
    CaretFixture f;
    // Lines: the poem (units 0-20), "a😀b" (20-24) ended by a line break, "xyz" (25-28).
    f.view->setText(kPoem + "a😀b\nxyz");
    ASSERT_TRUE(f.view->becomeFirstResponder());
    struct Case {
        size_t from;
        CaretMove move;
        size_t to;
        int line;
    };
    const Case cases[] = {
        {23, CaretMove::Left, 21, 1},      {21, CaretMove::Right, 23, 1},   {0, CaretMove::Left, 0, 0},
        {28, CaretMove::Right, 28, 2},     {24, CaretMove::Up, 2, 0},       {2, CaretMove::Down, 24, 1},
        {3, CaretMove::Down, 24, 1},       {26, CaretMove::Up, 21, 1},      {5, CaretMove::Up, 0, 0},
        {26, CaretMove::Down, 28, 2},      {23, CaretMove::LineStart, 20, 1}, {21, CaretMove::LineEnd, 24, 1},
        {3, CaretMove::LineEnd, 20, 0},    {26, CaretMove::LineStart, 25, 2}, {27, CaretMove::LineEnd, 28, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.from << ", move " << int(c.move));
        f.view->setCaretLocation(c.from);
        EXPECT_TRUE(f.driver.moveCaret(c.move));
        EXPECT_EQ(f.view->caretLocation(), c.to);
        EXPECT_EQ(f.caretLine(), c.line);
    }
    // A location inside the emoji stands before it.
    f.view->setCaretLocation(22);
    EXPECT_EQ(f.view->caretLocation(), 21u);
}

// Backspace and Delete take the whole character before or after the caret: an emoji of two UTF-16
// units, a letter with its accent, a flag of two regional indicators; the delegate hears each
// range, and the caret stays where the character was.
TEST(TextCaret, BackspaceAndDeleteRemoveOneWholeCharacterAtTheCaret) {
    CaretFixture f;
    auto log = std::make_shared<ChangeLog>();
    f.view->setDelegate(log);
    f.view->setText("a😀e\u0301🇨🇳b");   // units: a 0, 😀 1-2, é 3-4, flag 5-8, b 9
    ASSERT_TRUE(f.view->becomeFirstResponder());
    f.view->setCaretLocation(3);
    EXPECT_TRUE(f.driver.deleteBackward());
    EXPECT_EQ(f.view->text(), "ae\u0301🇨🇳b");
    EXPECT_EQ(log->ranges.back(), (TextRange{1, 2}));
    EXPECT_EQ(f.view->caretLocation(), 1u);
    EXPECT_TRUE(f.driver.deleteForward());
    EXPECT_EQ(f.view->text(), "a🇨🇳b");
    EXPECT_EQ(log->ranges.back(), (TextRange{1, 2}));
    EXPECT_TRUE(f.driver.deleteForward());
    EXPECT_EQ(f.view->text(), "ab");
    EXPECT_EQ(log->ranges.back(), (TextRange{1, 4}));
    EXPECT_EQ(f.view->caretLocation(), 1u);
    f.driver.type("好");
    EXPECT_EQ(f.view->text(), "a好b");
    EXPECT_EQ(log->ranges.back(), (TextRange{1, 0}));

    // Nothing before the start or after the end: the delegate is not asked.
    const size_t asked = log->ranges.size();
    f.view->setCaretLocation(0);
    f.driver.deleteBackward();
    f.view->setCaretLocation(3);
    f.driver.deleteForward();
    EXPECT_EQ(f.view->text(), "a好b");
    EXPECT_EQ(log->ranges.size(), asked);
}

// The one-line field: a tap puts the caret between the touched characters and typing goes in
// there; a secret's dots take the caret the same way; a text wider than the field scrolls to keep
// the caret in sight at either end.
TEST(TextCaret, TheFieldEditsAtTheCaretAndScrollsToKeepItInSight) {
    CaretFixture f;
    auto log = std::make_shared<ChangeLog>();
    f.field->setDelegate(log);
    f.field->setText("0123456789");
    f.driver.tap(f.field->convertPointTo({12, 15}, nullptr));   // between "1" and "2" is at 10
    ASSERT_TRUE(f.field->isFirstResponder());
    EXPECT_EQ(f.field->caretLocation(), 2u);
    f.driver.type("x");
    EXPECT_EQ(f.field->text(), "01x23456789");
    EXPECT_EQ(log->ranges.back(), (TextRange{2, 0}));
    f.driver.moveCaret(CaretMove::LineEnd);
    f.driver.deleteBackward();
    EXPECT_EQ(f.field->text(), "01x2345678");

    f.field->setSecureTextEntry(true);
    f.field->setText("密码abc");
    f.driver.moveCaret(CaretMove::Left);
    f.driver.moveCaret(CaretMove::Left);
    f.driver.moveCaret(CaretMove::Left);
    f.driver.type("1");
    EXPECT_EQ(f.field->text(), "密码1abc");
    EXPECT_EQ(f.field->caretRect().x, 3 * 10 - TextEntry::kCaretWidth / 2);   // on the edge after three dots

    f.field->setSecureTextEntry(false);
    f.field->setText(std::string(40, 'w'));   // 200 points in a field of 100
    const auto caretInside = [&] {
        const Rect caret = f.field->caretRect();
        return caret.x >= 0 && caret.maxX() <= f.field->bounds().width;
    };
    EXPECT_TRUE(caretInside());
    f.driver.moveCaret(CaretMove::LineStart);
    EXPECT_EQ(f.field->caretRect().x, 0);
    f.driver.type("v");
    EXPECT_EQ(f.field->text(), "v" + std::string(40, 'w'));
    f.driver.moveCaret(CaretMove::LineEnd);
    EXPECT_TRUE(caretInside());
    EXPECT_GT(f.field->caretRect().x, 90);   // scrolled: the end shows at the right edge
    f.driver.tap(f.field->convertPointTo({f.field->caretRect().center().x - 12, 15}, nullptr));
    EXPECT_EQ(f.field->caretLocation(), 41u - 2);   // two characters left of the end
}

// Typing on past the view's last visible line, or moving the caret up past its top, scrolls the
// view to the caret's line.
TEST(TextCaret, TheViewScrollsToTheCaretsLine) {
    CaretFixture f;
    std::string lines;
    for (int i = 0; i < 20; ++i) lines += "第" + std::to_string(i) + "行\n";
    f.view->setText(lines + "末行");
    ASSERT_TRUE(f.view->becomeFirstResponder());
    const auto caretShows = [&] {
        const Rect caret = f.view->caretRect();
        const double top = f.view->contentOffset().y;
        return caret.y >= top && caret.maxY() <= top + f.view->bounds().height;
    };
    EXPECT_GT(f.view->contentOffset().y, 0);   // at the end, where the focus put the caret
    EXPECT_TRUE(caretShows());
    for (int i = 0; i < 21; ++i) f.driver.moveCaret(CaretMove::Up);   // the last from the first line
    EXPECT_EQ(f.view->caretLocation(), 0u);
    EXPECT_EQ(f.view->contentOffset().y, 0);
    f.driver.tap(f.inText({1, 5 * kLine + 6}));   // the sixth line
    EXPECT_TRUE(caretShows());
    for (int i = 0; i < 10; ++i) f.driver.moveCaret(CaretMove::Down);
    EXPECT_TRUE(caretShows());
    EXPECT_GT(f.view->contentOffset().y, 0);
}

// With the real text layout: a finger just right of where the caret of any place shows (Chinese,
// Latin, on wrapped lines) puts the caret back there.
TEST(TextCaret, TheCaretOfEveryPlaceIsWhereATapThereLeavesIt) {
    PangoViewFixture f({20, 100, 200, 150});
    const auto& view = f.view;
    Driver& driver = f.driver;
    const std::string text = "学而时习之，不亦说乎？Learning with practice, is it not a pleasure? 有朋自远方来";
    view->setText(text);
    ASSERT_TRUE(view->becomeFirstResponder());
    ASSERT_GT(view->contentSize().height, 3 * TextMeasurer::current().lineHeight(view->font()));   // wrapped
    const size_t length = foundation::utf::utf16Length(text);
    for (size_t location = 0; location < length; ++location) {
        SCOPED_TRACE(location);
        view->setCaretLocation(location);
        const Rect caret = view->caretRect();
        view->setCaretLocation(length);
        driver.advance(1);   // a tap each, not a double tap
        driver.tap(view->convertPointTo({caret.center().x + 1, caret.center().y}, nullptr));
        EXPECT_EQ(view->caretLocation(), location);
    }
}

// The caret shows (in the platform's blue) while the entry has the focus, where caretRect says,
// and goes with the focus.
TEST(TextCaret, TheCaretIsDrawnOnlyWhileTheEntryHasTheFocus) {
    testing::VirtualTime time;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    auto view = std::make_shared<TextView>(Rect{20, 100, 200, 100});
    auto field = std::make_shared<TextField>(Rect{20, 250, 200, 30});
    for (auto entry : {std::static_pointer_cast<View>(view), std::static_pointer_cast<View>(field)}) window->addSubview(entry);
    view->setText("春眠不觉晓，处处闻啼鸟。");
    field->setText("夜来风雨声");
    Driver driver(*window, &time.clock());
    for (TextEntry* entry : {static_cast<TextEntry*>(view.get()), static_cast<TextEntry*>(field.get())}) {
        View& shown = dynamic_cast<View&>(*entry);
        SCOPED_TRACE(shown.displayedText());
        entry->setCaretLocation(2);
        const auto caretPixel = [&] {
            const Rect caret = entry->caretRect();
            const Point at = shown.convertPointTo(caret.center(), nullptr);
            return driver.snapshot()->rgbaAt(int(at.x * 2), int(at.y * 2));
        };
        const auto blue = [](auto pixel) { return pixel.r < 40 && pixel.g > 100 && pixel.g < 140 && pixel.b > 230; };
        EXPECT_FALSE(blue(caretPixel()));
        ASSERT_TRUE(shown.becomeFirstResponder());
        EXPECT_EQ(entry->caretLocation(), 2u);
        EXPECT_TRUE(blue(caretPixel()));
        shown.resignFirstResponder();
        EXPECT_FALSE(blue(caretPixel()));
    }
}

// With the real text layout: End on a line the width wrapped, or a tap right of its end, puts the
// caret after the line's last character (shown at that line's end), where typing goes on.
TEST(TextCaret, EndAndATapPastAWrappedLinesEndGoAfterItsLastCharacter) {
    for (const std::string& text : {kPoem + kPoem, std::string("review。") + std::string(60, '7')}) {
        SCOPED_TRACE(text);
        PangoViewFixture f({20, 100, 200, 150});
        const auto& view = f.view;
        Driver& driver = f.driver;
        view->setText(text);
        ASSERT_TRUE(view->becomeFirstResponder());
        view->setCaretLocation(0);
        const Rect firstLine = view->caretRect();
        driver.moveCaret(CaretMove::Down);   // the second line's start
        const size_t secondLine = view->caretLocation();
        ASSERT_GT(secondLine, 0u);

        view->setCaretLocation(secondLine - 1);
        const double beforeLast = view->caretRect().x;

        view->setCaretLocation(0);
        driver.moveCaret(CaretMove::LineEnd);
        EXPECT_EQ(view->caretLocation(), secondLine);
        EXPECT_EQ(view->caretRect().y, firstLine.y);   // shown at the first line's end
        EXPECT_GT(view->caretRect().x, beforeLast + 5);

        driver.advance(1);
        view->setCaretLocation(0);
        driver.tap(view->convertPointTo({195, firstLine.center().y}, nullptr));
        EXPECT_EQ(view->caretLocation(), secondLine);
        EXPECT_EQ(view->caretRect().y, firstLine.y);
        driver.type("X");
        EXPECT_EQ(foundation::utf::utf16Substring(view->text(), secondLine - 1, 2).back(), 'X');
    }
}

// On the phone's 2x screen, with characters no font has (a flag and a family, drawn as boxes):
// the caret at the end of the text stands at the right of the last character drawn.
TEST(TextCaret, TheCaretStandsAtTheDrawnTextWhereCharactersHaveNoGlyph) {
    PangoViewFixture f({20, 100, 280, 60});
    const auto& view = f.view;
    Driver& driver = f.driver;
    view->setText("三行🇨🇳👨\u200d👩\u200d👧家");
    const double scale = 2;   // the driver's snapshots are at the screen's scale
    ASSERT_EQ(Screen::main().scale(), scale);
    // The ink's right edge on the text's line, before the caret shows.
    const ImagePtr drawn = driver.snapshot();
    const Rect line = view->convertRectTo({0, view->textContainerInset().top, 280, 16}, nullptr);
    int inkRight = -1;
    for (int y = int(line.y * scale); y < int(line.maxY() * scale); ++y)
        for (int x = int(line.x * scale); x < int(line.maxX() * scale); ++x)
            if (drawn->rgbaAt(x, y).r < 128) inkRight = std::max(inkRight, x);
    ASSERT_GT(inkRight, 0);
    ASSERT_TRUE(view->becomeFirstResponder());   // the caret at the end
    const double caretX = view->convertRectTo(view->caretRect(), nullptr).center().x * scale;
    EXPECT_NEAR(caretX, inkRight, 6);
}

// A secret shows one dot per character (an emoji, a letter with its accent), and the caret
// passes, deletes and is placed between the dots as between those characters.
TEST(TextCaret, ASecretShowsOneDotPerCharacter) {
    CaretFixture f;
    f.window->setBackgroundColor(Color::whiteColor());
    f.field->setSecureTextEntry(true);
    f.driver.tap(f.field->convertPointTo({5, 15}, nullptr));
    ASSERT_TRUE(f.field->isFirstResponder());
    f.driver.type("ab😀e\u0301");   // four characters, six UTF-16 units
    // The dots drawn: as many as the ink reaches, at the widths Pango draws them.
    const auto dotsDrawn = [&] {
        const ImagePtr picture = f.driver.snapshot();
        const Rect field = f.field->convertRectTo(f.field->bounds(), nullptr);
        int inkRight = int(field.x * 2);
        for (int y = int(field.y * 2); y < int(field.maxY() * 2); ++y)
            for (int x = int(field.x * 2); x < int(field.maxX() * 2); ++x) {
                const auto p = picture->rgbaAt(x, y);
                if (p.r < 100 && p.b < 100) inkRight = std::max(inkRight, x);   // not the blue caret
            }
        const double dot = TextMeasurer::pango()->measure(TextEntry::kSecretDot, f.field->font()).width;
        return int(std::ceil((inkRight / 2.0 - field.x) / dot));
    };
    const auto caretAfterDots = [](int dots) { return dots * 10 - TextEntry::kCaretWidth / 2; };   // a dot is 10 wide
    EXPECT_EQ(f.field->caretRect().x, caretAfterDots(4));
    EXPECT_EQ(dotsDrawn(), 4);
    f.driver.deleteBackward();
    EXPECT_EQ(f.field->text(), "ab😀");
    EXPECT_EQ(f.field->caretRect().x, caretAfterDots(3));
    EXPECT_EQ(dotsDrawn(), 3);
    f.driver.moveCaret(CaretMove::Left);
    EXPECT_EQ(f.field->caretLocation(), 2u);
    EXPECT_EQ(f.field->caretRect().x, caretAfterDots(2));
    f.driver.advance(1);
    f.driver.tap(f.field->convertPointTo({29, 15}, nullptr));   // right of the third dot's middle
    EXPECT_EQ(f.field->caretLocation(), 4u);
}

// The view lays its text out a paragraph at a time and, after an edit, only the paragraphs it
// touched: whatever the edit (a line break typed or deleted, lines pasted, a "\r" meeting a
// "\n", a selection across paragraphs deleted), the view shows what a view given the whole text
// anew shows: the same height, the caret in the same place.
TEST(TextCaret, AnEditedTextIsLaidOutAsTheSameTextGivenAnew) {
    CaretFixture f;
    f.view->setText("第一段落很长很长很长很长很长很长很长很长很长很长很长很长\n二\r\n三\r四");
    ASSERT_TRUE(f.view->becomeFirstResponder());
    struct Step {
        const char* what;
        std::function<void()> edit;
    };
    const Step steps[] = {
        {"a character in the long paragraph", [&] { f.view->setCaretLocation(3); f.driver.type("字"); }},
        {"Return in it", [&] { f.driver.pressReturn(); }},
        {"Backspace joins it again", [&] { f.driver.deleteBackward(); }},
        {"the line break before 二 deleted", [&] { f.view->setCaretLocation(31); f.driver.deleteBackward(); }},
        {"a \\n after the \\r", [&] { f.view->setCaretLocation(34); f.driver.type("\n"); }},
        {"lines pasted", [&] { Pasteboard::general().setString("甲\r\n乙\n\n丙"); f.driver.perform(EditCommand::Paste); }},
        {"a selection across paragraphs deleted", [&] {
             f.view->setCaretLocation(2);
             f.driver.moveCaret(CaretMove::Down, true);
             f.driver.moveCaret(CaretMove::Down, true);
             f.driver.deleteBackward();
         }},
        {"all typed over", [&] { f.driver.perform(EditCommand::SelectAll); f.driver.type("新"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.edit();
        auto fresh = std::make_shared<TextView>(f.view->frame());
        fresh->setFont(f.view->font());
        f.window->addSubview(fresh);
        fresh->setText(f.view->text());
        fresh->setCaretLocation(f.view->caretLocation());
        EXPECT_EQ(f.view->contentSize(), fresh->contentSize());
        const Rect edited = f.view->caretRect(), given = fresh->caretRect();
        EXPECT_EQ(edited.x, given.x);
        EXPECT_EQ(edited.y, given.y);
        fresh->removeFromSuperview();
    }
    Pasteboard::general().setString("");
}

namespace {

// Keys typed into a view holding one long paragraph, each drawn and its caret placed as one layout of
// the whole paragraph (TextCaret.ALongParagraphTypedIntoIsDrawnAndPlacesItsCaretAsItsWholeLayout).
void typeIntoLongParagraph(const std::string& text) {
    PangoViewFixture f({20, 100, 200, 300});
    const auto& view = f.view;
    Driver& driver = f.driver;
    view->setText(text);
    ASSERT_TRUE(view->becomeFirstResponder());
    view->setCaretLocation(2000);
    struct Step {
        const char* what;
        std::function<void()> keys;
    };
    const Step steps[] = {
        {"a character", [&] { driver.type("字"); }},
        {"Backspace", [&] { driver.deleteBackward(); }},
        {"words and a space", [&] { driver.type("新的 words "); }},
        {"down two lines, a selection deleted", [&] {
             driver.moveCaret(CaretMove::Down, true);
             driver.moveCaret(CaretMove::Down, true);
             driver.deleteBackward();
         }},
    };
    const EdgeInsets inset = view->textContainerInset();
    const TextLayoutRequest request{200 - inset.left - inset.right, 0, LineBreakMode::WordWrap};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.keys();
        const size_t caret = foundation::utf::utf16Substring(view->text(), 0, view->caretLocation()).size();
        const Rect whole = TextMeasurer::current().caretRect(view->text(), {caret, false}, view->font(), request,
                                                             TextAlignment::Left);
        const Rect shown = view->caretRect();   // centred on its place, kept inside the text's area
        EXPECT_EQ(shown.x, std::max(whole.x + inset.left - TextEntry::kCaretWidth / 2, inset.left));
        EXPECT_EQ(shown.y, whole.y + inset.top);

        ASSERT_TRUE(view->resignFirstResponder());   // the text alone
        WholeText reference(*view);
        const ImagePtr drawn = snapshotView(*view, 2), wanted = snapshotView(reference, 2);
        ASSERT_EQ(drawn->pixelWidth(), wanted->pixelWidth());
        size_t differing = 0;
        for (int y = 0; y < drawn->pixelHeight(); ++y)
            for (int x = 0; x < drawn->pixelWidth(); ++x) differing += drawn->pixel(x, y) != wanted->pixel(x, y);
        EXPECT_EQ(differing, 0u);
        ASSERT_TRUE(view->becomeFirstResponder());
    }
}

}  // namespace

// Through the keys: what the view draws of its long paragraph as it is edited, scrolled to the
// caret, is what one layout of the whole paragraph draws there, and the caret stands where that
// layout puts it; also where the paragraph is set right to left by its first word, an Arabic name
// with digits and brackets in it.
TEST(TextCaret, ALongParagraphTypedIntoIsDrawnAndPlacesItsCaretAsItsWholeLayout) {
    // Some 4,000 characters and no line break: Chinese, Latin, a flag, and words longer than a line.
    struct Paragraph {
        const char* what;
        const char* opening;
        const char* piece;
    };
    const Paragraph paragraphs[] = {
        {"Chinese and Latin", "",
         "学而时习之，不亦说乎？Learning with practice, 有朋2024年🇨🇳 https://example.com/a/long/address/longer/than/a/line "},
        {"set right to left by a Hebrew word", "שלום ",
         "学而时习之，不亦说乎？Learning (with practice), 有朋2024年 محمد (علي) ٣٤ "
         "https://example.com/a/long/address/longer/than/a/line "},
    };
    for (const Paragraph& paragraph : paragraphs) {
        SCOPED_TRACE(paragraph.what);
        std::string text = paragraph.opening;
        while (text.size() < 12000) text += paragraph.piece;
        typeIntoLongParagraph(text);
    }
}

}  // namespace ui
