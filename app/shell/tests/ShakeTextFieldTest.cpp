// The wobble's key frames, read from the presentation on the virtual clock.
#include "shell/ShakeTextField.h"

#include <gtest/gtest.h>

#include "ShellTestSupport.h"

namespace shell {
namespace {

class ShakeTextFieldTest : public testsupport::ShellTest {
protected:
    // Shared, as every view in a tree is: the animator finds views through weak references.
    std::shared_ptr<ui::View> fieldView = ui::View::make(ui::Rect{100, 100, 50, 20});  // centre (125, 110)
    ui::View& field = *fieldView;
    double drawnX() const { return field.layer().presentation().position.x; }
};

TEST_F(ShakeTextFieldTest, WobblesThroughItsKeyFramesAndEndsWhereItStarted) {
    shake(field);
    // One value per twentieth of a second: still until the first key time,
    // then left, right, centre three times over.
    const double expected[] = {125, 125, 120, 130, 125, 120, 130, 125, 120, 130, 125};
    for (int step = 0; step <= 10; ++step) {
        SCOPED_TRACE(step);
        EXPECT_NEAR(drawnX(), expected[step], 1e-6);
        EXPECT_EQ(field.layer().presentation().position.y, 110);
        EXPECT_EQ(field.frame(), (ui::Rect{100, 100, 50, 20}));  // only the drawing moves
        if (step < 10) advance(0.05);
    }
    advance(0.01);
    EXPECT_TRUE(field.layer().animationKeys().empty());
    EXPECT_EQ(drawnX(), 125);
}

TEST_F(ShakeTextFieldTest, ShakingAgainRestartsTheWobble) {
    shake(field);
    advance(0.2);
    shake(field);
    EXPECT_EQ(field.layer().animationKeys(), std::vector<std::string>{kShakeAnimationKey});
    advance(0.1);
    EXPECT_NEAR(drawnX(), 120, 1e-6);  // the first wobble alone would be right, at 130
    advance(0.4);
    EXPECT_TRUE(field.layer().animationKeys().empty());
}

}  // namespace
}  // namespace shell
