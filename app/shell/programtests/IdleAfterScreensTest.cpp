// An idle program sleeps: a user who has opened every screen by the rows, icons and buttons that
// lead there, seen what each loads, and come back home by the back arrows leaves no timer, display
// link or animation of them behind, so the home screen wakes the main loop no more than before. A
// frame-paced timer left armed wakes it sixty times a second.
#include <gtest/gtest.h>

#include <footprint/TridimensionalMapViewController.h>
#include <screens/account/AboutUsViewController.h>
#include <screens/account/FeedBackViewController.h>
#include <screens/account/FindPasswordViewController.h>
#include <screens/account/LoginViewController.h>
#include <screens/account/RegViewController.h>
#include <screens/account/UpdatePasswordViewController.h>
#include <screens/datesearch/SearchViewController.h>
#include <screens/list/ListCell.h>
#include <screens/list/ListViewController.h>
#include <screens/video/VideoView.h>
#include <screens/video/VideoViewController.h>
#include <shell/AsyncImageView.h>
#include <shell/BackNavigation.h>
#include <shell/SlidingViewController.h>
#include <shell/widgets/MonthCalendarView.h>
#include <shell/widgets/ProgressHUD.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ProgramTest.h"
#include "ui/ActivityIndicator.h"
#include "ui/NavigationController.h"
#include "ui/PictureDecoding.h"
#include "ui/ScrollView.h"
#include "ui/TableViewCell.h"
#include "ui/WebView.h"
#include "ui/Window.h"

namespace shell::programtests {
namespace {

// What an idle home screen may wake for over a span: its own few timers (a toast, a label), never
// a frame-paced one.
constexpr double kQuietSpanSeconds = 10;
constexpr uint64_t kMostWakeUpsOverTheSpan = 20;
// The frames one look at the screen runs at most before the loop waits for the network again.
constexpr int kFramesALook = 30;
// More back taps than the deepest walk takes: arrows that lead nowhere end the test.
constexpr int kMostBackTaps = 6;
// What a screen lets go of goes a slice a display refresh after it: what is still held after
// this many seconds of refreshes is held for good.
constexpr double kMostSecondsLettingGo = 2;

// A user's walk from home through screens that open one another: taps (and typing), each screen
// seen once what it loads is in, and the back arrows between them.
struct Walk {
    const char* what;
    std::vector<const char*> screens;   // by their names with the router: a build without one skips the walk
    std::vector<std::function<void()>> steps;
};

class IdleAfterScreensTest : public LaunchedProgramTest {
protected:
    ~IdleAfterScreensTest() override {
        net::CommUtils::setuserInfo(std::nullopt);
        net::CommUtils::setUsertoken(std::nullopt);
    }

    // No request is under way, no picture waits to be fetched, handed over or decoded, no page
    // on screen loads or draws and no lesson loads: what comes next comes by the clock.
    bool nothingLoads() const {
        if (net::HTTPRequest::sharedQueue().operationCount() > 0 || net::HTTPRequest::isNetworkInUse() ||
            ui::picturesBeingDecoded() > 0)
            return false;
        return !driver_->find([](const ui::View& view) {
            if (const auto* picture = dynamic_cast<const AsyncImageView*>(&view)) return picture->imageConnection() != nullptr;
            if (const auto* web = dynamic_cast<const ui::WebView*>(&view))
                return web->isLoading() || web->isLoadingImages() || web->isDrawing();
            // A lesson's player has no item while its tracks load.
            const auto* player = dynamic_cast<const screens::video::VideoView*>(&view);
            return player && !(player->playerItem() && isLoadedWhole(*player->playerItem()));
        });
    }
    static bool isLoadedWhole(const media::PlayerItem& item) {
        if (item.status() != media::PlayerItemStatus::ReadyToPlay) return false;
        const media::TimeRanges loaded = item.loadedTimeRanges();
        return !loaded.empty() && loaded.back().endSeconds() >= item.duration().seconds() - 1e-9;
    }
    // Nothing on screen moves: no animation, scrolling, spinner or timed notice.
    bool nothingMoves() const {
        return !driver_->find([](const ui::View& view) {
            if (!view.layer().animationKeys().empty() || dynamic_cast<const ProgressHUD*>(&view)) return true;
            if (const auto* scroll = dynamic_cast<const ui::ScrollView*>(&view); scroll && scroll->isScrolling())
                return true;
            const auto* spinner = dynamic_cast<const ui::ActivityIndicator*>(&view);
            return spinner && spinner->isAnimating();
        });
    }
    // Waits until `shown` holds with nothing loading or moving, within the testkit's patience.
    // While nothing loads the screens' frames run on the test's clock a display refresh at a
    // time, back to back (each runs what fell due and what was posted), so the clock moves as far
    // as what is pending needs (an animation, a notice's time, the footprint map's slices); it
    // stands while a reply, a picture or a lesson is on its way. What the wait drains as it ends
    // (a reply) may set something going again: looked at again then. `framesALook` 1 lets the
    // loop wait a moment in real time after each frame, for work elsewhere it cannot see.
    bool comesToRest(const std::function<bool()>& shown, int framesALook = kFramesALook) {
        const auto due = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kPatienceSeconds);
        const auto atRest = [&] {
            for (int frame = 0; frame < framesALook; ++frame) {
                if (!nothingLoads()) return false;
                if (shown() && nothingMoves()) return true;
                advance(1.0 / 60);
            }
            return false;
        };
        for (;;) {
            const double left = std::chrono::duration<double>(due - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            if (waitFor(atRest, left)) return true;
        }
    }

    // Taps what `find` answers once it and the screen around it are at rest and a finger reaches it.
    void tap(const std::function<const ui::View*()>& find, const std::string& what) {
        const ui::View* target = nullptr;
        ASSERT_TRUE(comesToRest([&] {
            target = find();
            return target && isReachable(*driver_, *target);
        })) << what << " never came, or takes no touch";
        ASSERT_TRUE(driver_->tap(*target)) << what << " could not be tapped";
    }
    std::function<void()> tapText(std::string text) {
        return [this, text] { tap([&] { return driver_->findByText(text); }, "\"" + text + "\""); };
    }
    std::function<void()> tapIcon(std::string image) {
        return [this, image] { tap([&] { return buttonShowing(*driver_, image); }, "the icon " + image); };
    }
    std::function<void()> tapTag(int tag) {
        return [this, tag] { tap([&] { return driver_->findByTag(tag); }, "the view tagged " + std::to_string(tag)); };
    }
    std::function<bool()> showsText(std::string text) const {
        return [this, text] { return driver_->findByText(text) != nullptr; };
    }
    // The screen on top of the root stack, as a `Screen`, or null.
    template <class Screen>
    Screen* onTop() const {
        return dynamic_cast<Screen*>(navigation_->topViewController());
    }
    // The form on top of the stack presented last, as a `Form`, or null.
    template <class Form>
    Form* formOnTop() const {
        const auto presented = driver_->window().presentedControllers();
        auto* stack = presented.empty() ? nullptr : dynamic_cast<ui::NavigationController*>(presented.back());
        return stack ? dynamic_cast<Form*>(stack->topViewController()) : nullptr;
    }
    template <class Form>
    std::function<bool()> showsForm() const {
        return [this] { return formOnTop<Form>() != nullptr; };
    }
    bool menuIsOut() const {
        const auto& frame = dynamic_cast<SlidingViewController&>(*navigation_->viewControllers().front());
        return !frame.topViewHasFocus();
    }
    // The footprint map once the reply's places stand on it, with the buttons of its persons.
    std::function<bool()> showsPlaces(size_t persons) const {
        return [this, persons] {
            const auto* map = onTop<footprint::TridimensionalMapViewController>();
            return map && !map->sourceArray().empty() && map->buttonArray().size() == persons &&
                   !map->isPlacingPlaces();
        };
    }

    // Waits for the screen to show what it loads and come to rest; then it and what it holds are
    // held weakly, to be let go of once the walk has left it.
    std::function<void()> see(std::function<bool()> shown, std::string what) {
        return [this, shown, what] {
            ASSERT_TRUE(comesToRest(shown)) << what << " never came, or never came to rest";
            holdWeakly(left_);
        };
    }
    // One step back by the close icon, back arrow or uncovered home screen, once it comes free.
    std::function<void()> back() {
        return [this] {
            const ui::View* target = nullptr;
            ASSERT_TRUE(comesToRest([&] {
                target = backTarget(*driver_);
                return target && isReachable(*driver_, *target);
            })) << "no back arrow that takes a touch";
            ASSERT_TRUE(driver_->tap(*target));
        };
    }

    std::vector<Walk> everyWalk() {
        using screens::list::ListCell;
        using screens::list::ListViewController;
        namespace account = screens::account;
        namespace names = screen_names;
        return {
            {"a lecture column's list, a lecture's video and another's related resources",
             {names::kList, names::kVideo, names::kInterrelated},
             {tapText("名师讲堂"), see(showsText("第1讲 先秦诸子百家"), "the lecture list"),
              tapText("第1讲 先秦诸子百家"),
              see([this] {
                  const auto* video = onTop<screens::video::VideoViewController>();
                  return video && video->videov() && video->videov()->playerItem();
              }, "the lesson"),
              back(),
              [this] { tap([&] { return relatedBadgeOfRow("第3讲 丝绸之路的开辟"); }, "the third lecture's related badge"); },
              see(showsText("相关资源(22)"), "the related resources")}},
            {"the home screen's search", {names::kList},
             {tapIcon(kSearchIconImage),
              see([this] { return driver_->findByTag(ListViewController::kSearchBoxTag) != nullptr; }, "the search page")}},
            {"an e-book in the reader and its contents", {names::kList, names::kNewsDetail, names::kDocument},
             {tapText("电子书库"), tapText("《唐诗三百首选读》"), see(showsText("下一页"), "the reader's chapter"),
              tapIcon("目录_图标"), see(showsText("目录"), "the contents")}},
            {"a knowledge map from its column", {names::kList, names::kKnowledgeMap},
             {tapText("知识地图"), tapText("中国朝代更替"), see(showsText("先秦"), "the knowledge map")}},
            {"a news row's people", {names::kList, names::kXiangGuanPeople},
             {tapText("新闻动态"), tapTag(ListCell::kPeopleIconTag),
              see([this] {
                  return driver_->find([](const ui::View& view) { return view.displayedText().starts_with("相关人物("); });
              }, "the related people")}},
            {"the footprint map and its date search", {names::kTridimensionalMap, names::kSearch},
             {tapText("足迹地图"), see(showsPlaces(0), "the footprint map's places"),
              tapIcon("three_dimensional_date_select_icon"),
              see([this] {
                  auto* search = onTop<screens::datesearch::SearchViewController>();
                  MonthCalendarView* calendar = search ? search->calendar() : nullptr;
                  return calendar && calendar->currentMonth() && !calendar->isAnimating();
              }, "the date search's calendar")}},
            {"the persons' map from the home screen's banner", {names::kTridimensionalMap},
             {tapTag(kHomeBannerTag), see(showsPlaces(3), "the persons' map")}},
            {"the settings menu and every form it opens, logged out and in",
             {names::kSetting, names::kReg, names::kFeedBack, names::kAboutUs, names::kLogin, names::kFindPassword,
              names::kUpdatePassword},
             {tapIcon(kSettingsIconImage), see([this] { return menuIsOut(); }, "the settings menu"),
              tapText("注册"), see(showsForm<account::RegViewController>(), "the registration"), back(),
              tapText("意见反馈"), see(showsForm<account::FeedBackViewController>(), "the feedback form"), back(),
              tapText("关于我们"), see(showsForm<account::AboutUsViewController>(), "the about page"), back(),
              tapText("登录"), see(showsForm<account::LoginViewController>(), "the login"),
              tapText("找回密码"), see(showsForm<account::FindPasswordViewController>(), "the password hint"), back(),
              [this] { logInOnTheForm(); },
              tapText("修改密码"), see(showsForm<account::UpdatePasswordViewController>(), "the password change")}},
        };
    }

    // The "相关资源" badge in the list row that shows `title` (the row's related area lies over it).
    const ui::View* relatedBadgeOfRow(const std::string& title) const {
        const ui::View* row = driver_->findByText(title);
        while (row && !dynamic_cast<const ui::TableViewCell*>(row)) row = row->superview();
        if (!row) return nullptr;
        return driver_->find([row](const ui::View& v) { return v.displayedText() == "相关资源" && v.isDescendantOfView(row); });
    }
    void logInOnTheForm() {
        using screens::account::LoginViewController;
        ASSERT_TRUE(comesToRest([&] { return formOnTop<LoginViewController>() != nullptr; })) << "no login form";
        ASSERT_NO_FATAL_FAILURE(logIn(*formOnTop<LoginViewController>()));
        ASSERT_TRUE(comesToRest([&] { return driver_->window().presentedControllers().empty(); }))
            << "the login form stays";
    }

    // The screens over home, and every view they hold, into `held`, weakly.
    void holdWeakly(std::vector<std::weak_ptr<const void>>& held) const {
        std::vector<const ui::View*> roots;
        const auto& stack = navigation_->viewControllers();
        for (size_t i = 1; i < stack.size(); ++i) {
            held.push_back(stack[i]);
            roots.push_back(&stack[i]->view());
        }
        for (ui::ViewController* presented : driver_->window().presentedControllers()) {
            held.push_back(presented->weak_from_this());
            roots.push_back(&presented->view());
        }
        std::function<void(const ui::View&)> hold = [&](const ui::View& view) {
            held.push_back(view.weak_from_this());
            for (const auto& subview : view.subviews()) hold(*subview);
        };
        for (const ui::View* root : roots) hold(*root);
    }
    // Whether what the walk left goes within its refreshes: they run while it is still held, a
    // frame a look, so that a thread that lets go of a screen's last holder has its moment too.
    bool letGoOfWhatWasLeft() {
        const auto gone = [&] {
            return std::all_of(left_.begin(), left_.end(), [](const auto& held) { return held.expired(); });
        };
        const double due = clock_.now() + kMostSecondsLettingGo;
        return comesToRest([&] { return gone() || clock_.now() >= due; }, 1) && gone();
    }
    // Home through the back arrows (and beside the menu), each tapped once it comes free.
    void comeHomeByTheBackArrows() {
        for (int taps = 0;; ++taps) {
            const ui::View* arrow = nullptr;
            ASSERT_TRUE(comesToRest([&] {
                arrow = backTarget(*driver_);
                return !arrow || isReachable(*driver_, *arrow);
            })) << "the back arrow takes no touch";
            if (!arrow) break;
            ASSERT_LT(taps, kMostBackTaps) << "the back arrows do not lead home";
            ASSERT_TRUE(driver_->tap(*arrow));
        }
        ASSERT_EQ(navigation_->viewControllers().size(), 1u) << "home has no back arrow, yet a screen is over it";
        ASSERT_TRUE(driver_->window().presentedControllers().empty()) << "a form is still presented";
    }

    // How often time woke the main loop while `seconds` passed on the test's clock.
    uint64_t wakeUpsOver(double seconds) {
        const uint64_t before = mainLoop_.loop().timerWakeUps();
        advance(seconds);
        return mainLoop_.loop().timerWakeUps() - before;
    }

    static constexpr int kHomeBannerTag = 10;   // the first row of the home screen: the person map
    std::vector<std::weak_ptr<const void>> left_;   // the screens the walk saw, and their views
};

TEST_F(IdleAfterScreensTest, EveryScreenLeftByItsBackArrowsLeavesTheHomeScreenAsleep) {
    launch();
    ASSERT_TRUE(comesToRest(showsText("名师讲堂"))) << "the home screen never showed the server's menu";
    ASSERT_LE(wakeUpsOver(kQuietSpanSeconds), kMostWakeUpsOverTheSpan) << "the home screen alone";
    for (const Walk& walk : everyWalk()) {
        if (!std::all_of(walk.screens.begin(), walk.screens.end(),
                         [](const char* name) { return ScreenRouter::shared().hasScreen(name); }))
            continue;   // not in this build
        SCOPED_TRACE(walk.what);
        left_.clear();
        for (const auto& step : walk.steps) ASSERT_NO_FATAL_FAILURE(step());
        ASSERT_NO_FATAL_FAILURE(comeHomeByTheBackArrows());
        // What the screens let go of over the display refreshes after them goes, and the home
        // screen comes to rest.
        ASSERT_TRUE(letGoOfWhatWasLeft()) << "a screen that was left, or a view of it, is still held";
        ASSERT_LE(wakeUpsOver(kQuietSpanSeconds), kMostWakeUpsOverTheSpan)
            << "the main loop wakes for the screens after they have gone";
    }
}

}  // namespace
}  // namespace shell::programtests
