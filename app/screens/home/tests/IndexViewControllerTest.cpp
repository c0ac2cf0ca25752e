// The home screen against the stand-in content server: the menu from 979 and its cache, the
// resource types from 975, broken replies, and where each icon leads.
#include "screens/home/IndexViewController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <net/service/ResourceServices.h>

#include "shell/AnimationView.h"
#include "shell/BackNavigation.h"
#include "shell/HeaderControls.h"
#include "shell/ImageResources.h"
#include "screens/home/HomeScreens.h"
#include "shell/ScreenRouter.h"
#include "shell/Tour.h"
#include "shell/testsupport/ScreenTest.h"
#include "ui/Label.h"

namespace screens::home {
namespace {

const char* const kStandInColumns[] = {"新闻动态", "名师讲堂", "电子书库", "足迹地图",
                                       "知识地图", "文章精选", "音频课程", "互动课件"};

// A screen opened through the router, remembering its set-up; its back arrow takes it away, as
// every screen's does.
struct OpenedScreen : shell::BaseViewController {
    explicit OpenedScreen(std::string name, shell::ScreenSetup setup) : name(std::move(name)), setup(std::move(setup)) {}
    void viewDidLoad() override {
        shell::BaseViewController::viewDidLoad();
        shell::addImageButton(view(), {10, 32, 19, 19}, shell::kBackArrowImage,
                              [this] { navigationController()->popViewControllerAnimated(true); });
    }
    std::string name;
    shell::ScreenSetup setup;
};

class IndexViewControllerTest : public shell::testsupport::ScreenTest {
protected:
    void SetUp() override {
        shell::addImageResources();   // the back arrow is found by its picture
        for (const char* name : {shell::screen_names::kList, shell::screen_names::kTridimensionalMap})
            router().registerScreen(name, [name](const shell::ScreenSetup& setup) {
                return std::make_shared<OpenedScreen>(name, setup);
            });
    }
    void TearDown() override { router().clear(); }
    static shell::ScreenRouter& router() { return shell::ScreenRouter::shared(); }

    void open(ui::Size screen = {320, 568}) {
        home = std::make_shared<IndexViewController>();
        show(home, screen);
    }
    // The home screen with the stand-in's menu on it.
    void openWithMenu() {
        open();
        ASSERT_TRUE(waitFor([&] { return home->datas().size() == 8; }));
        settle();
    }
    std::string shownTitle() const {
        auto* title = home->view().viewWithTagAs<ui::Label>(IndexViewController::kTitleLabelTag);
        return title ? title->text() : "<no title label>";
    }
    int failureAlerts() const {
        int n = 0;
        for (const auto& v : home->view().subviews()) n += dynamic_cast<shell::AnimationView*>(v.get()) != nullptr;
        return n;
    }
    OpenedScreen* pushed() const { return dynamic_cast<OpenedScreen*>(navigation_->topViewController()); }

    std::shared_ptr<IndexViewController> home;
};

TEST_F(IndexViewControllerTest, ShowsTheServersMenuAndKeepsItForTheNextStart) {
    openWithMenu();

    EXPECT_EQ(shownTitle(), "移动学习平台");
    EXPECT_EQ(home->content()->numberOfRowsInSection(0), 4);  // the banner and 8 columns, 3 a row
    for (const char* column : kStandInColumns) EXPECT_NE(driver_->findByText(column), nullptr) << column;
    EXPECT_EQ(lastDataOf(979), foundation::Value::dictionary({{"systype", "16"}}));
    EXPECT_TRUE(defaults_.objectForKey("indexStartUPMenu").isString());
    // Drawing the menu rows wrote each column's tree flag.
    EXPECT_EQ(defaults_.stringForKey("treeMenu3"), "1");
    EXPECT_EQ(defaults_.stringForKey("treeMenu1"), "0");
    // 975 on appearing: the resource types of the list filter.
    ASSERT_TRUE(waitFor([&] { return defaults_.objectForKey("ScrollName").size() == 7; }));
    EXPECT_EQ(defaults_.objectForKey("ScrollName")[size_t(0)]["name"].string(), "多媒体电子书");
    EXPECT_EQ(failureAlerts(), 0);
}

TEST_F(IndexViewControllerTest, StartingWithTheServerDownShowsTheCachedMenuAndTheFailureAlert) {
    openWithMenu();
    home.reset();
    window_.reset();
    navigation_.reset();
    stopServer();

    open();
    ASSERT_TRUE(waitFor([&] { return failureAlerts() > 0; }));
    EXPECT_EQ(shownTitle(), "移动学习平台");
    EXPECT_EQ(home->datas().size(), 8u);
    for (const char* column : kStandInColumns) EXPECT_NE(driver_->findByText(column), nullptr) << column;
}

TEST_F(IndexViewControllerTest, ABrokenMenuReplyKeepsTheCachedMenuAndShowsTheFailureAlert) {
    openWithMenu();
    const std::string cached = defaults_.stringForKey("indexStartUPMenu");
    struct Case {
        const char* what;
        content_server::Fault fault;
    };
    const Case cases[] = {{"500 page", {.httpStatus = 500}},
                          {"HTML page", {.notJson = true}},
                          {"empty body", {.emptyBody = true}},
                          {"dropped connection", {.drop = true}},
                          {"reset mid-reply", {.reset = true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->setFault("979", c.fault);
        const int alertsBefore = failureAlerts();
        const size_t callsBefore = callsOf(979).size();
        net::IndexMenuNetWorkService::sharedIndexMenuNetWorkService().requestMenu(&IndexViewController::requestFinish,
                                                                                  home);
        ASSERT_TRUE(waitFor([&] { return failureAlerts() > alertsBefore; }));
        EXPECT_EQ(callsOf(979).size(), callsBefore + 1);
        EXPECT_EQ(defaults_.stringForKey("indexStartUPMenu"), cached);
        EXPECT_EQ(home->datas().size(), 8u);
        advance(2);   // the alert goes
    }
}

TEST_F(IndexViewControllerTest, ARefusedMenuShowsTheAlertAndChangesNothing) {
    openWithMenu();
    const std::string cached = defaults_.stringForKey("indexStartUPMenu");
    home->requestFinish(foundation::Value::dictionary({{"status", 1}, {"columns", foundation::Value::array()}}));
    EXPECT_EQ(failureAlerts(), 1);
    EXPECT_EQ(defaults_.stringForKey("indexStartUPMenu"), cached);
    EXPECT_EQ(home->datas().size(), 8u);
}

TEST_F(IndexViewControllerTest, RowsHoldTheBannerAndThreeColumnsEach) {
    server_->setFault("979", {.drop = true});   // only the cache below is shown
    struct Case {
        int columns;
        int rows;
    };
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{3, 2}, Case{4, 3}}) {
        SCOPED_TRACE(c.columns);
        foundation::Value menu = foundation::Value::dictionary({{"status", 0}, {"title", "T"}});
        foundation::Value columns = foundation::Value::array();
        for (int i = 0; i < c.columns; ++i)
            columns.append(foundation::Value::dictionary({{"id", 10 + i}, {"type", 1}, {"title", "C" + std::to_string(i)}}));
        menu.set("columns", columns);
        defaults_.set("indexStartUPMenu", menu);   // a cached dictionary is read as it is
        open();
        EXPECT_EQ(home->content()->numberOfRowsInSection(0), c.rows);
    }
    // Four columns: the last row has one button, at the left third.
    home->content()->layoutIfNeeded();
    const ui::View* last = driver_->findByTag(IndexViewController::kColumnButtonTagBase + 3);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->frame(), (ui::Rect{0, 0, 320.0 / 3, 125}));
}

TEST_F(IndexViewControllerTest, NoCacheAndNoServerLeaveAnEmptyTitleAndTheBannerRowOnly) {
    stopServer();
    open();
    ASSERT_TRUE(waitFor([&] { return failureAlerts() > 0; }));
    EXPECT_EQ(shownTitle(), "");
    EXPECT_EQ(home->content()->numberOfRowsInSection(0), 1);
}

// A first start that found no server: the home stays empty until the server answers again, and
// then asks again (once) when it comes back on screen or is pulled down, as a list is for a
// refresh. A home with a menu asks only as its view loads.
TEST_F(IndexViewControllerTest, AHomeWithoutAMenuAsksAgainWhenItComesBackOrIsPulled) {
    struct Case {
        const char* what;
        std::function<void()> userAct;
    };
    const Case cases[] = {
        {"back on screen from the search",
         [&] {
             driver_->tap({home->view().bounds().width - 30, 41});   // the search icon
             driver_->settle();
             ASSERT_NE(pushed(), nullptr);
             const std::optional<ui::Point> back = shell::backTapPoint(*driver_);
             ASSERT_TRUE(back);
             driver_->tap(*back);   // the search's back arrow
             ASSERT_TRUE(framesUntil([&] { return navigation_->topViewController() == home.get(); }));
         }},
        {"pulled down", [&] { driver_->drag({160, 200}, {160, 520}, 0.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        defaults_.remove("indexStartUPMenu");
        server_->setFault("979", {.drop = true});
        const size_t callsBefore = callsOf(979).size();
        open();
        ASSERT_TRUE(waitFor([&] { return failureAlerts() > 0; }));
        EXPECT_EQ(callsOf(979).size(), callsBefore + 1);   // one at start, though it appeared too
        EXPECT_EQ(home->content()->numberOfRowsInSection(0), 1);
        ASSERT_TRUE(framesUntil([&] { return failureAlerts() == 0; }));   // the failure notice goes

        server_->clearFaults();   // the network is back
        c.userAct();
        ASSERT_TRUE(waitFor([&] { return home->datas().size() == 8; }));
        EXPECT_EQ(callsOf(979).size(), callsBefore + 2);
        EXPECT_EQ(shownTitle(), "移动学习平台");
    }

    // With a menu, neither asks.
    const size_t calls = callsOf(979).size();
    cases[0].userAct();
    cases[1].userAct();
    settle();
    EXPECT_EQ(callsOf(979).size(), calls);
}

// A first start without the server: the empty home says so and how to get the menu, and asks
// again by itself, waiting twice as long after each failure (up to a minute), without the common
// failure notice each time; once the server answers, the menu fills the home and the notice goes.
TEST_F(IndexViewControllerTest, AnEmptyHomeSaysWhyAndFillsByItselfOnceTheServerAnswers) {
    server_->setFault("979", {.drop = true});
    open();
    ASSERT_TRUE(waitForCalls(979, 1));
    const ui::View* notice = home->view().viewWithTag(IndexViewController::kNoMenuNoticeTag);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(driver_->findByText(IndexViewController::kNoMenuTitle));
    EXPECT_TRUE(driver_->findByText(IndexViewController::kNoMenuHint));

    // Each retry comes after twice the wait before it: 3, 6, 12, 24, 48, then every 60 seconds.
    for (const double wait : {3.0, 6.0, 12.0, 24.0, 48.0, 60.0, 60.0}) {
        SCOPED_TRACE(wait);
        const size_t calls = callsOf(979).size();
        advance(wait - 0.5);
        settle();
        EXPECT_EQ(callsOf(979).size(), calls);
        advance(0.5);
        ASSERT_TRUE(waitForCalls(979, calls + 1));
        EXPECT_EQ(failureAlerts(), 0);   // the home's notice says it already
        EXPECT_TRUE(driver_->findByText(IndexViewController::kNoMenuTitle));
    }
    if (const char* folder = std::getenv("UI_SNAPSHOT_DIR")) {
        EXPECT_TRUE(driver_->snapshot(std::string(folder) + "/home-without-menu.png"));
    }

    server_->clearFaults();   // the server answers again
    advance(60);
    ASSERT_TRUE(waitFor([&] { return home->datas().size() == 8; }));
    EXPECT_EQ(shownTitle(), "移动学习平台");
    EXPECT_FALSE(driver_->findByText(IndexViewController::kNoMenuTitle));
    const size_t calls = callsOf(979).size();
    advance(120);   // no more retries
    settle();
    EXPECT_EQ(callsOf(979).size(), calls);
}

TEST_F(IndexViewControllerTest, IconsOpenTheirListOrTheFootprintMapAndTheBannerOpensThePersonMap) {
    openWithMenu();
    struct Case {
        const char* label;
        const char* screen;
        foundation::Value setup;
    };
    const Case cases[] = {
        {"新闻动态", shell::screen_names::kList,
         foundation::Value::dictionary({{"isNews", true}, {"dataId", 1}, {"typeId", 10}, {"dtitle", "新闻动态"},
                                        {"customerTitle", "新闻动态"}})},
        {"电子书库", shell::screen_names::kList,
         foundation::Value::dictionary({{"isNews", false}, {"dataId", 3}, {"typeId", 6}, {"dtitle", "电子书库"},
                                        {"customerTitle", "电子书库"}})},
        {"足迹地图", shell::screen_names::kTridimensionalMap,
         foundation::Value::dictionary({{"typeId", 0}, {"customerTitle", "足迹地图"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(driver_->tapText(c.label));
        driver_->settle();
        ASSERT_NE(pushed(), nullptr);
        EXPECT_EQ(pushed()->name, c.screen);
        EXPECT_EQ(pushed()->setup, c.setup);
        navigation_->popViewControllerAnimated(false);
    }

    home->didSelectRowAtIndexPath(*home->content(), {0, 0});
    driver_->settle();
    ASSERT_NE(pushed(), nullptr);
    EXPECT_EQ(pushed()->name, shell::screen_names::kTridimensionalMap);
    EXPECT_EQ(pushed()->setup, foundation::Value::dictionary({{"typeId", 1}, {"customerTitle", "Qadon地标简历"}}));
    navigation_->popViewControllerAnimated(false);

    home->searchBtnClick();
    driver_->settle();
    ASSERT_NE(pushed(), nullptr);
    EXPECT_EQ(pushed()->setup,
              foundation::Value::dictionary({{"isNews", false}, {"isSearch", 1}, {"customerTitle", "搜索"}}));
}

TEST_F(IndexViewControllerTest, AColumnWhoseScreenIsNotBuiltShowsTheFailureAlert) {
    openWithMenu();
    router().clear();
    ASSERT_TRUE(driver_->tapText("足迹地图"));
    driver_->settle();
    EXPECT_EQ(navigation_->viewControllers().size(), 1u);
    EXPECT_EQ(failureAlerts(), 1);
}

TEST_F(IndexViewControllerTest, OnThePadTheMenuIsTallerAndDoesNotScroll) {
    ui::Device pad;
    pad.userInterfaceIdiom = ui::UserInterfaceIdiom::Pad;
    ui::Device::setCurrent(pad);
    home = std::make_shared<IndexViewController>();
    show(home, {768, 1024});
    ASSERT_TRUE(waitFor([&] { return home->datas().size() == 8; }));
    EXPECT_FALSE(home->content()->isScrollEnabled());
    EXPECT_EQ(home->heightForRowAtIndexPath(*home->content(), {0, 0}), 262);
    EXPECT_EQ(home->heightForRowAtIndexPath(*home->content(), {0, 1}), 175);
    home->content()->layoutIfNeeded();
    const ui::View* first = driver_->findByTag(IndexViewController::kColumnButtonTagBase);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->frame().height, 125);
    ui::Device::setCurrent(ui::Device());
}

TEST_F(IndexViewControllerTest, AFailedOrRefusedTypeListKeepsTheStoredOne) {
    defaults_.set("ScrollName", foundation::Value::array({foundation::Value::dictionary({{"id", 1}, {"name", "旧"}})}));
    server_->setFault("975", {.httpStatus = 500});
    openWithMenu();
    ASSERT_TRUE(waitForCalls(975, 1));
    home->requestFinished1(foundation::Value::dictionary({{"status", 2}, {"type", foundation::Value::array()}}));
    EXPECT_EQ(defaults_.objectForKey("ScrollName")[size_t(0)]["name"].string(), "旧");
}

// The tour's start-up figure says the menu was drawn only when it was: against a server that is
// down the step reports the missing menu instead, and gives up after the title.
TEST_F(IndexViewControllerTest, TheTourStepGivesTheStartUpFigureOnlyForADrawnMenu) {
    stopServer();   // first, before a good menu is kept for the next start
    for (const bool serverUp : {false, true}) {
        SCOPED_TRACE(serverUp ? "server up" : "server down");
        if (serverUp) {
            startServer();
            openWithMenu();
        } else {
            open();
        }
        shell::Tour tour;
        addTourSteps(tour);
        shell::TourGuide guide(*driver_, *navigation_, ::testing::TempDir(), 0.5);
        ::testing::internal::CaptureStdout();
        const bool ok = tour.run(guide);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, serverUp);
        EXPECT_EQ(printed.find("menu drawn") != std::string::npos, serverUp) << printed;
        if (!serverUp) {
            EXPECT_EQ(guide.failures().size(), 1u) << printed;   // the title only
        }
    }
}

}  // namespace
}  // namespace screens::home
