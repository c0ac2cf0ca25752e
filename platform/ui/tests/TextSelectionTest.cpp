// Selecting in the text entries (Shift with the arrow keys or a tap, a double tap, Select All),
// copying, cutting and pasting through the general pasteboard, and an input method's composition
// shown at the caret.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "ui/Color.h"
#include "ui/Driver.h"
#include "ui/Image.h"
#include "ui/Keyboard.h"
#include "ui/Pasteboard.h"
#include "ui/TextField.h"
#include "ui/TextMeasurer.h"
#include "ui/TextView.h"
#include "ui/Window.h"

namespace ui {
namespace {

// Fixed metrics at 10 points: a Chinese character 10 wide, a Latin one 5, lines 12 high.
struct SelectionFixture {
    SelectionFixture() {
        window->makeKeyAndVisible();
        for (auto entry : {std::static_pointer_cast<View>(view), std::static_pointer_cast<View>(field)})
            window->addSubview(entry);
        view->setFont(Font::systemFont(10));
        field->setFont(Font::systemFont(10));
        Pasteboard::general().setString("");
    }
    ~SelectionFixture() { Pasteboard::general().setString(""); }
    // A point of the view's text, in the window.
    Point inView(Point p) const {
        const EdgeInsets inset = view->textContainerInset();
        return view->convertPointTo({inset.left + p.x, inset.top + p.y}, nullptr);
    }

    testing::VirtualTime time;
    ScopedTextMeasurer metrics{TextMeasurer::fixed()};
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    std::shared_ptr<TextView> view = std::make_shared<TextView>(Rect{20, 60, 210, 100});
    std::shared_ptr<TextField> field = std::make_shared<TextField>(Rect{20, 200, 200, 30});
    Driver driver{*window, &time.clock()};
};

// Records what the delegate is asked to change.
struct EditLog : TextViewDelegate, TextFieldDelegate {
    std::vector<std::pair<TextRange, std::string>> edits;
    bool shouldChangeTextInRange(TextView&, TextRange range, const std::string& text) override {
        edits.emplace_back(range, text);
        return true;
    }
    bool shouldChangeCharactersInRange(TextField&, TextRange range, const std::string& text) override {
        edits.emplace_back(range, text);
        return true;
    }
};

}  // namespace

// Shift with the arrow keys, Home and End selects from where the caret stood, over whole
// characters; an arrow without Shift ends the selection at its side; typing, Backspace and Delete
// replace the selection, and the delegate hears its range.
TEST(TextSelection, ShiftWithTheKeysSelectsAndEditsReplaceTheSelection) {
    SelectionFixture f;
    auto log = std::make_shared<EditLog>();
    f.view->setDelegate(log);
    f.view->setText("ab😀cd");   // units: a 0, b 1, 😀 2-3, c 4, d 5
    ASSERT_TRUE(f.view->becomeFirstResponder());
    struct Case {
        size_t from;
        std::vector<CaretMove> moves;   // with Shift
        TextRange selected;
    };
    const Case cases[] = {
        {1, {CaretMove::Right, CaretMove::Right}, {1, 3}},   // the emoji as one
        {4, {CaretMove::Left, CaretMove::Left}, {1, 3}},
        {2, {CaretMove::LineEnd}, {2, 4}},
        {4, {CaretMove::LineStart}, {0, 4}},
        {2, {CaretMove::Right, CaretMove::Left}, {2, 0}},     // back to where it began
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        f.view->setCaretLocation(c.from);
        for (CaretMove move : c.moves) EXPECT_TRUE(f.driver.moveCaret(move, true));
        EXPECT_EQ(f.view->selectedRange(), c.selected);
    }
    // Without Shift, Left and Right end a selection at their side.
    f.view->setCaretLocation(1);
    f.driver.moveCaret(CaretMove::Right, true);
    f.driver.moveCaret(CaretMove::Right, true);
    f.driver.moveCaret(CaretMove::Left);
    EXPECT_EQ(f.view->selectedRange(), (TextRange{1, 0}));
    f.driver.moveCaret(CaretMove::Right, true);
    f.driver.moveCaret(CaretMove::Right, true);
    f.driver.moveCaret(CaretMove::Right);
    EXPECT_EQ(f.view->selectedRange(), (TextRange{4, 0}));

    // Typing replaces the selection; Backspace and Delete take it whole.
    f.view->setCaretLocation(1);
    f.driver.moveCaret(CaretMove::Right, true);
    f.driver.moveCaret(CaretMove::Right, true);
    f.driver.type("好");
    EXPECT_EQ(f.view->text(), "a好cd");
    EXPECT_EQ(log->edits.back(), (std::pair<TextRange, std::string>{{1, 3}, "好"}));
    EXPECT_EQ(f.view->caretLocation(), 2u);
    EXPECT_EQ(f.view->selectedRange().length, 0u);
    f.driver.moveCaret(CaretMove::Right, true);
    f.driver.deleteBackward();
    EXPECT_EQ(f.view->text(), "a好d");
    f.driver.moveCaret(CaretMove::LineStart, true);
    f.driver.deleteForward();
    EXPECT_EQ(f.view->text(), "d");
}

// Select All, Copy and Paste move text between the entries through the pasteboard; Cut takes it
// out; a selection of several lines reaches across them; a one-line field takes pasted lines as
// one; a secret copies and cuts nothing, though it takes a paste; what is not UTF-8 is pasted as
// U+FFFD.
TEST(TextSelection, CopyCutAndPasteGoThroughThePasteboard) {
    SelectionFixture f;
    f.view->setText("第一行\r\n第二行");
    ASSERT_TRUE(f.view->becomeFirstResponder());
    EXPECT_TRUE(f.driver.perform(EditCommand::SelectAll));
    EXPECT_EQ(f.view->selectedRange(), (TextRange{0, 8}));
    EXPECT_TRUE(f.driver.perform(EditCommand::Copy));
    EXPECT_EQ(Pasteboard::general().string(), "第一行\r\n第二行");
    EXPECT_EQ(f.view->text(), "第一行\r\n第二行");   // copying leaves the text

    f.driver.tap(f.field->convertPointTo({5, 15}, nullptr));
    ASSERT_TRUE(f.field->isFirstResponder());
    f.driver.type("x");
    f.driver.perform(EditCommand::Paste);
    EXPECT_EQ(f.field->text(), "x第一行 第二行");   // the line break became a space
    EXPECT_EQ(f.field->caretLocation(), 8u);

    // Cut: out of the text, onto the pasteboard.
    f.driver.moveCaret(CaretMove::Left, true);
    f.driver.moveCaret(CaretMove::Left, true);
    f.driver.perform(EditCommand::Cut);
    EXPECT_EQ(f.field->text(), "x第一行 第");
    EXPECT_EQ(Pasteboard::general().string(), "二行");
    f.driver.moveCaret(CaretMove::LineStart);
    f.driver.perform(EditCommand::Paste);
    EXPECT_EQ(f.field->text(), "二行x第一行 第");

    // Nothing selected: Copy and Cut leave the pasteboard as it was.
    f.driver.perform(EditCommand::Copy);
    f.driver.perform(EditCommand::Cut);
    EXPECT_EQ(Pasteboard::general().string(), "二行");

    // A secret.
    f.field->setSecureTextEntry(true);
    f.field->setText("密码abc");
    f.driver.perform(EditCommand::SelectAll);
    f.driver.perform(EditCommand::Copy);
    f.driver.perform(EditCommand::Cut);
    EXPECT_EQ(Pasteboard::general().string(), "二行");
    EXPECT_EQ(f.field->text(), "密码abc");
    f.driver.perform(EditCommand::Paste);
    EXPECT_EQ(f.field->text(), "二行");

    // Bytes on the pasteboard that are not UTF-8 (the desktop's clipboard may hold any): pasted as
    // U+FFFD, and the text edits on at its caret.
    f.view->setText("第一行");
    ASSERT_TRUE(f.view->becomeFirstResponder());
    Pasteboard::general().setString("a\xff" "b");
    f.driver.perform(EditCommand::Paste);
    f.driver.type("c");
    EXPECT_EQ(f.view->text(), "第一行a\uFFFDbc");
    f.driver.moveCaret(CaretMove::Left);
    f.driver.moveCaret(CaretMove::Left);
    f.driver.deleteBackward();
    EXPECT_EQ(f.view->text(), "第一行abc");

    // Nobody has the focus: the edit keys do nothing.
    f.view->resignFirstResponder();
    EXPECT_FALSE(f.driver.perform(EditCommand::Paste));
}

// A double tap selects the word under the finger (a Chinese character, a Latin word, the spaces
// between); a tap with Shift held reaches from the selection's start to the touched place; a
// plain tap ends the selection. The selection shows in light blue under the text while the entry
// has the focus, across lines.
TEST(TextSelection, DoubleTapSelectsAWordAndShiftTapExtendsIt) {
    SelectionFixture f;
    f.view->setText("春眠 hello world 不觉晓");   // 春 0, 眠 1, space 2, hello 3-7, space 8, world 9-13
    struct Case {
        const char* what;
        double x;
        TextRange word;
    };
    const Case cases[] = {
        {"眠", 15, {1, 1}},
        {"hello", 20 + 2 * 5 + 2, {3, 5}},
        {"the space after hello", 52, {8, 1}},
        {"world", 20 + 8 * 5, {9, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.driver.advance(1);
        f.driver.doubleTap(f.inView({c.x, 6}));
        EXPECT_EQ(f.view->selectedRange(), c.word);
    }
    f.driver.advance(1);
    f.driver.tapWithShift(f.inView({32, 6}));   // left of e: from world's start back to there
    EXPECT_EQ(f.view->selectedRange(), (TextRange{4, 5}));

    // Drawn under the text (looked at above the small letters), and gone with a plain tap.
    const auto pixelAt = [&](double x) {
        const Point at = f.inView({x, 1});
        return f.driver.snapshot()->rgbaAt(int(at.x * 2), int(at.y * 2));
    };
    const auto lightBlue = [](auto p) { return p.r > 190 && p.r < 215 && p.g > 215 && p.g < 240 && p.b > 245; };
    EXPECT_TRUE(lightBlue(pixelAt(52)));   // the space inside the selection
    f.driver.advance(1);
    f.driver.tap(f.inView({1, 6}));
    EXPECT_EQ(f.view->selectedRange(), (TextRange{0, 0}));
    EXPECT_FALSE(lightBlue(pixelAt(52)));

    // Across lines: the first from the start, the last to the end.
    f.view->setText(std::string(50, 'w'));   // 40 a line
    f.view->setCaretLocation(30);
    f.driver.moveCaret(CaretMove::Down, true);
    EXPECT_EQ(f.view->selectedRange(), (TextRange{30, 20}));
    EXPECT_TRUE(lightBlue(pixelAt(195)));            // the first line's end
    const Point secondLine = f.inView({40, 12 + 1});   // the second line, inside the selection
    EXPECT_TRUE(lightBlue(f.driver.snapshot()->rgbaAt(int(secondLine.x * 2), int(secondLine.y * 2))));
}

// The input method's composition shows at the caret, underlined, over the text, and the caret at
// its end; the input method is told where (caretRectInWindow); typing what it composed puts that
// in the text, and an empty composition goes.
TEST(TextSelection, TheCompositionShowsAtTheCaretUntilItIsTyped) {
    SelectionFixture f;
    f.field->setText("你们");
    f.driver.tap(f.field->convertPointTo({11, 15}, nullptr));   // between the two
    ASSERT_EQ(f.field->caretLocation(), 1u);
    const Rect before = f.field->caretRect();
    EXPECT_TRUE(f.driver.compose("hao"));
    EXPECT_EQ(f.field->markedText(), "hao");
    EXPECT_EQ(f.field->text(), "你们");   // not yet the text's
    EXPECT_EQ(f.field->caretRect().x, before.x + 15);   // after the three letters
    const Rect told = f.field->caretRectInWindow();
    const Rect shown = f.field->convertRectTo(f.field->caretRect(), nullptr);
    EXPECT_LE(told.x, shown.x - 14);
    EXPECT_GE(told.maxX(), shown.maxX());

    // Underlined in black over a white box where 们 was.
    const ImagePtr picture = f.driver.snapshot();
    const Point underline = f.field->convertPointTo({13, before.maxY() - 0.5}, nullptr);
    const auto line = picture->rgbaAt(int(underline.x * 2), int(underline.y * 2));
    EXPECT_LT(line.r + line.g + line.b, 60);

    f.driver.type("好");
    EXPECT_EQ(f.field->markedText(), "");
    EXPECT_EQ(f.field->text(), "你好们");
    f.driver.compose("ma");
    f.driver.compose("");
    EXPECT_EQ(f.field->markedText(), "");
    EXPECT_EQ(f.field->text(), "你好们");
    // The focus leaving ends a composition.
    f.driver.compose("ma");
    f.field->resignFirstResponder();
    EXPECT_EQ(f.field->markedText(), "");
}

// In an empty field the composition shows instead of the placeholder: beside it the field is blank.
TEST(TextSelection, ACompositionInAnEmptyFieldShowsWithoutThePlaceholder) {
    SelectionFixture f;
    f.window->setBackgroundColor(Color::whiteColor());
    f.field->setPlaceholder("历史入关键词");
    ASSERT_TRUE(f.field->becomeFirstResponder());
    const auto inkBesideTheComposition = [&] {
        const ImagePtr picture = f.driver.snapshot();
        const Rect caret = f.field->caretRect();
        int ink = 0;
        for (double x = caret.maxX() + 1; x < f.field->bounds().width; x += 0.5)
            for (double y = 0; y < f.field->bounds().height; y += 0.5) {
                const Point at = f.field->convertPointTo({x, y}, nullptr);
                ink += picture->rgbaAt(int(at.x * 2), int(at.y * 2)).r < 250;
            }
        return ink;
    };
    EXPECT_GT(inkBesideTheComposition(), 0);   // the placeholder, while nothing is composed
    ASSERT_TRUE(f.driver.compose("li"));
    EXPECT_EQ(inkBesideTheComposition(), 0);
}

}  // namespace ui
