/*
 * Tests the text entries (fields, text views, a search bar) and the keyboard they bring up. Each
 * test first sets up virtual time. Keys reach whichever entry is first responder, sent either
 * through a Driver bound to a window and that clock or through Keyboard's static calls. Keyboard
 * show and hide are watched as notifications on the default center, and entries report edits,
 * Return and buttons to their delegates.
 */
#include <foundation/NotificationCenter.h>
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "ui/Driver.h"
#include "ui/Keyboard.h"
#include "ui/SearchBar.h"
#include "ui/TextField.h"
#include "ui/TextMeasurer.h"
#include "ui/TextView.h"
#include "ui/Window.h"

namespace ui {
namespace {

// Records every range it is asked about and accepts a replacement only if it holds no non-digit;
// an empty replacement (a deletion) has none, so it is always accepted.
struct DigitsOnly : TextFieldDelegate {
    int returns = 0;
    std::vector<TextRange> ranges;
    bool shouldChangeCharactersInRange(TextField&, TextRange range, const std::string& s) override {
        ranges.push_back(range);
        return s.find_first_not_of("0123456789") == std::string::npos;
    }
    // Counts each Return and gives up the focus, which is what hides the keyboard in the first
    // test.
    bool textFieldShouldReturn(TextField& field) override {
        ++returns;
        field.resignFirstResponder();
        return true;
    }
};

}  // namespace

TEST(TextEntry, TappedFieldTakesTheKeyboardFiltersTypingAndResignsOnReturn) {
    testing::VirtualTime time;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    auto field = std::make_shared<TextField>(Rect{20, 100, 280, 40});
    auto delegate = std::make_shared<DigitsOnly>();
    field->setDelegate(delegate);
    window->addSubview(field);
    std::vector<std::string> seen;
    double keyboardHeight = 0;
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Both observers capture locals by reference; the height is read from the bounds carried in
    // the notification's user info.
    auto shown = center.addObserver(kKeyboardDidShowNotification, nullptr, [&](const foundation::Notification& n) {
        seen.push_back("shown");
        keyboardHeight = Keyboard::rectFromValue(n.userInfo[kKeyboardBoundsUserInfoKey]).height;
    });
    auto hidden = center.addObserver(kKeyboardDidHideNotification, nullptr,
                                     [&](const foundation::Notification&) { seen.push_back("hidden"); });
    Driver driver(*window, &time.clock());
    // type reports false when no entry is first responder to take the keys.
    EXPECT_FALSE(driver.type("1"));  // nobody has the focus yet
    // The point (100, 120) lies inside the field's frame, which spans x 20 to 300 and y 100 to
    // 140.
    driver.tap({100, 120});
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(keyboardHeight, Keyboard::kHeight);
    // The doubled coordinates address the point (2, 360), near the window's bottom where the
    // keyboard is drawn.
    const auto keyboardGrey = driver.snapshot()->rgbaAt(2 * 2, 2 * 360);  // the keyboard covers the bottom
    EXPECT_EQ(keyboardGrey.r, 209);
    EXPECT_EQ(keyboardGrey.b, 219);
    EXPECT_TRUE(driver.type("12"));
    driver.type("ab");  // refused by the delegate
    driver.type("😀");  // refused too, but counted as two UTF-16 units had it been taken
    driver.type("3");
    EXPECT_EQ(field->text(), "123");
    // With "12" taken, each later insertion is asked as range {2, 0}: location 2, nothing
    // replaced.
    EXPECT_EQ(delegate->ranges.back(), (TextRange{2, 0}));
    driver.deleteBackward();
    // Backspace asks to replace the last unit, {2, 1}, with an empty string, which the delegate
    // accepts.
    EXPECT_EQ(delegate->ranges.back(), (TextRange{2, 1}));
    EXPECT_EQ(field->text(), "12");
    driver.pressReturn();
    EXPECT_EQ(delegate->returns, 1);
    EXPECT_FALSE(field->isFirstResponder());
    // Exactly one show and one hide, in that order.
    EXPECT_EQ(seen, (std::vector<std::string>{"shown", "hidden"}));
}

TEST(TextEntry, SecureFieldKeepsTheTextAndTextViewDeletesWholeCharacters) {
    testing::VirtualTime time;
    // A plain object on the stack rather than a shared one.
    TextField secret({0, 0, 200, 30});  // not shared: taking the focus must still work
    secret.setSecureTextEntry(true);
    // Setting the text leaves the caret at its end, so the typed "1" is appended and the secret
    // still holds the real characters.
    secret.setText("密码abc");
    EXPECT_TRUE(secret.becomeFirstResponder());
    Keyboard::type("1");
    EXPECT_EQ(secret.text(), "密码abc1");
    EXPECT_TRUE(secret.resignFirstResponder());
    auto view = std::make_shared<TextView>(Rect{0, 0, 200, 100});
    ASSERT_TRUE(view->becomeFirstResponder());
    Keyboard::type("好😀");
    // One Backspace removes both UTF-16 units of the emoji, never half of it.
    Keyboard::deleteBackward();  // the emoji is one character of two UTF-16 units
    EXPECT_EQ(view->text(), "好");
    Keyboard::pressReturn();
    // In a text view Return inserts a line break instead of ending the edit.
    EXPECT_EQ(view->text(), "好\n");
    view->resignFirstResponder();
    EXPECT_FALSE(Keyboard::isVisible());
}

// Lines broken with Return and lines the width wraps alike: the caret's line stays in view while
// the text is edited, an empty new line too; a text view not being edited keeps where it was.
TEST(TextEntry, TextViewKeepsTheCaretsLineInViewWhileEditing) {
    testing::VirtualTime time;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    auto view = std::make_shared<TextView>(Rect{20, 100, 200, 80});
    window->addSubview(view);
    ASSERT_TRUE(view->becomeFirstResponder());
    const double line = TextMeasurer::current().lineHeight(view->font());
    // The bottom of the visible area: scroll offset plus the view's height.
    const auto caretLineBottom = [&] { return view->contentOffset().y + view->bounds().height; };
    for (int i = 0; i < 8; ++i) {
        Keyboard::type("第" + std::to_string(i) + "行");
        Keyboard::pressReturn();
        SCOPED_TRACE(view->text());
        // The 0.5 allows for rounding: the visible bottom must reach the content's end, where the
        // caret's line is.
        EXPECT_GE(caretLineBottom() + 0.5, view->contentSize().height);
        // After i + 1 Returns there are i + 2 lines; for i = 0, "第0行\n" is two lines, the second
        // empty.
        EXPECT_GE(view->contentSize().height, line * (i + 2));   // the empty line after Return counts
    }
    // A word with no break in it is wrapped by width alone, and its last line must still be
    // scrolled into view.
    Keyboard::type(std::string(300, 'x'));   // one word longer than a line
    EXPECT_GE(caretLineBottom() + 0.5, view->contentSize().height);
    EXPECT_GT(view->contentOffset().y, 0);

    view->resignFirstResponder();
    view->setContentOffset({0, 0});
    // Not being edited, the view keeps the offset of 0 set just before, even though the text
    // grows.
    view->setText(view->text() + "\n末行");
    EXPECT_EQ(view->contentOffset().y, 0);
}

TEST(TextEntry, SearchBarReportsTextSearchAndCancel) {
    // Logs delegate calls in the order they arrive.
    struct Log : SearchBarDelegate {
        std::vector<std::string> calls;
        void textDidChange(SearchBar&, const std::string& t) override { calls.push_back("text " + t); }
        void searchBarSearchButtonClicked(SearchBar&) override { calls.push_back("search"); }
        void searchBarCancelButtonClicked(SearchBar&) override { calls.push_back("cancel"); }
    };
    testing::VirtualTime time;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    auto bar = std::make_shared<SearchBar>(Rect{0, 64, 320, 44});
    auto log = std::make_shared<Log>();
    bar->setDelegate(log);
    bar->setShowsCancelButton(true);
    window->addSubview(bar);
    Driver driver(*window, &time.clock());
    ASSERT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(bar->isFirstResponder());
    // Both characters must reach the delegate as a single change carrying the whole text.
    driver.type("物理");
    driver.pressReturn();
    // tapText finds the cancel button by its title and reports whether it found and tapped it.
    EXPECT_TRUE(driver.tapText("取消"));
    EXPECT_EQ(log->calls, (std::vector<std::string>{"text 物理", "search", "cancel"}));
}

}  // namespace ui

namespace ui {

TEST(TextEntry, FocusMovingBetweenFieldsKeepsTheKeyboardUp) {
    testing::VirtualTime time;
    auto first = std::make_shared<TextField>(Rect{0, 0, 100, 30});
    auto second = std::make_shared<TextField>(Rect{0, 40, 100, 30});
    std::vector<std::string> seen;
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto shown = center.addObserver(kKeyboardWillShowNotification, nullptr,
                                    [&](const foundation::Notification&) { seen.push_back("show"); });
    auto hidden = center.addObserver(kKeyboardWillHideNotification, nullptr,
                                     [&](const foundation::Notification&) { seen.push_back("hide"); });
    ASSERT_TRUE(first->becomeFirstResponder());
    ASSERT_TRUE(second->becomeFirstResponder());  // "next field"
    // Only one show is expected even after time has run: the focus passed straight from one field
    // to the next.
    time.runUntilIdle();
    EXPECT_EQ(seen, std::vector<std::string>{"show"});
    second->resignFirstResponder();
    // The keyboard is already not visible before virtual time runs.
    EXPECT_FALSE(Keyboard::isVisible());
    time.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"show", "hide"}));
}

}  // namespace ui

namespace ui {

TEST(TextEntry, AFieldSizedToFitHoldsOneLineOfItsTextOrPlaceholder) {
    // Fixed metrics make the measured sizes below predictable.
    ScopedTextMeasurer metrics(TextMeasurer::fixed());
    TextField field({0, 17, 0, 0});
    field.setFont(Font::systemFont(24));
    field.setText("古典文学");
    field.sizeToFit();
    const Size text = TextMeasurer::current().measure("古典文学", Font::systemFont(24));
    // sizeToFit keeps the origin (0, 17) and takes exactly the measured size of the text.
    EXPECT_EQ(field.frame(), (Rect{0, 17, text.width, text.height}));

    field.setText("");
    field.setPlaceholder("请输入");
    field.setBorderStyle(TextBorderStyle::RoundedRect);
    field.sizeToFit();
    // With the text empty, the placeholder is measured instead, and the rounded border adds 14 to
    // the width.
    EXPECT_EQ(field.frame().width, TextMeasurer::current().measure("请输入", Font::systemFont(24)).width + 14);
}

}  // namespace ui
