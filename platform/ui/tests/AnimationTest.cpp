#include "ui/Animation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "UiTestSupport.h"
#include "ui/View.h"

namespace ui {

TEST(Animation, ModelChangesAtOnceWhilePresentationMovesOnTheClock) {
    testing::VirtualTime time;
    auto v = View::make({0, 0, 100, 100});
    int calls = 0;
    bool finishedFlag = false;
    View::animate(1.0, 0, AnimationOptionCurveLinear, [&] { v->setFrame({100, 0, 100, 100}); v->setAlpha(0.5); },
                  [&](bool finished) { ++calls, finishedFlag = finished; });
    EXPECT_EQ(v->frame().x, 100);
    EXPECT_EQ(v->alpha(), 0.5);
    EXPECT_DOUBLE_EQ(v->layer().presentation().position.x, 50);
    time.advance(0.25);
    EXPECT_DOUBLE_EQ(v->layer().presentation().position.x, 75);
    EXPECT_DOUBLE_EQ(v->layer().presentation().opacity, 0.875);
    EXPECT_EQ(calls, 0);
    time.advance(0.75);
    EXPECT_EQ(calls, 1);  // one completion for the whole block
    EXPECT_TRUE(finishedFlag);
    EXPECT_DOUBLE_EQ(v->layer().presentation().position.x, 150);
    EXPECT_TRUE(v->layer().animationKeys().empty());
}

TEST(Animation, DelayHoldsTheStartValueAndCompletionsCanChain) {
    testing::VirtualTime time;
    auto v = View::make({0, 0, 10, 10});
    std::vector<double> ends;
    View::animate(0.35, 0.5, AnimationOptionCurveLinear, [&] { v->setCenter({100, 5}); }, [&](bool) {
        ends.push_back(time.clock().now());
        View::animate(0.35, [&] { v->setCenter({0, 5}); }, [&](bool) { ends.push_back(time.clock().now()); });
    });
    time.advance(0.4);
    EXPECT_DOUBLE_EQ(v->layer().presentation().position.x, 5);
    time.advance(0.45);
    time.advance(0.35);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_NEAR(ends[0], 0.85, 1e-9);
    EXPECT_NEAR(ends[1], 1.2, 1e-9);
}

TEST(Animation, ReplacedAnimationReportsUnfinishedAndJumpToEndCompletes) {
    testing::VirtualTime time;
    auto v = View::make({0, 0, 10, 10});
    std::vector<bool> results;
    View::animate(1, [&] { v->setAlpha(0); }, [&](bool f) { results.push_back(f); });
    View::animate(1, [&] { v->setAlpha(1); }, [&](bool f) { results.push_back(f); });
    EXPECT_EQ(results, std::vector<bool>{false});
    finishAllAnimations();
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    EXPECT_EQ(runningAnimationCount(), 0u);
}

TEST(Animation, BlockWithoutChangesCompletesAfterItsDurationAndZeroDurationOnNextTurn) {
    testing::VirtualTime time;
    int empty = 0, instant = 0;
    View::animate(0.3, [] {}, [&](bool) { ++empty; });
    View::animate(0, [] {}, [&](bool) { ++instant; });
    EXPECT_EQ(instant, 0);  // never inside the caller
    time.runUntilIdle();
    EXPECT_EQ(instant, 1);
    time.advance(0.29);
    EXPECT_EQ(empty, 0);
    time.advance(0.01);
    EXPECT_EQ(empty, 1);
}

TEST(Animation, KeyframesFollowKeyTimesAndLeaveTheModelAlone) {
    testing::VirtualTime time;
    auto v = View::make({0, 0, 40, 20});
    auto shake = std::make_shared<KeyframeAnimation>();
    shake->keyPath = "position";
    shake->duration = 0.5;
    shake->values = {Point{20, 10}, Point{15, 10}, Point{25, 10}, Point{20, 10}};
    shake->keyTimes = {0.25, 0.5, 0.75, 1.0};
    v->layer().addAnimation(shake, "TextAnim");
    struct Probe { double at; double x; };
    const Probe probes[] = {{0.05, 20}, {0.125, 20}, {0.1875, 17.5}, {0.25, 15}, {0.375, 25}, {0.4375, 22.5}};
    double now = 0;
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.at);
        time.advance(p.at - now);
        now = p.at;
        EXPECT_NEAR(v->layer().presentation().position.x, p.x, 1e-9);
        EXPECT_EQ(v->center().x, 20);
    }
    // Adding under the same key restarts instead of stacking.
    v->layer().addAnimation(shake, "TextAnim");
    EXPECT_EQ(v->layer().animationKeys(), std::vector<std::string>{"TextAnim"});
    time.advance(0.5);
    EXPECT_TRUE(v->layer().animationKeys().empty());
}

}  // namespace ui

namespace ui {

// Many views, each ending at its own time: each block completes in the frame its end falls in,
// in end order, and no sooner. The first started is the longest: a later, shorter one must
// bring the animator's wake forward.
TEST(Animation, ManyViewsEachEndInTheFrameTheirEndFallsIn) {
    testing::VirtualTime time;
    constexpr int kViews = 200;
    const auto durationOf = [](int i) { return 1.0 - 0.9 * ((i * 37) % kViews) / kViews; };   // shuffled, 1 to 0.1 s
    std::vector<std::shared_ptr<View>> views;
    std::vector<double> ends(kViews, -1);
    for (int i = 0; i < kViews; ++i) {
        views.push_back(View::make({0, 0, 10, 10}));
        View::animate(durationOf(i), [&, i] { views[size_t(i)]->setFrame({0, 100, 10, 10}); },
                      [&, i](bool finished) {
                          EXPECT_TRUE(finished);
                          ends[size_t(i)] = time.clock().now();
                      });
    }
    EXPECT_EQ(runningAnimationCount(), size_t(kViews));
    EXPECT_TRUE(anyAnimationRunning());
    std::vector<int> order;
    for (int frame = 1; frame <= 61; ++frame) {
        time.advance(1.0 / 60);
        for (int i = 0; i < kViews; ++i) {
            const double due = durationOf(i);
            if (ends[size_t(i)] < 0) {
                EXPECT_GT(due + 1e-9, time.clock().now()) << "view " << i << " not ended by its end";
            } else if (std::find(order.begin(), order.end(), i) == order.end()) {
                EXPECT_LE(due, ends[size_t(i)] + 1e-9) << "view " << i << " ended early";
                order.push_back(i);
            }
        }
    }
    ASSERT_EQ(order.size(), size_t(kViews));
    EXPECT_EQ(runningAnimationCount(), 0u);
    EXPECT_FALSE(anyAnimationRunning());
}

// A step of the loop that ran long (a large reply, a busy machine) passes the ends of many
// animations at once: the next pass ends them all, not one end a pass while later ones wait (a
// screen's slide-out waited behind thousands of falling pins).
TEST(Animation, EndsPassedDuringALongStepAllEndInThePassAfterIt) {
    testing::VirtualTime time;
    constexpr int kViews = 100;
    std::vector<std::shared_ptr<View>> views;
    int ended = 0;
    for (int i = 0; i < kViews; ++i) {
        views.push_back(View::make({0, 0, 10, 10}));
        View::animate(0.1 + 0.005 * i, [&, i] { views[size_t(i)]->setAlpha(0); }, [&](bool) { ++ended; });
    }
    time.loop().post([&] { time.clock().advance(2); });   // the long step
    time.loop().run(foundation::kDefaultRunLoopMode, 0);
    time.loop().run(foundation::kDefaultRunLoopMode, 0);
    EXPECT_EQ(ended, kViews);
    EXPECT_FALSE(anyAnimationRunning());
}

// A test's loop may go with the wake it held: animations on the next loop still end.
TEST(Animation, AnimationsEndOnALoopMadeAfterAnotherWentAway) {
    auto left = View::make({0, 0, 10, 10});
    {
        testing::VirtualTime first;
        View::animate(5, [&] { left->setAlpha(0); });
        first.advance(1);
    }
    testing::VirtualTime second;
    auto v = View::make({0, 0, 10, 10});
    bool done = false;
    View::animate(0.5, [&] { v->setAlpha(0.5); }, [&](bool) { done = true; });
    second.advance(0.6);
    EXPECT_TRUE(done);
    finishAllAnimations();
}

TEST(Animation, ABlockStillCompletesWhenOneOfItsViewsGoesMidway) {
    testing::VirtualTime time;
    auto stays = View::make({0, 0, 10, 10});
    auto goes = View::make({0, 0, 10, 10});
    std::vector<bool> completions;
    View::animate(0.3, [&] {
        stays->setFrame({0, 100, 10, 10});
        goes->setFrame({0, 100, 10, 10});
    }, [&](bool finished) { completions.push_back(finished); });
    time.advance(0.1);
    goes.reset();   // removed and released while it slides
    time.advance(0.5);
    EXPECT_EQ(completions, std::vector<bool>{false});
}

}  // namespace ui
