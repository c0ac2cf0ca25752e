// The sliding-menu container inside the navigation controller, driven by
// touches through a window on the virtual clock.
#include "shell/SlidingViewController.h"

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "shell/BaseViewController.h"
#include "shell/PanNavigationController.h"

namespace shell {
namespace {

// A top screen as the home screen sets itself up: its pan moves the menu.
class TopScreen : public BaseViewController {
public:
    // Counts each viewWillAppear of the top screen, so a test can tell whether a reset announced
    // it again; the count starts when the frame is built, so tests compare against a value taken
    // first.
    int appearances = 0;
    void viewDidLoad() override {
        BaseViewController::viewDidLoad();
        addGen();
    }
    void viewWillAppear(bool animated) override {
        BaseViewController::viewWillAppear(animated);
        ++appearances;
    }
};

// Each test builds its own frame through buildFrame, and the window, touches and clock come from
// the shell test support, so `advance` moves animations and delayed notifications forward without
// real waiting.
class SlidingViewControllerTest : public testsupport::ShellTest {
protected:
    // The application's frame: navigation controller, container, a menu on
    // each side, and the reveal amounts of the home screen.
    void buildFrame(ui::Size screen = {320, 568}) {
        // With the default 320-wide screen, the top view rests at centre 160, anchoring right
        // moves it to 160 + 264 = 424, and anchoring left moves it to 320 - 270 - 160 = -110; most
        // expected centres below come from these numbers.
        ui::Window& window = makeWindow(screen);
        sliding = std::make_shared<SlidingViewController>();
        navigation = std::make_shared<PanNavigationController>(sliding);
        sliding->setUnderLeftViewController(std::make_shared<ui::ViewController>());
        sliding->setUnderRightViewController(std::make_shared<ui::ViewController>());
        top = std::make_shared<TopScreen>();
        sliding->setTopViewController(top);
        sliding->setAnchorRightRevealAmount(264);
        sliding->setAnchorLeftRevealAmount(270);
        window.setRootViewController(navigation);
        // Lets work queued while the root was set run first, so the top view is laid out before
        // any test reads its centre.
        runPending();
    }
    // The horizontal centre of the top view is the one position the tests check: width / 2 at
    // rest, moved by the pan or by anchoring.
    double topCenter() const { return sliding->topView()->center().x; }

    std::shared_ptr<SlidingViewController> sliding;
    std::shared_ptr<PanNavigationController> navigation;
    std::shared_ptr<TopScreen> top;
};

TEST_F(SlidingViewControllerTest, RightPanStopsAtTheCapOfEachPhoneWidth) {
    struct Case { ui::Size screen; double cap; };
    // Each width has its own expected stopping centre, not one formula; for 320 the cap 424 equals
    // the anchored-right centre 160 + 264.
    for (const Case& c : {Case{{320, 568}, 424}, Case{{375, 667}, 452}, Case{{414, 736}, 471}}) {
        SCOPED_TRACE(c.screen.width);
        buildFrame(c.screen);
        EXPECT_EQ(topCenter(), c.screen.width / 2);
        window_->beginTouch(0, {20, 300});
        // The first move only starts the pan, so the travel counts from x = 40: moving to 200 is
        // 160 points, the offset checked next.
        window_->moveTouch(0, {40, 300});   // the pan begins here
        window_->moveTouch(0, {200, 300});
        EXPECT_EQ(topCenter(), c.screen.width / 2 + 160);  // follows the finger, at once
        // Dragging almost to the right edge asks for more than the cap allows, so the centre stops
        // at `c.cap` rather than following the finger.
        window_->moveTouch(0, {c.screen.width - 1, 300});
        EXPECT_EQ(topCenter(), c.cap);
        EXPECT_TRUE(sliding->underLeftShowing());
        EXPECT_EQ(sliding->underLeftView()->superview(), &sliding->view());
        // Cancelling the touch and running the clock for a second lets the slide settle, so the
        // next case's new frame starts with nothing still animating.
        window_->cancelTouch(0);
        advance(1);
    }
}

TEST_F(SlidingViewControllerTest, ReleaseLeftOfOneHundredResetsAndAtOneHundredAnchors) {
    struct Case { double releaseX; double settledCenter; bool anchored; };
    // Both drags pass x = 300 and come back; the release point alone decides the result, with 99
    // resetting to 160 and 100 anchoring at 424.
    for (const Case& c : {Case{99, 160, false}, Case{100, 424, true}}) {
        SCOPED_TRACE(c.releaseX);
        buildFrame();
        testsupport::NotificationLog log({kSlidingViewTopDidAnchorRight, kSlidingViewTopDidReset});
        drag({20, 40, 300, c.releaseX});
        // 0.35 s is longer than the 0.3 s a reset takes, so both outcomes have finished before the
        // checks.
        advance(0.35);
        EXPECT_EQ(topCenter(), c.settledCenter);
        EXPECT_EQ(log.count(kSlidingViewTopDidAnchorRight), c.anchored ? 1 : 0);
        EXPECT_EQ(log.count(kSlidingViewTopDidReset), c.anchored ? 0 : 2);
        // The snapshot cover is attached only while the top view stays anchored; a reset leaves it
        // detached.
        EXPECT_EQ(sliding->topViewSnapshot()->superview() != nullptr, c.anchored);
        EXPECT_EQ(sliding->underLeftShowing(), c.anchored);
        EXPECT_EQ(sliding->underLeftView()->superview() != nullptr, c.anchored);
    }
}

TEST_F(SlidingViewControllerTest, ResetPostsTopDidResetTwiceAfterTheCurrentEvent) {
    buildFrame();
    sliding->anchorTopViewTo(SlideSide::Right);
    // 0.25 s is enough for anchoring to finish, so the reset below starts from a top view already
    // at rest at 424.
    advance(0.25);
    ASSERT_EQ(topCenter(), 424);
    testsupport::NotificationLog log({kSlidingViewTopDidReset, kSlidingViewUnderLeftWillDisappear});
    sliding->resetTopView();
    EXPECT_TRUE(log.posted.empty());  // delivered from the main loop, not during the call
    advance(0.29);
    EXPECT_EQ(log.count(kSlidingViewTopDidReset), 0);  // the reset takes 0.3 s
    // Together with the 0.29 s before, the clock has now passed the 0.3 s reset, so both reset
    // notifications are delivered.
    advance(0.02);
    ASSERT_EQ(log.count(kSlidingViewTopDidReset), 2);
    for (const auto& entry : log.posted) EXPECT_EQ(entry.sender, sliding.get());
    EXPECT_EQ(log.count(kSlidingViewUnderLeftWillDisappear), 1);
    EXPECT_EQ(topCenter(), 160);
    EXPECT_TRUE(sliding->topViewHasFocus());
    EXPECT_EQ(sliding->underLeftView()->superview(), nullptr);
    advance(0.2);  // the cover fades out and leaves
    EXPECT_EQ(sliding->topViewSnapshot()->superview(), nullptr);
}

TEST_F(SlidingViewControllerTest, LeftwardPanNeverMovesTheTopViewButItsEndIsDelivered) {
    buildFrame();
    testsupport::NotificationLog log({kSlidingViewTopDidReset});
    window_->beginTouch(0, {200, 300});
    // The 15-point move from 200 only starts the pan; the later leftward moves go to 40 while the
    // centre stays at 160 and the right menu never shows.
    window_->moveTouch(0, {185, 300});  // the pan begins at 185
    window_->moveTouch(0, {120, 300});
    window_->moveTouch(0, {40, 300});
    EXPECT_EQ(topCenter(), 160);
    EXPECT_FALSE(sliding->underRightShowing());
    window_->endTouch(0, {40, 300});
    // 0.31 s passes the 0.3 s reset that the end of the pan starts.
    advance(0.31);
    EXPECT_EQ(log.count(kSlidingViewTopDidReset), 2);  // the end resets
}

TEST_F(SlidingViewControllerTest, TappingTheCoverOfAnAnchoredTopViewResetsIt) {
    buildFrame();
    sliding->anchorTopViewTo(SlideSide::Right);
    advance(0.25);
    ASSERT_EQ(sliding->topViewSnapshot()->superview(), sliding->topView());
    // Anchored right, the top view's left edge is at 424 - 160 = 264, so x = 300 lands on the
    // cover over the strip still on screen.
    tap({300, 300});  // on the part of the top screen that still shows
    advance(0.31);
    EXPECT_EQ(topCenter(), 160);
}

TEST_F(SlidingViewControllerTest, RightSideReleaseBeyondOneSeventyAnnouncesTheTopScreenAgain) {
    struct Case { double releaseX; int extraAppearances; };
    for (const Case& c : {Case{171, 1}, Case{170, 0}}) {
        SCOPED_TRACE(c.releaseX);
        buildFrame();
        sliding->anchorTopViewTo(SlideSide::Left);
        advance(0.25);
        ASSERT_EQ(topCenter(), -110);  // 320 - 270 - 160
        ASSERT_TRUE(sliding->underRightShowing());
        const int before = top->appearances;
        // Anchored left, the top view covers x from -270 to 50, so the drag starting at 20 lands
        // on its cover; a release at 171 and one at 170 fall on either side of the limit.
        drag({20, 40, c.releaseX});  // on the cover, over the visible strip of the top screen
        advance(0.29);
        // No extra appearance is counted before the 0.3 s reset has finished; it comes only after
        // the next 0.02 s.
        EXPECT_EQ(top->appearances, before);
        advance(0.02);
        EXPECT_EQ(topCenter(), 160);
        EXPECT_EQ(top->appearances, before + c.extraAppearances);
    }
}

TEST_F(SlidingViewControllerTest, SwitchingSidesQuicklyLeavesOnlyTheNewSideBelow) {
    buildFrame();
    testsupport::NotificationLog log({kSlidingViewUnderLeftWillAppear, kSlidingViewUnderRightWillAppear});
    sliding->anchorTopViewTo(SlideSide::Right);
    sliding->anchorTopViewTo(SlideSide::Left);  // before the left menu's second insertion, 0.1 s later
    advance(0.3);
    EXPECT_EQ(log.count(kSlidingViewUnderLeftWillAppear), 1);
    EXPECT_EQ(log.count(kSlidingViewUnderRightWillAppear), 1);
    EXPECT_EQ(topCenter(), -110);
    EXPECT_EQ(sliding->underLeftView()->superview(), nullptr);
    EXPECT_EQ(sliding->underRightView()->superview(), &sliding->view());
}

TEST_F(SlidingViewControllerTest, OffScreenAnchorMovesTheTopViewPastTheEdgeAndLayoutKeepsItThere) {
    buildFrame();
    testsupport::NotificationLog log({kSlidingViewTopDidAnchorRight});
    sliding->anchorTopViewOffScreenTo(SlideSide::Right);
    advance(0.45);
    // Off screen, the top view sits one full width plus half its width to the right, 320 + 160,
    // beyond the 424 of a normal anchor.
    EXPECT_EQ(topCenter(), 480);  // width + half the width
    EXPECT_TRUE(sliding->topViewIsOffScreen());
    EXPECT_EQ(log.count(kSlidingViewTopDidAnchorRight), 1);
    // A fresh layout pass must not pull an off-screen top view back to the anchored or reset
    // position.
    sliding->adjustLayout();
    EXPECT_EQ(topCenter(), 480);
    sliding->resetTopView();
    advance(0.31);
    EXPECT_FALSE(sliding->topViewIsOffScreen());
    EXPECT_EQ(topCenter(), 160);
}

TEST_F(SlidingViewControllerTest, MissingMenuKeepsThePanAtTheResetCentre) {
    buildFrame();
    // With no left menu, a rightward pan has nothing to reveal, so the drag to 250 leaves the
    // centre at its rest value of 160.
    sliding->setUnderLeftViewController(nullptr);
    window_->beginTouch(0, {20, 300});
    window_->moveTouch(0, {40, 300});
    window_->moveTouch(0, {250, 300});
    EXPECT_EQ(topCenter(), 160);
    window_->cancelTouch(0);
}

TEST_F(SlidingViewControllerTest, FixedOrVariableWidthNeedsItsAmount) {
    buildFrame();
    auto error = sliding->setUnderLeftWidthLayout(SlideViewWidthLayout::SlideFixedRevealWidth);
    EXPECT_FALSE(error);  // the right reveal amount is set
    // A reveal amount of 0 counts as unset, so the next two layout requests return errors.
    sliding->setAnchorRightRevealAmount(0);
    error = sliding->setUnderLeftWidthLayout(SlideViewWidthLayout::SlideVariableRevealWidth);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->name, "Invalid Width Layout");
    EXPECT_EQ(error->reason, "anchorRightPeekAmount must be set");
    error = sliding->setUnderLeftWidthLayout(SlideViewWidthLayout::SlideFixedRevealWidth);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->reason, "anchorRightRevealAmount must be set");
    // A request that fails leaves the earlier, accepted layout in place.
    EXPECT_EQ(sliding->underLeftWidthLayout(), SlideViewWidthLayout::SlideFixedRevealWidth);  // kept
    error = sliding->setUnderRightWidthLayout(SlideViewWidthLayout::SlideVariableRevealWidth);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->reason, "anchorLeftPeekAmount must be set");
}

TEST_F(SlidingViewControllerTest, AnyScreenFindsItsContainer) {
    buildFrame();
    EXPECT_EQ(slidingViewController(*top), sliding.get());
    EXPECT_EQ(slidingViewController(*sliding), nullptr);  // the search starts at the parent
    EXPECT_EQ(slidingViewController(*navigation), nullptr);
}

TEST_F(SlidingViewControllerTest, TurningDropsTheShadowPathAndCoverAndRestoresThemAfter) {
    buildFrame();
    sliding->anchorTopViewTo(SlideSide::Right);
    advance(0.25);
    ui::Layer& layer = sliding->topView()->layer();
    ASSERT_EQ(sliding->topViewSnapshot()->superview(), sliding->topView());

    // While turning, the shadow path is cleared and the layer is rasterized; after the turn the
    // path is restored to the container's bounds and the cover is attached again.
    sliding->willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation::LandscapeRight, 0.3);
    EXPECT_FALSE(layer.shadowPath());
    EXPECT_TRUE(layer.shouldRasterize());
    advance(0.25);  // the cover fades out
    EXPECT_EQ(sliding->topViewSnapshot()->superview(), nullptr);

    sliding->didRotateFromInterfaceOrientation(ui::InterfaceOrientation::Portrait);
    EXPECT_EQ(layer.shadowPath(), sliding->view().layer().bounds());
    EXPECT_FALSE(layer.shouldRasterize());
    EXPECT_EQ(sliding->topViewSnapshot()->superview(), sliding->topView());
}

}  // namespace
}  // namespace shell
