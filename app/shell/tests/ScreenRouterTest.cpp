// The screen router: screens made by name with their set-up, resources routed by type, and the
// failure notice instead of a crash for a screen this program does not have.
#include "shell/ScreenRouter.h"

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "shell/AnimationView.h"
#include "shell/BaseViewController.h"
#include "shell/PanNavigationController.h"

namespace shell {
namespace {

// A screen that remembers the set-up it was made with.
class RecordingScreen : public BaseViewController {
public:
    // Takes the set-up by value and moves it into the field, so a test can compare it with exactly
    // what the router handed the factory.
    explicit RecordingScreen(ScreenSetup setup) : setup(std::move(setup)) {}
    ScreenSetup setup;
};

// Each call gives a new factory; every screen it makes is a RecordingScreen holding a copy of its
// set-up, which the tests find again with a dynamic_cast on the navigation controller's top.
ScreenFactory recording() {
    return [](const ScreenSetup& setup) { return std::make_shared<RecordingScreen>(setup); };
}

class ScreenRouterTest : public testsupport::ShellTest {
protected:
    // The opener is the navigation controller's only screen in a key window; running what is
    // pending first means a test starts from a stack of exactly one, which the failure test checks
    // is still so afterwards.
    void SetUp() override {
        ui::Window& window = makeWindow();
        opener = std::make_shared<BaseViewController>();
        navigation = std::make_shared<PanNavigationController>(opener);
        window.setRootViewController(navigation);
        runPending();
    }

    // Failure notices are AnimationViews added to the opener's view, so counting those subviews
    // counts the notices shown.
    int alertsOnOpener() const {
        int n = 0;
        for (const auto& v : opener->view().subviews()) n += dynamic_cast<AnimationView*>(v.get()) != nullptr;
        return n;
    }

    ScreenRouter router;
    std::shared_ptr<BaseViewController> opener;
    std::shared_ptr<PanNavigationController> navigation;
};

TEST_F(ScreenRouterTest, PushesTheNamedScreenWithItsSetUp) {
    router.registerScreen(screen_names::kNewsDetail, recording());
    const auto setup = foundation::Value::dictionary({{"dataId", 101}, {"title", "新闻动态"}});

    // A push that found its factory returns true; the pushed screen is read only after the pending
    // work ran.
    ASSERT_TRUE(router.push(*opener, screen_names::kNewsDetail, setup));
    runPending();

    auto* pushed = dynamic_cast<RecordingScreen*>(navigation->topViewController());
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->setup, setup);
    EXPECT_EQ(alertsOnOpener(), 0);
}

TEST_F(ScreenRouterTest, RoutesResourceTypesToTheirScreensAndTheRestToTheFallback) {
    router.registerResourceType(3, screen_names::kVideo);
    router.registerResourceType(9, screen_names::kVideo);
    router.registerResourceType(5, screen_names::kKnowledgeMap);
    // Before a fallback is registered, an unregistered type has no screen at all.
    EXPECT_EQ(router.screenNameForResourceType(6), std::nullopt);  // no fallback yet

    router.registerOtherResourceTypes(screen_names::kNewsDetail);
    struct Case {
        int type;
        const char* screen;
    };
    // Types 0, 6 and 10 were never registered, so each falls to the fallback, while 3 and 9 share
    // one screen.
    const Case cases[] = {{3, screen_names::kVideo},       {9, screen_names::kVideo},
                          {5, screen_names::kKnowledgeMap}, {0, screen_names::kNewsDetail},
                          {6, screen_names::kNewsDetail},   {10, screen_names::kNewsDetail}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(router.screenNameForResourceType(c.type), c.screen);
    }
}

TEST_F(ScreenRouterTest, AScreenThatIsNotBuiltShowsTheFailureNoticeAndPushesNothing) {
    // Routing a type to a name does not build it: with no factory, makeScreen gives null.
    router.registerResourceType(5, screen_names::kKnowledgeMap);  // claimed, but no factory

    EXPECT_EQ(router.makeScreen(screen_names::kKnowledgeMap), nullptr);
    EXPECT_FALSE(router.push(*opener, screen_names::kKnowledgeMap, {}));
    // kLogin was never registered, so presenting it fails as well.
    EXPECT_FALSE(router.presentInNavigationController(*opener, screen_names::kLogin, {}));
    runPending();

    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(opener->presentedViewController(), nullptr);
    // The failing calls leave two notices on the opener, while the stack keeps only the opener and
    // nothing is presented.
    EXPECT_EQ(alertsOnOpener(), 2);
}

TEST_F(ScreenRouterTest, PresentsAnAccountFormInsideANewNavigationController) {
    router.registerScreen(screen_names::kReg, recording());

    ASSERT_TRUE(router.presentInNavigationController(*opener, screen_names::kReg));
    // A second of virtual time passes before the presented controller is read.
    advance(1);

    auto* presented = dynamic_cast<ui::NavigationController*>(opener->presentedViewController());
    ASSERT_NE(presented, nullptr);
    EXPECT_NE(dynamic_cast<RecordingScreen*>(presented->topViewController()), nullptr);
}

TEST_F(ScreenRouterTest, ALaterRegistrationReplacesTheFactory) {
    int madeBy = 0;
    router.registerScreen("A", [&](const ScreenSetup&) {
        madeBy = 1;
        return std::make_shared<BaseViewController>();
    });
    // Registering the same name again replaces the first factory, so only the second runs, setting
    // madeBy to 2.
    router.registerScreen("A", [&](const ScreenSetup&) {
        madeBy = 2;
        return std::make_shared<BaseViewController>();
    });
    EXPECT_NE(router.makeScreen("A"), nullptr);
    EXPECT_EQ(madeBy, 2);

    // clear drops the registrations, so the name is unknown afterwards.
    router.clear();
    EXPECT_FALSE(router.hasScreen("A"));
}

}  // namespace
}  // namespace shell
