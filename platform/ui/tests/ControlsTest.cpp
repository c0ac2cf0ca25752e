/*
 * Drives buttons, sliders, alert panels, alert controllers, action sheets, toolbars and activity
 * indicators through a window, then checks the events, indices and values each one reports. Most
 * tests build a ControlsFixture, whose Driver runs on a virtual clock, so animations such as an
 * alert's fade end only when the test advances or settles that clock. Touches go in either through
 * the Driver's tap, drag and settle helpers or straight into the window by touch id, in begin,
 * move, end order. The last test runs a real MainLoop instead, to see whether an animating
 * indicator keeps waking it.
 */
#include <foundation/MainLoop.h>
#include <gtest/gtest.h>

#include <functional>

#include "UiTestSupport.h"
#include "ui/ActionSheet.h"
#include "ui/ActivityIndicator.h"
#include "ui/AlertController.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/Slider.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"

namespace ui {
namespace {

// Shared setup: a 320 by 568 window, made key and visible, and a Driver that takes its timing from
// the virtual clock rather than the real one.
struct ControlsFixture {
    testing::VirtualTime time;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    // Declared after time and window because members initialise in declaration order, so both
    // exist by the time the Driver is built from them.
    Driver driver{*window, &time.clock()};
    ControlsFixture() { window->makeKeyAndVisible(); }
};

}  // namespace

TEST(Controls, ButtonSendsTouchEventsAndShowsPerStateTitles) {
    ControlsFixture f;
    auto button = std::make_shared<Button>(Rect{100, 100, 100, 40});
    button->setTitle("登录", ControlStateNormal);
    button->setTitle("登录中", ControlStateHighlighted);
    button->setTitle("已选", ControlStateSelected);
    f.window->addSubview(button);
    std::vector<std::string> events;
    // Each entry ties one touch event to the name recorded when it fires, so the expected vectors
    // below read as the order in which events were sent.
    const std::pair<unsigned, const char*> names[] = {
        {ControlEventTouchDown, "down"}, {ControlEventTouchUpInside, "up inside"},
        {ControlEventTouchUpOutside, "up outside"}, {ControlEventTouchDragInside, "drag inside"},
        {ControlEventTouchDragExit, "exit"}};
    // Each event gets its own target; the name is copied into the closure while events is captured
    // by reference, so the test can read and clear it.
    for (auto [event, name] : names)
        button->addTarget([&events, n = name](Control&) { events.push_back(n); }, event);
    // A tap with no movement at the centre of the frame (x 100 to 200, y 100 to 140) gives only
    // touch down, then touch up inside.
    f.driver.tap({150, 120});
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up inside"}));
    events.clear();
    // Driving the window directly with touch id 1 keeps the touch down, so the highlighted title
    // can be checked while the touch is still in progress.
    f.window->beginTouch(1, {150, 120});
    EXPECT_EQ(button->currentTitle(), "登录中");
    // Ten points right and five down stays inside the frame, which gives the drag inside event.
    f.window->moveTouch(1, {160, 125});
    f.window->moveTouch(1, {300, 400});  // more than 70 points away
    f.window->endTouch(1, {300, 400});
    EXPECT_EQ(events, (std::vector<std::string>{"down", "drag inside", "exit", "up outside"}));
    // When selected with no touch in progress, currentTitle gives the title set for the selected
    // state.
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "已选");
    button->setEnabled(false);
    EXPECT_EQ(button->currentTitle(), "已选");  // disabled|selected falls back to selected
    events.clear();
    f.driver.tap({150, 120});
    EXPECT_TRUE(events.empty());  // a disabled control takes no touches
}

TEST(Controls, SliderFollowsTheFingerWithinItsRange) {
    ControlsFixture f;
    // The frame spans x 10 to 238, and the range 0 to 100 maps onto the thumb's travel.
    auto slider = std::make_shared<Slider>(Rect{10, 100, 228, 30});
    slider->setMinimumValue(0);
    slider->setMaximumValue(100);
    f.window->addSubview(slider);
    int changes = 0;
    slider->addTarget([&](Control&) { ++changes; }, ControlEventValueChanged);
    // x 24 is 10 + 28/2, the thumb centre's leftmost place; moving 100 of the 200 points of travel
    // gives 50, and the four steps should each report a change.
    f.driver.drag({24, 115}, {124, 115}, 0.2, 4);  // thumb 28 wide: 200 points of travel
    EXPECT_NEAR(slider->value(), 50, 1e-9);
    EXPECT_GE(changes, 4);
    // Dragging well past the frame's right edge stops at the maximum instead of going over 100.
    f.driver.drag({124, 115}, {400, 115}, 0.2, 4);
    EXPECT_EQ(slider->value(), 100);
    // setValue clamps as well: a value below the minimum reads back as 0.
    slider->setValue(-5);
    EXPECT_EQ(slider->value(), 0);
}

TEST(Controls, AlertViewReportsTheTappedButtonIndexAndGoes) {
    // Records, in order, the indices the alert reports as clicked and as dismissed.
    struct Log : AlertViewDelegate {
        std::vector<int> clicked, dismissed;
        void clickedButtonAtIndex(AlertView&, int i) override { clicked.push_back(i); }
        void didDismissWithButtonIndex(AlertView&, int i) override { dismissed.push_back(i); }
    };
    ControlsFixture f;
    auto log = std::make_shared<Log>();
    {
        // The indices count the fourth argument's title as 0 and the listed titles from 1, so the
        // next one added gets 2; buttonTitles below lists that first title last.
        auto alert = std::make_shared<AlertView>("提示", "确定删除吗？", log, "取消", std::vector<std::string>{"删除"});
        EXPECT_EQ(alert->addButtonWithTitle("稍后"), 2);
        alert->show();
    }  // the window keeps it while shown
    // settle lets the show animation finish on the virtual clock before the panel is looked up.
    f.driver.settle();
    ASSERT_NE(f.driver.visibleAlert(), nullptr);
    EXPECT_EQ(f.driver.visibleAlert()->buttonTitles(), (std::vector<std::string>{"删除", "稍后", "取消"}));
    // The click is reported at once with index 1, but the dismissal waits for the fade to run.
    EXPECT_TRUE(f.driver.tapAlertButton("删除"));
    EXPECT_EQ(log->clicked, std::vector<int>{1});
    EXPECT_TRUE(log->dismissed.empty());  // still fading out
    // 0.2 seconds of virtual time is enough for the fade to end, so the dismissal arrives with the
    // same index and the panel is gone.
    f.driver.advance(0.2);
    EXPECT_EQ(log->dismissed, std::vector<int>{1});
    EXPECT_EQ(f.driver.visibleAlert(), nullptr);
    // With no panel showing, tapping by title finds nothing and returns false.
    EXPECT_FALSE(f.driver.tapAlertButton("删除"));
}

TEST(Controls, AlertControllerRunsTheActionAfterDismissingAndActionSheetCountsCancelLast) {
    ControlsFixture f;
    auto root = std::make_shared<ViewController>();
    f.window->setRootViewController(root);
    std::string chosen;
    // An alert-style controller with a cancel action and a destructive action, the destructive one
    // recording its own title when run.
    auto alert = AlertController::make("退出登录", "确定要退出吗？", AlertControllerStyle::Alert);
    alert->addAction(AlertAction::make("取消", AlertActionStyle::Cancel));
    alert->addAction(AlertAction::make("退出", AlertActionStyle::Destructive, [&](AlertAction& a) { chosen = a.title(); }));
    root->presentViewController(alert, true);
    f.driver.settle();
    ASSERT_NE(f.driver.visibleAlert(), nullptr);
    EXPECT_EQ(f.driver.visibleAlert()->title(), "退出登录");
    // The tap is accepted, but the handler waits for the dismissal, so chosen stays empty until
    // settle runs the animation out.
    EXPECT_TRUE(f.driver.tapAlertButton("退出"));
    EXPECT_TRUE(chosen.empty());
    f.driver.settle();
    EXPECT_EQ(chosen, "退出");
    // Once the handler has run, root no longer presents the controller.
    EXPECT_EQ(root->presentedViewController(), nullptr);

    struct Picked : ActionSheetDelegate {
        // Starts at -2, which lies outside every index a sheet reports, -1 included, so an
        // unchanged value shows that no report came.
        int index = -2;
        void clickedButtonAtIndex(ActionSheet&, int i) override { index = i; }
    };
    auto picked = std::make_shared<Picked>();
    // With one destructive title and two other titles ahead of it, the cancel title is counted
    // last, at index 3.
    auto sheet = std::make_shared<ActionSheet>("分享到", picked, "取消", "删除", std::vector<std::string>{"微信", "微博"});
    sheet->showInView(root->view());
    f.driver.settle();
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    EXPECT_TRUE(f.driver.tapAlertButton("取消"));
    EXPECT_EQ(picked->index, 3);
}

// Dismissed with no button (the desktop's Escape where no button chooses nothing), a panel goes
// with index -1 and no button counted as tapped, its cancel button neither; an alert controller
// goes without running any action's handler.
TEST(Controls, DismissingWithNoButtonChoosesNothing) {
    // One recorder serves both kinds of panel by overloading each callback on the sender's type.
    struct Log : AlertViewDelegate, ActionSheetDelegate {
        std::vector<int> clicked, dismissed;
        void clickedButtonAtIndex(AlertView&, int i) override { clicked.push_back(i); }
        void didDismissWithButtonIndex(AlertView&, int i) override { dismissed.push_back(i); }
        void clickedButtonAtIndex(ActionSheet&, int i) override { clicked.push_back(i); }
        void didDismissWithButtonIndex(ActionSheet&, int i) override { dismissed.push_back(i); }
    };
    ControlsFixture f;
    auto root = std::make_shared<ViewController>();
    f.window->setRootViewController(root);
    // Each case shows one panel for a fresh log and keeps no pointer to it, so the later lookup
    // goes through visibleAlert.
    struct Case {
        const char* what;
        std::function<void(const std::shared_ptr<Log>&)> show;
    };
    // An alert and a sheet, each with and without a cancel button, so the rule is checked whether
    // or not a cancel index exists.
    const Case cases[] = {
        {"alert with a cancel button",
         [](auto& log) { std::make_shared<AlertView>("提示", "请登录", log, "确定", std::vector<std::string>{"取消"})->show(); }},
        {"alert without one",
         [](auto& log) { std::make_shared<AlertView>("版本升级", "", log, "", std::vector<std::string>{"确定", "取消"})->show(); }},
        {"sheet with a cancel button",
         [&](auto& log) { std::make_shared<ActionSheet>("分享到", log, "取消", "", std::vector<std::string>{"微信"})->showInView(root->view()); }},
        {"sheet without one",
         [&](auto& log) { std::make_shared<ActionSheet>("分享到", log, "", "", std::vector<std::string>{"微信"})->showInView(root->view()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto log = std::make_shared<Log>();
        c.show(log);
        f.driver.settle();
        AlertPanel* panel = f.driver.visibleAlert();
        ASSERT_NE(panel, nullptr);
        // Closes the panel with no button: the log must show no click at all and one dismissal at
        // -1, even when a cancel button exists.
        panel->dismissWithNoButton();
        f.driver.settle();
        EXPECT_EQ(f.driver.visibleAlert(), nullptr);
        EXPECT_EQ(log->clicked, std::vector<int>{});
        EXPECT_EQ(log->dismissed, std::vector<int>{-1});
    }

    std::string chosen;
    // The single action is tried with each of the two styles, Cancel and Default; neither style
    // may run its handler when the alert is dismissed with no button.
    for (const auto style : {AlertActionStyle::Cancel, AlertActionStyle::Default}) {
        auto alert = AlertController::make("退出登录", "", AlertControllerStyle::Alert);
        alert->addAction(AlertAction::make("好", style, [&](AlertAction& a) { chosen = a.title(); }));
        // Presented without animation, but still settled before the lookup.
        root->presentViewController(alert, false);
        f.driver.settle();
        ASSERT_NE(f.driver.visibleAlert(), nullptr);
        f.driver.visibleAlert()->dismissWithNoButton();
        f.driver.settle();
        EXPECT_EQ(f.driver.visibleAlert(), nullptr);
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
    // chosen is shared by both rounds, so an empty value here means neither handler ran.
    EXPECT_EQ(chosen, "");
}

TEST(Controls, ToolbarSpreadsItemsAndIndicatorHidesWhenStopped) {
    ControlsFixture f;
    auto bar = std::make_shared<Toolbar>(Rect{0, 524, 320, 44});
    int taps = 0;
    auto done = BarButtonItem::withTitle("完成", BarButtonItemStyle::Done, [&](BarButtonItem&) { ++taps; });
    done->setWidth(60);
    // A fixed 20-point space, then a flexible space that takes whatever width is left, which
    // pushes the done item against the right margin.
    bar->setItems({BarButtonItem::fixedSpace(20), BarButtonItem::flexibleSpace(), done});
    f.window->addSubview(bar);
    // Layout runs here so the item's view has its frame before that frame is read.
    f.window->layoutIfNeeded();
    EXPECT_EQ(bar->viewForItem(*done)->frame(), (Rect{248, 0, 60, 44}));  // 320 - 12 margin - 60
    // Finds the item by its title and taps it, which runs the item's handler once.
    EXPECT_TRUE(f.driver.tapText("完成"));
    EXPECT_EQ(taps, 1);

    // Built on the stack and never added to a window; only its size and hidden state are checked.
    ActivityIndicator spinner(ActivityIndicatorStyle::WhiteLarge);
    EXPECT_EQ(spinner.bounds().size(), (Size{37, 37}));
    EXPECT_TRUE(spinner.isHidden());
    spinner.startAnimating();
    EXPECT_FALSE(spinner.isHidden());
    spinner.stopAnimating();
    EXPECT_TRUE(spinner.isHidden());
}

// An indicator turns only where it can be seen: taken off the screen while animating (as a hidden
// HUD that its screen keeps), it leaves nothing to wake the loop, and turns again once back.
TEST(Controls, AnIndicatorOffTheScreenLeavesTheLoopAsleep) {
    foundation::MainLoop main;   // the real clock: the loop's own waiting shows whether it turns
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    window->makeKeyAndVisible();
    auto spinner = std::make_shared<ActivityIndicator>();
    window->addSubview(spinner);
    spinner->startAnimating();
    // Runs whatever is already queued, so the turns below see only wakes that come from the
    // indicator.
    main.loop().runUntilIdle();
    // True when the loop handled a source within the given seconds, false when it waited out that
    // time with nothing to do.
    const auto turns = [&](double seconds) {
        return main.loop().runUntilWorkDone(foundation::kDefaultRunLoopMode, seconds) ==
               foundation::RunLoop::RunResult::HandledSource;
    };
    // On the screen and animating, the indicator wakes the loop well within 30 seconds.
    EXPECT_TRUE(turns(30));
    spinner->removeFromSuperview();
    // Off the screen, half a second passes with nothing handled.
    EXPECT_FALSE(turns(0.5)) << "an indicator off the screen woke the loop";
    // Removal leaves the animating flag set; only the wakes stop.
    EXPECT_TRUE(spinner->isAnimating());
    window->addSubview(spinner);
    // Put back in the window, the indicator wakes the loop again without a new startAnimating.
    EXPECT_TRUE(turns(30));
}

}  // namespace ui
