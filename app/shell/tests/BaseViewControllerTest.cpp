// The base screen's feedback (toast and failure alert) on the virtual clock,
// its current-screen reference and its orientation rules.
#include "shell/BaseViewController.h"

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "shell/AnimationView.h"
#include "shell/OrientationRules.h"
#include "shell/PanNavigationController.h"
#include "ui/Application.h"
#include "ui/Label.h"

namespace shell {
namespace {

// VideoScreen joins BaseViewController with VideoViewControllerKind. The subclass shows that the
// orientation rules reach types derived from it.
class VideoScreen : public BaseViewController, public VideoViewControllerKind {};
class VideoScreenSubclass : public VideoScreen {};

// Each case gets a new window whose root is a PanNavigationController over one BaseViewController.
// runPending() lets that screen load and appear before the case starts.
class BaseViewControllerTest : public testsupport::ShellTest {
protected:
    void SetUp() override {
        ui::Window& window = makeWindow();
        screen = std::make_shared<BaseViewController>();
        navigation = std::make_shared<PanNavigationController>(screen);
        window.setRootViewController(navigation);
        runPending();
    }

    // Returns nullptr once the toast has been removed, which is how the toast cases see it leave.
    ui::Label* toast() { return screen->view().viewWithTagAs<ui::Label>(BaseViewController::kToastTag); }

    // Only direct subviews are counted, in subview order, so stacked alerts appear oldest first.
    std::vector<AnimationView*> alerts() {
        std::vector<AnimationView*> found;
        for (const auto& v : screen->view().subviews())
            if (auto* alert = dynamic_cast<AnimationView*>(v.get())) found.push_back(alert);
        return found;
    }

    // The texts of every label under `view`, depth first.
    static std::vector<std::string> labelTexts(const ui::View& view) {
        std::vector<std::string> texts;
        for (const auto& v : view.subviews()) {
            if (auto* label = dynamic_cast<ui::Label*>(v.get())) texts.push_back(label->text());
            // A label's own descendants are listed before its next sibling.
            auto below = labelTexts(*v);
            texts.insert(texts.end(), below.begin(), below.end());
        }
        return texts;
    }

    std::shared_ptr<BaseViewController> screen;
    std::shared_ptr<PanNavigationController> navigation;
};

TEST_F(BaseViewControllerTest, AppearingHidesTheNavigationBarShowsTheStatusBarAndMakesTheScreenCurrent) {
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_EQ(BaseViewController::sharedInstance(), screen);
    // Hiding the status bar first shows that the next appearing screen turns it back on.
    ui::Application::shared().setStatusBarHidden(true);
    auto next = std::make_shared<BaseViewController>();
    navigation->pushViewController(next, false);
    runPending();
    EXPECT_EQ(BaseViewController::sharedInstance(), next);
    EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());
    navigation->popViewControllerAnimated(false);
    advance(1);
    EXPECT_EQ(BaseViewController::sharedInstance(), screen);  // appeared again
    // A screen that only loads its view, without being pushed, still becomes the shared instance.
    auto loadedOnly = std::make_shared<BaseViewController>();
    loadedOnly->view();
    EXPECT_EQ(BaseViewController::sharedInstance(), loadedOnly);
    loadedOnly.reset();
    // Dropping the last owner clears sharedInstance(), so it never points at a destroyed screen.
    EXPECT_EQ(BaseViewController::sharedInstance(), nullptr);  // gone, not dangling
    EXPECT_TRUE(navigation->screenShotsList().empty());
}

TEST_F(BaseViewControllerTest, ToastSlidesInStaysAboutTwoSecondsAndSlidesOut) {
    screen->showTextAnimation("已收藏");
    ui::Label* label = toast();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "已收藏");
    // The centre starts at 320 + 65: half of the 130-point width lies past the 320-point edge.
    EXPECT_EQ(label->layer().presentation().position.x, 320 + 65);  // starts just off the right edge
    advance(0.35);
    // After the 0.35 s slide the label's right edge rests at 190 + 130 = 320.
    EXPECT_EQ(label->frame(), (ui::Rect{190, 20, 130, 35}));
    // A call made while a toast is up is ignored rather than queued or swapped in.
    screen->showTextAnimation("a much longer second text that would not fit");
    EXPECT_EQ(toast(), label);  // the first stays, nothing new
    EXPECT_EQ(label->text(), "已收藏");
    // At 0.35 + 1.64 = 1.99 s the toast still stands.
    advance(1.64);
    ASSERT_EQ(toast(), label);
    advance(0.02);  // 2.01 s: sliding out
    // The frame already reports the slide-out's end, just off the right edge; removal follows 0.35
    // s later.
    EXPECT_EQ(label->frame(), (ui::Rect{320, 20, 130, 35}));
    advance(0.35);
    EXPECT_EQ(toast(), nullptr);
}

TEST_F(BaseViewControllerTest, ToastKeepsItsWidthWhateverTheText) {
    // Even 200 characters leave the width at 130.
    screen->showTextAnimation(std::string(200, 'x'));
    advance(0.35);
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->frame().width, 130);
}

TEST_F(BaseViewControllerTest, NetworkFailureAlertShowsAtOnceAndLeavesAfterItsTime) {
    screen->requestFail();
    ASSERT_EQ(alerts().size(), 1u);
    AnimationView* alert = alerts()[0];
    // A width of 300 at x 10 leaves 10 points on each side of the 320-point width.
    EXPECT_EQ(alert->frame(), (ui::Rect{10, 234, 300, 230}));
    // The title label comes before the message.
    EXPECT_EQ(labelTexts(*alert), (std::vector<std::string>{"温馨提示", "对不起网络读写错误"}));
    auto* message = alert->viewWithTagAs<ui::Label>(AnimationView::kMessageLabelTag);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->frame(), (ui::Rect{0, 125, 300, 25}));
    EXPECT_TRUE(alert->layer().presentation().transform.isIdentity());  // full size from the start
    // The alert is still present at 1.19 s and 1.21 s and gone by 1.36 s, so it shrinks for under
    // 0.15 s.
    advance(1.19);
    EXPECT_EQ(alerts().size(), 1u);
    advance(0.02);
    EXPECT_EQ(alerts().size(), 1u);  // shrinking
    advance(0.15);
    EXPECT_TRUE(alerts().empty());
}

TEST_F(BaseViewControllerTest, AlertsInQuickSuccessionStackAndEachLeavesOnItsOwnTime) {
    screen->requestFail();
    advance(0.5);
    screen->failMsg("评论失败");
    ASSERT_EQ(alerts().size(), 2u);
    EXPECT_EQ(alerts()[1]->viewWithTagAs<ui::Label>(AnimationView::kMessageLabelTag)->text(), "评论失败");
    // At this point the first alert has left while the second, only 0.86 s old, remains and is now
    // first.
    advance(0.86);  // 1.36 s after the first
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0]->viewWithTagAs<ui::Label>(AnimationView::kMessageLabelTag)->text(), "评论失败");
    // The second alert leaves at 1.36 s after its own start, so each alert keeps its own timer.
    advance(0.5);
    EXPECT_TRUE(alerts().empty());
}

TEST_F(BaseViewControllerTest, ExtraCellLinesHideBehindAnEmptyClearFooter) {
    ui::TableView table(ui::Rect{0, 0, 320, 400});
    BaseViewController::setExtraCellLineHidden(table);
    ASSERT_TRUE(table.tableFooterView());
    EXPECT_EQ(table.tableFooterView()->backgroundColor(), ui::Color::clearColor());
    EXPECT_TRUE(table.tableFooterView()->subviews().empty());
}

TEST_F(BaseViewControllerTest, OnlyTheVideoScreenTurnsAndTheStackStaysPortrait) {
    // A const instance of the subclass still answers as a video screen: only landscape right is in
    // its mask, yet landscape left is still accepted per orientation.
    const VideoScreenSubclass video;
    EXPECT_EQ(video.supportedInterfaceOrientations(), ui::InterfaceOrientationMaskLandscapeRight);
    EXPECT_TRUE(video.shouldAutorotate());
    EXPECT_TRUE(video.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    // A plain screen allows portrait only and refuses to autorotate.
    EXPECT_EQ(screen->supportedInterfaceOrientations(), ui::InterfaceOrientationMaskPortrait);
    EXPECT_FALSE(screen->shouldAutorotate());
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeRight));
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));

    navigation->pushViewController(std::make_shared<VideoScreenSubclass>(), false);
    runPending();
    // With a video screen on top, the stack still reports portrait, though it allows autorotation.
    EXPECT_EQ(navigation->supportedInterfaceOrientations(), ui::InterfaceOrientationMaskPortrait);
    EXPECT_TRUE(navigation->shouldAutorotate());
}

}  // namespace
}  // namespace shell
