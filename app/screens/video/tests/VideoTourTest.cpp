// The tour's video step against the real screen on the test clock: the lesson closes its screen at
// its end, which a step on a busy machine may not see coming.
#include "VideoScreenFixture.h"

#include <shell/Tour.h>

#include <memory>

#include "ui/NavigationController.h"

namespace screens::video::testing {
namespace {

using VideoTourTest = VideoScreenTest;

bool hasFailure(const shell::TourGuide& guide, const std::string& part) {
    for (const std::string& failure : guide.failures())
        if (failure.find(part) != std::string::npos) return true;
    return false;
}

// Held where the step saw it play, the lesson keeps its screen for the step's snapshot and for the
// next step's way home, which would otherwise race the lesson's own close at its end.
TEST_F(VideoTourTest, TheStepHoldsTheLessonWhereItSawItPlay) {
    std::weak_ptr<VideoViewController> screen = open("/res/video/1/index.xml");
    ASSERT_TRUE(waitUntilPlayable(*screen.lock()));
    shell::TourGuide guide(*driver_, *navigation_, ::testing::TempDir(), 10);

    watchTheLessonOnTour(guide);
    EXPECT_TRUE(guide.failures().empty()) << guide.failures().front();
    const std::shared_ptr<media::Player> player = screen.lock()->videov()->player();
    EXPECT_EQ(player->rate(), 0);
    EXPECT_GE(player->currentTime().seconds(), 2);
    EXPECT_LT(player->currentTime().seconds(), 2.5);

    advance(5);   // past the lesson's end, had it played on
    EXPECT_EQ(navigation_->topViewController(), screen.lock().get());
    guide.returnHome();
    EXPECT_TRUE(guide.failures().empty()) << guide.failures().front();
    EXPECT_EQ(navigation_->topViewController(), home_.get());
}

// The bar hidden by a tap on the picture, the step's look for the lesson's length takes longer
// than the lesson: it ends and closes its screen meanwhile, as on a machine too busy for the step
// to see the two seconds go by. The step then fails and reads nothing of the screen that went.
TEST_F(VideoTourTest, ALessonThatEndsWhileTheStepLooksAwayFailsTheStep) {
    std::weak_ptr<VideoViewController> screen = open("/res/video/1/index.xml");
    ASSERT_TRUE(waitUntilPlayable(*screen.lock()));
    driver_->tap({160, 200});
    shell::TourGuide guide(*driver_, *navigation_, ::testing::TempDir(), 6);

    watchTheLessonOnTour(guide);
    EXPECT_TRUE(screen.expired());
    EXPECT_EQ(navigation_->topViewController(), home_.get());
    EXPECT_TRUE(hasFailure(guide, "no \"00:04\" on screen"));
    EXPECT_TRUE(hasFailure(guide, "the lesson plays with its picture shown"));
}

}  // namespace
}  // namespace screens::video::testing
