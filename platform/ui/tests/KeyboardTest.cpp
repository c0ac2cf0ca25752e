#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "UiTestSupport.h"
#include "draw/KeyboardPicture.h"
#include "ui/ActionSheet.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/Context.h"
#include "ui/Driver.h"
#include "ui/Keyboard.h"
#include "ui/TextField.h"
#include "ui/TextMeasurer.h"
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

}  // namespace

// Alerts and sheets are shown over the keyboard and take the touches there; elsewhere in the
// keyboard's area nothing under it is reached.
TEST(Keyboard, CoversTheScreenButLiesUnderAlertsAndSheets) {
    testing::VirtualTime time;
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    window->makeKeyAndVisible();
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    auto field = std::make_shared<TextField>(Rect{20, 100, 280, 40});
    root->view().addSubview(field);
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

}  // namespace ui
