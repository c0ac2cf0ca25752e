/*
 * Feeds touches through a window, either by Driver helpers or by touch id, to views that carry
 * gesture recognisers, then checks what each recogniser reports. GestureFixture supplies a 320 by
 * 568 window, one full-size target view and a Driver on a virtual clock, so velocities and tap
 * timeouts follow the driver's timing rather than wall time. The tests cover how taps, swipes and
 * long presses are told apart, and the tap counts that touchesEnded sees. They also cover which of
 * competing recognisers and controls wins a touch, and a single tap that must wait for a double
 * tap to fail.
 */
#include "ui/Gestures.h"

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "ui/Button.h"
#include "ui/Driver.h"
#include "ui/Window.h"

namespace ui {
namespace {

// A fresh fixture is built for each test or case, so recognisers from one case never see another
// case's touches.
struct GestureFixture {
    testing::VirtualTime time;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    std::shared_ptr<View> target = View::make({0, 0, 320, 568});
    // Declared after time and window so both are built before the Driver uses them.
    Driver driver{*window, &time.clock()};
    GestureFixture() { window->addSubview(target); }
};

}  // namespace

TEST(Gesture, PanReportsStatesLocationTranslationAndVelocityOnTheClock) {
    GestureFixture f;
    std::vector<GestureState> states;
    Point lastTranslation, endVelocity, endLocation;
    // The callback runs on every state change and records each state and the translation so far;
    // velocity and location are read only at Ended.
    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& r) {
        auto& p = static_cast<PanGestureRecognizer&>(r);
        states.push_back(p.state());
        lastTranslation = p.translationInView(f.target.get());
        if (p.state() == GestureState::Ended) {
            endVelocity = p.velocityInView(f.target.get());
            // With nullptr, the expected location is the drag's end point exactly as it was given
            // to the window.
            endLocation = p.locationInView(nullptr);
        }
    });
    f.target->addGestureRecognizer(pan);
    // 100 points over 0.5 seconds in 10 steps, so the final translation is 100,0.
    f.driver.drag({100, 300}, {200, 300}, 0.5, 10);  // 200 points per second
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), GestureState::Began);
    EXPECT_EQ(states[1], GestureState::Changed);
    EXPECT_EQ(states.back(), GestureState::Ended);
    EXPECT_EQ(lastTranslation, (Point{100, 0}));
    EXPECT_NEAR(endVelocity.x, 200, 1e-6);
    EXPECT_EQ(endLocation, (Point{200, 300}));
    EXPECT_EQ(pan->state(), GestureState::Possible);  // ready for the next gesture
}

TEST(Gesture, TapSwipeAndLongPressRecogniseOnlyTheirOwnMotion) {
    struct Case {
        const char* name;
        std::function<void(Driver&)> act;
        int taps, swipes, presses;
    };
    // Each case counts calls from a tap, a rightward swipe and a long press recogniser on the same
    // view, so each row states which one alone should fire.
    const Case cases[] = {
        {"tap", [](Driver& d) { d.tap({50, 50}); }, 1, 0, 0},
        {"small wobble is still a tap", [](Driver& d) { d.drag({50, 50}, {55, 50}, 0.1, 2); }, 1, 0, 0},
        {"quick swipe right", [](Driver& d) { d.drag({50, 300}, {150, 310}, 0.2, 5); }, 0, 1, 0},
        {"swipe left is not wanted", [](Driver& d) { d.drag({150, 300}, {50, 300}, 0.2, 5); }, 0, 0, 0},
        {"slow drag is no swipe", [](Driver& d) { d.drag({50, 300}, {150, 300}, 1.5, 10); }, 0, 0, 0},
        {"hold", [](Driver& d) { d.press({60, 60}, 0.6); }, 0, 0, 1},
        {"short hold", [](Driver& d) { d.press({60, 60}, 0.4); }, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GestureFixture f;
        int taps = 0, swipes = 0, presses = 0;
        f.target->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; }));
        auto swipe = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { ++swipes; });
        swipe->setDirection(SwipeDirectionRight);
        f.target->addGestureRecognizer(swipe);
        f.target->addGestureRecognizer(std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& r) {
            // Counts only Began, so later state changes of the same press are not counted again.
            if (r.state() == GestureState::Began) ++presses;
        }));
        c.act(f.driver);
        EXPECT_EQ(taps, c.taps);
        EXPECT_EQ(swipes, c.swipes);
        EXPECT_EQ(presses, c.presses);
    }
}

// The tap count a view sees when the finger lifts: a drag or a hold is no tap (0), a
// small wobble or a short touch is, and a quick second tap at about the same place counts 2.
TEST(Gesture, ATouchThatWanderedOrWasHeldEndsWithTapCountZero) {
    // Records the tap count of the first touch each time a touch ends on this view; no recogniser
    // is involved.
    struct Recorder : View {
        using View::View;
        void touchesEnded(const TouchSet& touches, const Event&) override { counts.push_back(touches[0]->tapCount()); }
        std::vector<int> counts;
    };
    struct Case {
        const char* name;
        std::function<void(Driver&)> act;
        std::vector<int> counts;
    };
    const Case cases[] = {
        {"tap", [](Driver& d) { d.tap({50, 50}); }, {1}},
        {"double tap",
         [](Driver& d) {
             d.tap({50, 50});
             // This tap lands 5 and 2 points from the first and follows right after it, so it
             // counts 2.
             d.tap({55, 52});
         },
         {1, 2}},
        {"wobble within the slop", [](Driver& d) { d.drag({50, 50}, {58, 50}, 0.1, 2); }, {1}},
        {"drag", [](Driver& d) { d.drag({50, 50}, {150, 50}, 0.3, 5); }, {0}},
        {"wandered off and back",
         [](Driver& d) {
             d.window().beginTouch(1, {50, 50});
             // Moving 30 points away makes this no tap, even though the touch ends where it began.
             d.window().moveTouch(1, {80, 50});
             d.window().endTouch(1, {50, 50});
         },
         {0}},
        {"short hold", [](Driver& d) { d.press({60, 60}, 0.4); }, {1}},
        {"hold", [](Driver& d) { d.press({60, 60}, 0.6); }, {0}},
        {"a tap right after a drag counts alone",
         [](Driver& d) {
             // The drag ends with count 0, and the tap that follows starts fresh at 1 even at the
             // same place.
             d.drag({50, 50}, {70, 50}, 0.1, 2);
             d.tap({70, 50});
         },
         {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds its own window instead of a fixture because the target has to be a Recorder.
        testing::VirtualTime time;
        auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
        auto target = std::make_shared<Recorder>(Rect{0, 0, 320, 568});
        window->addSubview(target);
        Driver driver(*window, &time.clock());
        c.act(driver);
        EXPECT_EQ(target->counts, c.counts);
    }
}

TEST(Gesture, PinchAndRotationFollowTwoFingers) {
    {
        GestureFixture f;
        double scale = 0;
        auto pinch = std::make_shared<PinchGestureRecognizer>([&](GestureRecognizer& r) {
            scale = static_cast<PinchGestureRecognizer&>(r).scale();
        });
        f.target->addGestureRecognizer(pinch);
        // The expected scale of 2 is 200 over 100.
        f.driver.pinch({160, 300}, 100, 200);
        EXPECT_NEAR(scale, 2, 1e-9);
    }
    GestureFixture g;
    double rotation = 0;
    g.target->addGestureRecognizer(std::make_shared<RotationGestureRecognizer>([&](GestureRecognizer& r) {
        rotation = static_cast<RotationGestureRecognizer&>(r).rotation();
    }));
    g.window->beginTouch(1, {100, 300});
    g.window->beginTouch(2, {200, 300});
    g.window->moveTouch(2, {100, 400});  // the line turns a quarter clockwise (y grows down)
    g.window->endTouch(1, {100, 300});
    g.window->endTouch(2, {100, 400});
    // The line from finger 1 to finger 2 turns from pointing 100 points along +x to 100 points
    // along +y, a quarter turn of π/2.
    EXPECT_NEAR(rotation, M_PI / 2, 1e-9);
}

TEST(Gesture, RecogniserCancelsTheViewsTouchesButNotAButtonsTap) {
    GestureFixture f;
    int pans = 0, buttonTaps = 0, cancels = 0;
    f.target->addGestureRecognizer(std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureState::Began) ++pans;
    }));
    // A tap recogniser that does nothing, on the button's superview, present only to show that it
    // does not take the button's tap.
    f.target->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([](GestureRecognizer&) {}));
    auto button = std::make_shared<Button>(Rect{20, 20, 100, 44});
    button->addTarget([&](Control&) { ++buttonTaps; }, ControlEventTouchUpInside);
    button->addTarget([&](Control&) { ++cancels; }, ControlEventTouchCancel);
    f.target->addSubview(button);
    f.driver.tap({50, 40});
    EXPECT_EQ(buttonTaps, 1);  // the superview's tap recogniser does not take the button's tap
    // A 200-point drag that starts on the button lets the pan begin, and the button's touch is
    // then cancelled rather than ended inside.
    f.driver.drag({50, 40}, {250, 40});
    EXPECT_EQ(pans, 1);
    EXPECT_EQ(cancels, 1);  // the pan took the touch from the button
    // The cancelled touch adds no tap.
    EXPECT_EQ(buttonTaps, 1);
}

TEST(Gesture, DelegateCanRefuseAndOnlyOneRecogniserOwnsATouch) {
    // A delegate whose allow flag decides whether the recogniser may begin.
    struct Refuse : GestureRecognizerDelegate {
        bool allow = false;
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return allow; }
    };
    GestureFixture f;
    auto inner = View::make({0, 0, 320, 300});
    // The inner view covers the top 300 points, so drags at y 10 start inside both views.
    f.target->addSubview(inner);
    int innerPans = 0, outerPans = 0;
    auto innerPan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureState::Began) ++innerPans;
    });
    inner->addGestureRecognizer(innerPan);
    f.target->addGestureRecognizer(std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureState::Began) ++outerPans;
    }));
    f.driver.drag({10, 10}, {200, 10});
    EXPECT_EQ(innerPans, 1);  // the deepest recogniser wins
    EXPECT_EQ(outerPans, 0);
    auto refuse = std::make_shared<Refuse>();
    // With the inner pan refused, the same drag goes to the outer pan.
    innerPan->setDelegate(refuse);
    f.driver.drag({10, 10}, {200, 10});
    EXPECT_EQ(innerPans, 1);
    EXPECT_EQ(outerPans, 1);
}

}  // namespace ui

namespace ui {

TEST(Gesture, SingleTapWaitsForTheDoubleTapToFail) {
    GestureFixture f;
    int singles = 0, doubles = 0;
    auto doubleTap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubles; });
    doubleTap->setNumberOfTapsRequired(2);
    auto singleTap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++singles; });
    // The single tap cannot fire until the double tap fails, which after one tap happens only once
    // kTapInterval passes without a second tap.
    singleTap->requireGestureRecognizerToFail(doubleTap);
    f.target->addGestureRecognizer(singleTap);
    f.target->addGestureRecognizer(doubleTap);

    f.driver.tap({100, 100});
    EXPECT_EQ(singles, 0);  // held back while a second tap may come
    f.driver.advance(TapGestureRecognizer::kTapInterval);
    EXPECT_EQ(singles, 1);
    EXPECT_EQ(doubles, 0);

    // A one-second wait clears any leftover tap; two taps 0.1 seconds apart make the double, so
    // the single tap stays at 1.
    f.driver.advance(1);
    f.driver.tap({100, 100});
    f.driver.advance(0.1);
    f.driver.tap({100, 100});
    f.driver.advance(1);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(singles, 1);

    f.driver.tap({100, 100});  // and a lone tap still works afterwards
    // The lone tap again waits out the interval before it counts.
    f.driver.advance(1);
    EXPECT_EQ(singles, 2);
}

}  // namespace ui
