// An idle program sleeps: every screen, left through its back arrow, takes its timers, display
// links and animations with it, so the home screen under it wakes the main loop no more than
// before the screen was opened. A frame-paced timer left armed wakes it sixty times a second.
#include <gtest/gtest.h>

#include <cstdint>

#include "ProgramTest.h"

namespace shell::programtests {
namespace {

// What an idle home screen may wake for over a span: its own few timers (a toast, a label), never
// a frame-paced one.
constexpr double kQuietSpanSeconds = 10;
constexpr uint64_t kMostWakeUpsOverTheSpan = 20;

class IdleAfterScreensTest : public ProgramTest {
protected:
    // How often time woke the main loop while `seconds` passed on the test's clock.
    uint64_t wakeUpsOver(double seconds) {
        const uint64_t before = mainLoop_.loop().timerWakeUps();
        advance(seconds);
        return mainLoop_.loop().timerWakeUps() - before;
    }
};

TEST_F(IdleAfterScreensTest, EveryScreenLeftByItsBackArrowLeavesTheHomeScreenAsleep) {
    ASSERT_LE(wakeUpsOver(kQuietSpanSeconds), kMostWakeUpsOverTheSpan) << "the home screen alone";
    for (const ScreenCase& screen : everyScreen()) {
        if (isRoot(screen.name) || !ScreenRouter::shared().hasScreen(screen.name)) continue;
        SCOPED_TRACE(screen.name);
        ASSERT_TRUE(openAsTheProgramDoes(screen.name, screen.setup(base())));
        EXPECT_TRUE(quietNetwork()) << "a request of the screen never ended";
        advance(3);   // what it shows comes on: pins drop, lines are laid, notices go
        goHomeByTheBackArrows();
        EXPECT_TRUE(quietNetwork()) << "a request of the screen outlived it";
        advance(2);   // what a screen lets go of over the display refreshes after it
        EXPECT_LE(wakeUpsOver(kQuietSpanSeconds), kMostWakeUpsOverTheSpan)
            << "the main loop wakes for the screen after it has gone";
    }
}

}  // namespace
}  // namespace shell::programtests
