// Every screen's header as a finger finds it: each icon and the back arrow take their own touches
// (nothing clear laid over the header swallows them), the search icon opens the search page, and
// the back arrow takes the screen away again.
#include <gtest/gtest.h>

#include <foundation/OperationQueue.h>
#include <net/service/CommUtils.h>
#include <shell/BackNavigation.h>

#include <set>
#include <string>
#include <vector>

#include "ProgramTest.h"
#include "ui/Button.h"
#include "ui/Window.h"

namespace shell::programtests {
namespace {

constexpr int kFootprintSearchPanelTag = 1874;   // the footprint map searches in a panel of its own

// The account forms and the about page come up in a stack of their own; the others are pushed.
bool presentedAsForm(const std::string& name) {
    static const std::set<std::string> forms{screen_names::kLogin,         screen_names::kReg,
                                             screen_names::kFindPassword,  screen_names::kFeedBack,
                                             screen_names::kUpdatePassword, screen_names::kAboutUs};
    return forms.contains(name);
}

// The program's roots, the home screen and the menu beside it: where it starts, with no way back.
bool isRoot(const std::string& name) { return name == screen_names::kIndex || name == screen_names::kSetting; }

class ScreenHeadersTest : public ProgramTest {
protected:
    std::shared_ptr<ui::ViewController> open(const ScreenCase& screen) {
        const foundation::Value setup = screen.setup(base());
        std::shared_ptr<ui::ViewController> opened;
        if (presentedAsForm(screen.name)) {
            EXPECT_TRUE(ScreenRouter::shared().presentInNavigationController(*home_, screen.name, setup));
            opened = home_->presentedViewController() ? home_->presentedViewController()->shared_from_this() : nullptr;
        } else if (isRoot(screen.name)) {
            // A root stands where the program starts: a window of its own, as at launch.
            opened = ScreenRouter::shared().makeScreen(screen.name, setup);
            if (opened) show(opened);
        } else {
            opened = push(screen.name, setup);
        }
        // Every answer in, and what shows while loading gone (a loading indicator covers the header).
        waitFor([] { return net::HTTPRequest::sharedQueue().operationCount() == 0; });
        driver_->settle();
        return opened;
    }
    // Whether the screen is still where the user sees it: on the stack or presented.
    bool isOpen(const ui::ViewController* screen) const {
        for (const auto& c : navigation_->viewControllers())
            if (c.get() == screen) return true;
        return home_->presentedViewController() == screen;
    }
    // The visible buttons in the header band whose centre a finger does not reach: what lies over
    // them there takes the touch.
    std::vector<std::string> coveredHeaderButtons() const {
        std::vector<std::string> covered;
        const double band = net::CommUtils::navHeight();
        driver_->find([&](const ui::View& view) {
            const auto* button = dynamic_cast<const ui::Button*>(&view);
            const std::optional<ui::Point> centre = button ? driver_->tapPoint(*button) : std::nullopt;
            if (!centre || centre->y >= band) return false;
            ui::View* hit = window_->hitTest(*centre, nullptr);
            if (!dynamic_cast<ui::Control*>(hit))
                covered.push_back("the button at (" + std::to_string(int(centre->x)) + ", " +
                                  std::to_string(int(centre->y)) + ")");
            return false;
        });
        return covered;
    }
    void tapBack() {
        const std::optional<ui::Point> back = backTapPoint(*driver_);
        ASSERT_TRUE(back) << "no back arrow";
        driver_->tap(*back);
        driver_->settle();
    }
    // Home through the back arrows, as a user goes, so the next screen starts there; arrows that
    // do not lead home end the test. A root has no back arrow: the next screen starts from home
    // in a window of its own, as at launch.
    void goHome(const ScreenCase& screen) {
        if (isRoot(screen.name)) {
            EXPECT_FALSE(backTapPoint(*driver_)) << "a root screen shows a back arrow";
            show(home_);
            return;
        }
        for (int taps = 0; taps < 8 && backTapPoint(*driver_); ++taps) tapBack();
        ASSERT_EQ(navigation_->viewControllers().size(), 1u) << "the back arrows do not lead home";
        ASSERT_EQ(home_->presentedViewController(), nullptr) << "the back arrows leave a screen presented";
    }
};

TEST_F(ScreenHeadersTest, EveryScreensIconsTakeTheirTouchesAndItsBackArrowLeadsBack) {
    for (const ScreenCase& screen : everyScreen()) {
        SCOPED_TRACE(screen.name);
        if (!ScreenRouter::shared().hasScreen(screen.name)) continue;   // not in this build
        const std::shared_ptr<ui::ViewController> opened = open(screen);
        ASSERT_TRUE(opened);
        waitFor([&] {
            driver_->settle();
            return coveredHeaderButtons().empty();
        });
        EXPECT_EQ(coveredHeaderButtons(), std::vector<std::string>{});

        if (const ui::View* search = buttonShowing(*driver_, kSearchIconImage)) {
            const ui::ViewController* before = navigation_->topViewController();
            ASSERT_TRUE(driver_->tap(*search));
            driver_->settle();
            const ui::ViewController* after = navigation_->topViewController();
            if (driver_->findByTag(kFootprintSearchPanelTag)) {
                ASSERT_TRUE(driver_->tapText("取消"));
            } else {
                EXPECT_TRUE(after != before && after->title() == "搜索") << "the search icon opened no search page";
                if (after != before) tapBack();
                EXPECT_EQ(navigation_->topViewController(), before) << "the search page's back arrow leads nowhere";
            }
        }
        if (buttonShowing(*driver_, kBackArrowImage)) {
            tapBack();
            EXPECT_FALSE(isOpen(opened.get())) << "the back arrow leads nowhere";
        }
        goHome(screen);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace shell::programtests
