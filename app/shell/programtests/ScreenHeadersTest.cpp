// Every screen's header as a finger finds it: each icon and the back arrow take their own touches
// (nothing clear laid over the header swallows them), the search icon opens the search page, and
// the back arrow takes the screen away again.
#include <gtest/gtest.h>

#include <foundation/OperationQueue.h>
#include <net/service/CommUtils.h>
#include <shell/BackNavigation.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ProgramTest.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextMeasurer.h"
#include "ui/Window.h"

namespace shell::programtests {
namespace {

constexpr int kFootprintSearchPanelTag = 1874;   // the footprint map searches in a panel of its own

class ScreenHeadersTest : public ProgramTest {
protected:
    std::shared_ptr<ui::ViewController> open(const ScreenCase& screen) {
        std::shared_ptr<ui::ViewController> opened = openAsTheProgramDoes(screen.name, screen.setup(base()));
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
    // Home through the back arrows, as a user goes, so the next screen starts there; arrows that
    // do not lead home end the test. A root has no back arrow: the next screen starts from home
    // in a window of its own, as at launch.
    void goHome(const ScreenCase& screen) {
        if (isRoot(screen.name)) {
            EXPECT_FALSE(backTapPoint(*driver_)) << "a root screen shows a back arrow";
            show(home_);
            return;
        }
        goHomeByTheBackArrows();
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

// A title too long for the header ends with its ellipsis before the praise, comment and search
// controls beside it: none of it is drawn under them.
TEST_F(ScreenHeadersTest, ALongTitleEndsBeforeTheControlsBesideIt) {
    const std::string title = "一个很长很长的标题：学习方法与记忆规律的第一讲";
    for (const ScreenCase& screen : everyScreen()) {
        const std::string name = screen.name;
        if (name != screen_names::kNewsDetail && name != screen_names::kVideo && name != screen_names::kKnowledgeMap)
            continue;
        SCOPED_TRACE(name);
        if (!ScreenRouter::shared().hasScreen(screen.name)) continue;   // not in this build
        foundation::Value setup = screen.setup(base());
        setup.set(name == screen_names::kKnowledgeMap ? "customerTitle" : "title", title);
        ASSERT_TRUE(openAsTheProgramDoes(screen.name, setup));
        waitFor([] { return net::HTTPRequest::sharedQueue().operationCount() == 0; });
        driver_->settle();
        const ui::View* label = driver_->findByText(title);
        ASSERT_TRUE(label);
        const ui::Rect shown = label->convertRectTo(label->bounds(), nullptr);
        EXPECT_GT(ui::TextMeasurer::current().measure(title, static_cast<const ui::Label*>(label)->font()).width,
                  shown.width);   // it is shortened
        const double band = net::CommUtils::navHeight();
        driver_->find([&](const ui::View& view) {
            const auto* button = dynamic_cast<const ui::Button*>(&view);
            const auto* text = dynamic_cast<const ui::Label*>(&view);
            const bool drawn = (button && (button->currentImage() || button->currentBackgroundImage())) ||
                               (text && text != label && !text->text().empty());
            const ui::Rect frame = view.convertRectTo(view.bounds(), nullptr);
            if (drawn && frame.y < band && frame.x > shown.x) {
                EXPECT_LE(shown.maxX(), frame.x) << "the title runs under the control at x " << frame.x;
            }
            return false;
        });
        if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(driver_->snapshot(std::string(dir) + "/long-title-" + name + ".png"));
        }
        goHome(screen);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace shell::programtests
