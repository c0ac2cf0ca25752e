#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "UiTestSupport.h"
#include "draw/KeyboardPicture.h"
#include "ui/ActionSheet.h"
#include "ui/AlertController.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Context.h"
#include "ui/Driver.h"
#include "ui/Keyboard.h"
#include "ui/Pasteboard.h"
#include "ui/TextField.h"
#include "ui/TextMeasurer.h"
#include "ui/TextView.h"
#include "ui/Window.h"

namespace ui {
namespace {

bool liesWithin(const Rect& inner, const Rect& outer) {
    constexpr double slack = 1e-9;
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack && inner.maxX() <= outer.maxX() + slack &&
           inner.maxY() <= outer.maxY() + slack;
}

}  // namespace

TEST(Keyboard, KeysLieApartInsideTheBoardAndTheirCaptionsFit) {
    ScopedTextMeasurer pango(TextMeasurer::pango());
    for (double width : {320.0, 375.0, 414.0, 568.0}) {
        SCOPED_TRACE(width);
        const Rect board{0, 500, width, Keyboard::kHeight};
        const auto keys = keyboardKeys(board);
        std::string letters;
        for (size_t i = 0; i < keys.size(); ++i) {
            const KeyCap& key = keys[i];
            SCOPED_TRACE(key.caption);
            EXPECT_TRUE(liesWithin(key.frame, board));
            EXPECT_GE(key.frame.width, 24);
            for (size_t j = i + 1; j < keys.size(); ++j) EXPECT_FALSE(key.frame.intersects(keys[j].frame)) << j;
            if (key.kind == KeyCap::Kind::Letter) letters += key.caption;
            const bool symbol = key.kind == KeyCap::Kind::Shift || key.kind == KeyCap::Kind::Delete;
            EXPECT_EQ(key.caption.empty(), symbol);
            const Size caption = TextMeasurer::current().measure(key.caption, key.font);
            EXPECT_LE(caption.width, key.frame.width - 4);
            EXPECT_LE(caption.height, key.frame.height - 8);
        }
        EXPECT_EQ(letters, "QWERTYUIOPASDFGHJKLZXCVBNM");
        EXPECT_EQ(keys.back().caption, "换行");
    }

    // Every key shows dark ink (its caption or symbol) in its middle.
    const Rect board{0, 0, 320, Keyboard::kHeight};
    const ImagePtr picture = Image::render(board.size(), 2, true, [&](Context& c) { drawKeyboard(c, board); });
    ASSERT_TRUE(picture);
    const char* dir = std::getenv("UI_SNAPSHOT_DIR");
    if (dir) {
        EXPECT_TRUE(picture->writePng(std::string(dir) + "/keyboard.png"));
    }
    for (const KeyCap& key : keyboardKeys(board)) {
        const Rect middle = key.frame.insetBy(key.frame.width / 4, key.frame.height / 4);
        int darkest = 255;
        for (int y = int(middle.y * 2); y < int(middle.maxY() * 2); ++y)
            for (int x = int(middle.x * 2); x < int(middle.maxX() * 2); ++x) darkest = std::min(darkest, int(picture->rgbaAt(x, y).r));
        EXPECT_LT(darkest, 80) << key.caption;
    }
}

namespace {

struct SheetPick : ActionSheetDelegate {
    int index = -1;
    void clickedButtonAtIndex(ActionSheet&, int i) override { index = i; }
};

struct AlertPick : AlertViewDelegate {
    int index = -1;
    void clickedButtonAtIndex(AlertView&, int i) override { index = i; }
};

// The key window, its root screen and a text field on it.
struct FieldOnScreen {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    std::shared_ptr<TextField> field = std::make_shared<TextField>(Rect{20, 100, 280, 40});
    FieldOnScreen() {
        window->makeKeyAndVisible();
        window->setRootViewController(root);
        root->view().addSubview(field);
    }
};

}  // namespace

// Alerts and sheets are shown over the keyboard and take the touches there; elsewhere in the
// keyboard's area nothing under it is reached.
TEST(Keyboard, CoversTheScreenButLiesUnderAlertsAndSheets) {
    testing::VirtualTime time;
    const FieldOnScreen screen;
    const auto& window = screen.window;
    const auto& root = screen.root;
    const auto& field = screen.field;
    int underTaps = 0;
    auto under = std::make_shared<Button>(Rect{0, 400, 320, 168});
    under->addTarget([&](Control&) { ++underTaps; }, ControlEventTouchUpInside);
    root->view().addSubview(under);
    Driver driver(*window, &time.clock());
    ASSERT_TRUE(driver.tap(*field));
    ASSERT_TRUE(Keyboard::isVisible());
    const Rect keyboard = Keyboard::frame();
    driver.tap({160, 500});
    EXPECT_EQ(underTaps, 0);
    EXPECT_FALSE(driver.tap(*under));  // wholly under the keyboard

    auto pick = std::make_shared<SheetPick>();
    auto sheet = std::make_shared<ActionSheet>("找回方式", pick, "取消", "", std::vector<std::string>{"邮箱"});
    const std::vector<std::pair<std::string, std::function<void()>>> panels{
        {"sheet", [&] { sheet->showInView(root->view()); }},
        {"sheet-controller", [&] {
             auto c = AlertController::make("找回方式", "", AlertControllerStyle::ActionSheet);
             c->addAction(AlertAction::make("邮箱", AlertActionStyle::Default, [&](AlertAction&) { pick->index = 0; }));
             c->addAction(AlertAction::make("取消", AlertActionStyle::Cancel));
             root->presentViewController(c, false);
         }},
    };
    for (const auto& [name, show] : panels) {
        SCOPED_TRACE(name);
        pick->index = -1;
        show();
        driver.settle();
        ASSERT_NE(driver.visibleAlert(), nullptr);
        const Button* cancel = driver.visibleAlert()->buttonWithTitle("取消");
        ASSERT_NE(cancel, nullptr);
        const Rect button = cancel->convertRectTo(cancel->bounds(), nullptr);
        ASSERT_TRUE(button.intersects(keyboard));
        // The sheet's light buttons show where the keyboard is, and its dimming cover darkens the
        // keyboard's board above them.
        const auto screen = driver.snapshot();
        if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(screen->writePng(std::string(dir) + "/keyboard-under-" + name + ".png"));
        }
        const auto buttonPixel = screen->rgbaAt(int(2 * (button.x + 2)), int(2 * button.midY()));
        EXPECT_GE(buttonPixel.r, 240);
        EXPECT_EQ(buttonPixel.r, buttonPixel.b);
        EXPECT_LT(screen->rgbaAt(4, int(2 * (keyboard.y + 2))).r, 150);
        EXPECT_TRUE(driver.tapAlertButton("邮箱"));
        driver.settle();
        EXPECT_EQ(pick->index, 0);
        EXPECT_EQ(driver.visibleAlert(), nullptr);
    }
    EXPECT_EQ(underTaps, 0);
    EXPECT_TRUE(field->resignFirstResponder());
    time.runUntilIdle();
    EXPECT_TRUE(driver.tap(*under));
    EXPECT_EQ(underTaps, 1);
}

TEST(Keyboard, GoesWhenTheFocusedFieldLeavesTheScreen) {
    testing::VirtualTime time;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    window->makeKeyAndVisible();
    auto form = View::make({0, 0, 320, 568});
    auto field = std::make_shared<TextField>(Rect{20, 100, 280, 40});
    form->addSubview(field);
    window->addSubview(form);
    int taps = 0;
    auto button = std::make_shared<Button>(Rect{0, 500, 320, 68});
    button->addTarget([&](Control&) { ++taps; }, ControlEventTouchUpInside);
    window->addSubview(button);
    Driver driver(*window, &time.clock());
    ASSERT_TRUE(driver.tap(*field));
    ASSERT_TRUE(Keyboard::isVisible());
    form->removeFromSuperview();  // the form is closed; the field lives on
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(Keyboard::isVisible());
    EXPECT_TRUE(driver.tap(*button));
    EXPECT_EQ(taps, 1);
}

// While an alert or sheet is up its keys are its own: nothing typed, selected, pasted or composed
// reaches the field under it, and Return chooses the button it sets apart in bold (its cancel
// button), nothing where it shows none. Once it is going away the field under it takes the keys
// again: those typed on as it fades are the field's.
TEST(Keyboard, AnAlertOrSheetUpTakesTheKeysAndReturnChoosesItsBoldButton) {
    testing::VirtualTime time;
    const FieldOnScreen screen;
    const auto& window = screen.window;
    const auto& root = screen.root;
    const auto& field = screen.field;
    Driver driver(*window, &time.clock());
    ASSERT_TRUE(driver.tap(*field));
    ASSERT_TRUE(driver.type("ab"));
    Pasteboard::general().setString("pasted");

    auto alertPick = std::make_shared<AlertPick>();
    auto sheetPick = std::make_shared<SheetPick>();
    std::vector<std::string> actionsRun;
    const auto action = [&](const char* title, AlertActionStyle style) {
        return AlertAction::make(title, style, [&actionsRun, title](AlertAction&) { actionsRun.push_back(title); });
    };
    struct Case {
        const char* what;
        std::function<void()> show;
        std::function<std::string()> chosen;
        std::string want;
        const char* tapped = nullptr;   // the button tapped where Return chooses none
    };
    const auto alertIndex = [&] { return std::to_string(alertPick->index); };
    const Case cases[] = {
        {"one button", [&] { std::make_shared<AlertView>("温馨提示", "反馈成功", alertPick, "确定")->show(); }, alertIndex, "0"},
        {"a bold cancel beside another",
         [&] { std::make_shared<AlertView>("提示", "请登录", alertPick, "确定", std::vector<std::string>{"取消"})->show(); },
         alertIndex, "0"},
        {"no cancel: none is bold, Return chooses none",
         [&] { std::make_shared<AlertView>("版本升级", "", alertPick, "", std::vector<std::string>{"确定", "取消"})->show(); },
         alertIndex, "1", "取消"},
        {"actions under their bold cancel",
         [&] {
             auto c = AlertController::make("", "请选择以下方式找回密码", AlertControllerStyle::Alert);
             c->addAction(action("邮箱", AlertActionStyle::Default));
             c->addAction(action("电话", AlertActionStyle::Default));
             c->addAction(action("取消", AlertActionStyle::Cancel));
             root->presentViewController(c, true);
         },
         [&] { return actionsRun.empty() ? std::string("none") : actionsRun.back() + " x" + std::to_string(actionsRun.size()); },
         "取消 x1"},
        {"a sheet",
         [&] {
             std::make_shared<ActionSheet>("温馨提示", sheetPick, "取消", "", std::vector<std::string>{"邮箱", "电话"})
                 ->showInView(root->view());
         },
         [&] { return std::to_string(sheetPick->index); }, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alertPick->index = sheetPick->index = -1;
        actionsRun.clear();
        c.show();
        ASSERT_NE(driver.visibleAlert(), nullptr);
        EXPECT_FALSE(driver.type("qq"));
        EXPECT_FALSE(driver.deleteBackward());
        EXPECT_FALSE(driver.deleteForward());
        EXPECT_FALSE(driver.moveCaret(CaretMove::LineStart));
        EXPECT_FALSE(driver.moveCaret(CaretMove::Left, true));   // Shift+Left
        EXPECT_FALSE(driver.perform(EditCommand::SelectAll));
        EXPECT_FALSE(driver.perform(EditCommand::Paste));
        EXPECT_FALSE(driver.compose("ni"));
        EXPECT_FALSE(driver.moveFocus(FocusMove::Next));
        EXPECT_EQ(field->text(), "ab");
        EXPECT_EQ(field->selectedRange(), (TextRange{2, 0}));
        EXPECT_EQ(field->markedText(), "");
        if (c.tapped) {
            EXPECT_FALSE(driver.pressReturn());
            EXPECT_EQ(c.chosen(), "-1");
            ASSERT_TRUE(driver.tapAlertButton(c.tapped));
        } else {
            EXPECT_TRUE(driver.pressReturn());
        }
        // Fading out: chosen once, and what is typed on goes into the field.
        EXPECT_TRUE(driver.type("z"));
        EXPECT_EQ(field->text(), "abz");
        EXPECT_TRUE(driver.deleteBackward());
        driver.settle();
        EXPECT_EQ(driver.visibleAlert(), nullptr);
        EXPECT_EQ(c.chosen(), c.want);
        EXPECT_TRUE(field->isFirstResponder());
    }
    EXPECT_TRUE(driver.type("c"));
    EXPECT_EQ(field->text(), "abc");
    Pasteboard::general().setString("");
}

// An alert that a screen presented after it covers takes no keys: the user cannot see it. They
// go to the field of the screen on top, and Return there is that field's, never the hidden
// alert's button.
TEST(Keyboard, AnAlertUnderAScreenPresentedAfterItTakesNoKeys) {
    testing::VirtualTime time;
    const FieldOnScreen screen;
    Driver driver(*screen.window, &time.clock());
    auto pick = std::make_shared<AlertPick>();
    std::make_shared<AlertView>("提示", "请登录", pick, "确定")->show();
    driver.settle();
    auto form = std::make_shared<ViewController>();
    auto formField = std::make_shared<TextField>(Rect{20, 100, 280, 40});
    form->view().setBackgroundColor(Color::whiteColor());
    form->view().addSubview(formField);
    screen.root->presentViewController(form, false);
    driver.settle();
    ASSERT_TRUE(driver.tap(*formField));
    EXPECT_TRUE(driver.type("zhangsan"));
    EXPECT_EQ(formField->text(), "zhangsan");
    EXPECT_TRUE(driver.pressReturn());
    driver.settle();
    EXPECT_EQ(pick->index, -1);
    form->dismissViewController(false);
    driver.settle();
    EXPECT_TRUE(driver.pressReturn());   // uncovered, the alert has the keys again
    driver.settle();
    EXPECT_EQ(pick->index, 0);
}

// A composition under way when an alert comes up is the field's to finish: the input method's
// next steps and the text it commits go there (and the composition goes with the commit), where
// nothing new is begun or typed while the alert is up.
TEST(Keyboard, ACompositionBegunBeforeAnAlertEndsInItsField) {
    testing::VirtualTime time;
    const FieldOnScreen screen;
    Driver driver(*screen.window, &time.clock());
    ASSERT_TRUE(driver.tap(*screen.field));
    ASSERT_TRUE(driver.type("ab"));
    ASSERT_TRUE(driver.compose("ni"));
    std::make_shared<AlertView>("温馨提示", "对不起网络读写错误", std::weak_ptr<AlertViewDelegate>(), "确定")->show();
    ASSERT_NE(driver.visibleAlert(), nullptr);
    EXPECT_TRUE(driver.compose("nih"));
    EXPECT_EQ(screen.field->markedText(), "nih");
    EXPECT_TRUE(driver.type("你好"));
    EXPECT_EQ(screen.field->text(), "ab你好");
    EXPECT_EQ(screen.field->markedText(), "");
    EXPECT_FALSE(driver.compose("ma"));
    EXPECT_FALSE(driver.type("q"));
    EXPECT_EQ(screen.field->text(), "ab你好");
    EXPECT_NE(driver.visibleAlert(), nullptr);
}

// Tab walks the text inputs of the focused one's screen as they stand, row by row and left to
// right, past hidden and disabled ones and round from the last to the first; Shift+Tab goes
// back. With none focused it starts at the first a finger could reach, never one under another
// screen.
TEST(Keyboard, TabMovesTheFocusThroughTheScreensTextInputsInReadingOrder) {
    testing::VirtualTime time;
    const FieldOnScreen screen;
    const auto& window = screen.window;
    const auto& root = screen.root;
    const auto& left = screen.field;
    left->setFrame({20, 100.4, 130, 40});
    left->setPlaceholder("left");
    const auto add = [&](const char* name, Rect frame) {
        auto field = std::make_shared<TextField>(frame);
        field->setPlaceholder(name);
        root->view().addSubview(field);
        return field;
    };
    // Added out of their order on the screen ("below" before "right", which stands in the row of
    // "left", a fraction higher); the last lies under the keyboard once it is up.
    auto below = add("below", {20, 200, 280, 40});
    auto right = add("right", {170, 100, 130, 40});
    auto hidden = add("hidden", {20, 150, 280, 40});
    hidden->setHidden(true);
    auto disabled = add("disabled", {20, 250, 280, 40});
    disabled->setEnabled(false);
    auto notes = std::make_shared<TextView>(Rect{20, 300, 280, 60});
    root->view().addSubview(notes);
    auto bottom = add("bottom", {20, 500, 280, 40});
    Driver driver(*window, &time.clock());

    const auto focusedName = [&]() -> std::string {
        const Responder* focus = Responder::firstResponder();
        if (focus == notes.get()) return "notes";
        for (const auto& field : {right, below, left, hidden, disabled, bottom})
            if (focus == field.get()) return field->placeholder();
        return "none";
    };
    ASSERT_TRUE(driver.moveFocus(FocusMove::Next));
    EXPECT_EQ(focusedName(), "left");
    std::vector<std::string> walked;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(driver.moveFocus(FocusMove::Next));
        walked.push_back(focusedName());
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"right", "below", "notes", "bottom", "left"}));
    ASSERT_TRUE(driver.moveFocus(FocusMove::Previous));
    EXPECT_EQ(focusedName(), "bottom");
    driver.type("x");
    EXPECT_EQ(bottom->text(), "x");

    // Shift+Tab with none focused: the last reachable one.
    ASSERT_TRUE(bottom->resignFirstResponder());
    ASSERT_TRUE(driver.moveFocus(FocusMove::Previous));
    EXPECT_EQ(focusedName(), "bottom");

    // A screen over all of it: Tab stays on that screen's own field.
    ASSERT_TRUE(bottom->resignFirstResponder());
    auto cover = std::make_shared<ViewController>();
    auto own = std::make_shared<TextField>(Rect{20, 300, 280, 40});
    cover->view().addSubview(own);
    root->presentViewController(cover, false);
    ASSERT_TRUE(driver.moveFocus(FocusMove::Next));
    EXPECT_TRUE(own->isFirstResponder());
    EXPECT_FALSE(driver.moveFocus(FocusMove::Next));
    EXPECT_TRUE(own->isFirstResponder());
}

}  // namespace ui
