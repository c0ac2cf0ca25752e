// The settings menu against the stand-in server: its rows by login state, what each row opens,
// logout, and the version check at start-up and on demand.
#include "screens/account/SettingViewController.h"

#include <net/service/CommUtils.h>
#include <net/service/ContentServerSettings.h>
#include <screens/account/AboutUsViewController.h>
#include <screens/account/FeedBackViewController.h>
#include <screens/account/LoginViewController.h>
#include <screens/account/RegViewController.h>
#include <screens/account/UpdatePasswordViewController.h>
#include <shell/AppSettings.h>
#include <shell/BackNavigation.h>

#include "AccountTestSupport.h"

namespace screens::account {
namespace {

constexpr const char* kLatestVersion = "1.2.0";   // the stand-in's data set

class SettingTest : public testsupport::AccountTest {
protected:
    SettingTest() : builtVersion_(net::ContentServerSettings::shortVersionString()) {
        shell::AppSettings settings = shell::AppSettings::current();
        std::string base = server_->baseUrl();
        base.pop_back();
        settings.resourceServerUrl = base;
        shell::AppSettings::setCurrent(settings);
        // Up to date unless a test says otherwise: no upgrade alert over the menu.
        net::ContentServerSettings::setShortVersionString(kLatestVersion);
    }
    ~SettingTest() override { net::ContentServerSettings::setShortVersionString(builtVersion_); }

    // The menu as the application makes it: from the router, its view loaded at once.
    std::shared_ptr<SettingViewController> makeMenu() {
        auto screen = shell::ScreenRouter::shared().makeScreen(shell::screen_names::kSetting);
        auto menu = std::dynamic_pointer_cast<SettingViewController>(screen);
        navigation_->pushViewController(menu, false);
        driver_->settle();
        return menu;
    }
    // The texts of the visible rows' labels and buttons, top to bottom.
    std::vector<std::string> rowTexts(SettingViewController& menu) {
        std::vector<std::string> texts;
        menu.table()->layoutIfNeeded();
        for (int row = 0; row < menu.numberOfRowsInSection(*menu.table(), 0); ++row) {
            auto* cell = menu.table()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
            if (!cell) continue;
            for (const auto& piece : cell->contentView().subviews())
                if (piece->tag() == SettingViewController::kRowPieceTag && !piece->displayedText().empty())
                    texts.push_back(piece->displayedText());
        }
        return texts;
    }
    void logIn() {
        net::CommUtils::setUsertoken("t");
        net::CommUtils::setuserInfo(foundation::Value::dictionary({{"status", 0}, {"user_name", "zhangsan"}}));
    }

    std::string builtVersion_;
};

TEST_F(SettingTest, RowsFollowTheLoginState) {
    auto menu = makeMenu();
    EXPECT_EQ(rowTexts(*menu), (std::vector<std::string>{"登录", "注册", "意见反馈", "检查更新", "当前版本:1.2.0", "关于我们"}));
    EXPECT_EQ(menu->table()->frame().width, 264);

    logIn();
    menu->viewWillAppear(false);
    EXPECT_EQ(menu->numberOfRowsInSection(*menu->table(), 0), 5);
    EXPECT_EQ(rowTexts(*menu), (std::vector<std::string>{"用户名:", "zhangsan", "注销", "意见反馈", "修改密码", "检查更新",
                                                         "当前版本:1.2.0", "关于我们"}));

    ASSERT_TRUE(driver_->tapText("注销"));
    EXPECT_FALSE(net::CommUtils::getUserInfo());
    EXPECT_EQ(net::CommUtils::getUsertoken(), net::ContentServerSettings::defaultToken());
    EXPECT_EQ(menu->numberOfRowsInSection(*menu->table(), 0), 4);
    EXPECT_EQ(rowTexts(*menu), (std::vector<std::string>{"登录", "注册", "意见反馈", "检查更新", "当前版本:1.2.0", "关于我们"}));
}

TEST_F(SettingTest, TheTableLeavesTheTopScreensEdgeUncoveredOnEachWidth) {
    for (const auto& [width, table] : {std::pair{375.0, 264.0}, std::pair{414.0, 268.0}}) {
        SCOPED_TRACE(width);
        root_ = std::make_shared<shell::BaseViewController>();
        show(root_, {width, 736});
        EXPECT_EQ(makeMenu()->table()->frame().width, table);
    }
}

TEST_F(SettingTest, RowsPresentTheirFormsAndTheAboutPage) {
    logIn();
    auto menu = makeMenu();
    menu->viewWillAppear(false);
    struct Case {
        const char* text;
        std::function<bool(ui::ViewController&)> opened;
    };
    const Case cases[] = {
        {"登录", [](ui::ViewController& m) { return presented<LoginViewController>(m) != nullptr; }},
        {"意见反馈", [](ui::ViewController& m) { return presented<FeedBackViewController>(m) != nullptr; }},
        {"修改密码", [](ui::ViewController& m) { return presented<UpdatePasswordViewController>(m) != nullptr; }},
        {"关于我们", [](ui::ViewController& m) { return presented<AboutUsViewController>(m) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (std::string(c.text) == "登录") {
            menu->loginbtnClick();
        } else {
            ASSERT_TRUE(driver_->tapText(c.text));
        }
        driver_->settle();
        EXPECT_TRUE(c.opened(*menu));
        menu->dismissViewController(false);
        driver_->settle();
    }
    menu->regBtnClick();
    driver_->settle();
    EXPECT_NE(presented<RegViewController>(*menu), nullptr);
    menu->dismissViewController(false);

    // The about page: the entry's title over the organisation's page, whose address is not shown.
    ASSERT_TRUE(driver_->tapText("关于我们"));
    driver_->settle();
    auto* about = presented<AboutUsViewController>(*menu);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->titleLabel()->text(), "关于我们");
    EXPECT_EQ(about->httpUrl(), server_->baseUrl() + "phone/index.html");
    ASSERT_TRUE(waitFor([&] { return about->web()->url() && !about->web()->isLoading(); }));
    EXPECT_FALSE(shows(about->httpUrl()));
    about->btnBack();
    driver_->settle();
    EXPECT_EQ(menu->presentedViewController(), nullptr);
}

// The server's error page is not the about page: the failure notice shows, and no page.
TEST_F(SettingTest, AnAboutPageAnsweredWithAnErrorIsAFailure) {
    server_->setFault("/phone/", {.httpStatus = 500});
    auto menu = makeMenu();
    ASSERT_TRUE(driver_->tapText("关于我们"));
    driver_->settle();
    auto* about = presented<AboutUsViewController>(*menu);
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(waitFor([&] { return !about->web()->isLoading(); }));
    EXPECT_TRUE(shows("对不起网络读写错误"));
    EXPECT_FALSE(about->web()->url());
    EXPECT_EQ(about->web()->contentHeight(), 0);
}

TEST_F(SettingTest, AnOlderVersionIsOfferedAtStartUpAndTheAnswerOpensOnlyWebAddresses) {
    net::ContentServerSettings::setShortVersionString("1.0.0");
    auto menu = makeMenu();   // its view loads at once, as in the sliding container
    ASSERT_TRUE(waitFor([&] { return driver_->visibleAlert() != nullptr; }));
    EXPECT_EQ(callsOf(902).size(), 1u);
    EXPECT_EQ(lastDataOf(902), foundation::Value::dictionary({{"sys_type", "16"}, {"version", "1.0.0"}}));
    EXPECT_EQ(alertTitle(), "版本升级");
    EXPECT_NE(alertMessage().find("1.2.0"), std::string::npos);
    const std::string address = server_->baseUrl() + "app/download.html";

    // "取消" keeps the address and opens nothing.
    ASSERT_TRUE(driver_->tapAlertButton("取消"));
    driver_->settle();
    EXPECT_EQ(defaults_.stringForKey("updateAddress"), address);
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());

    // On demand, "确定" opens it.
    ASSERT_TRUE(driver_->tapText("检查更新"));
    ASSERT_TRUE(waitForCalls(902, 2));
    ASSERT_TRUE(driver_->tapAlertButton("确定"));
    EXPECT_EQ(ui::Application::shared().openedURLs(), std::vector<std::string>{address});

    // A server that names another scheme gets nothing opened.
    for (const char* given : {"tel:10086", "javascript:alert(1)", "http://"}) {
        SCOPED_TRACE(given);
        defaults_.set("updateAddress", given);
        std::make_shared<ui::AlertView>("版本升级", "", menu, "", std::vector<std::string>{"确定", "取消"})->show();
        ASSERT_TRUE(driver_->tapAlertButton("确定"));
    }
    EXPECT_EQ(ui::Application::shared().openedURLs().size(), 1u);
}

// The upgrade offer has no cancel button of its own ("确定" and "取消" are both others, neither
// drawn bold): Return chooses neither, and Escape takes it away as "取消" would, opening nothing,
// and leaves the menu.
TEST_F(SettingTest, ReturnChoosesNothingOnTheUpgradeOfferAndEscapeTakesItAway) {
    net::ContentServerSettings::setShortVersionString("1.0.0");
    auto menu = makeMenu();
    ASSERT_TRUE(waitFor([&] { return driver_->visibleAlert() != nullptr; }));
    EXPECT_FALSE(driver_->pressReturn());
    driver_->settle();
    EXPECT_NE(driver_->visibleAlert(), nullptr);
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
    EXPECT_TRUE(shell::goBack(*window_));   // the Escape key
    driver_->settle();
    EXPECT_EQ(driver_->visibleAlert(), nullptr);
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
    EXPECT_EQ(navigation_->topViewController(), menu.get());
}

TEST_F(SettingTest, TheLatestVersionIsSaidOnlyWhenAskedAndAReplyBeforeTheViewWaitsForIt) {
    auto menu = makeMenu();
    ASSERT_TRUE(waitForCalls(902, 1));
    EXPECT_EQ(driver_->visibleAlert(), nullptr);   // the automatic check never says so
    ASSERT_TRUE(driver_->tapText("检查更新"));
    ASSERT_TRUE(waitForCalls(902, 2));
    EXPECT_EQ(alertTitle(), "温馨提示");
    EXPECT_EQ(alertMessage(), "已是最新版本");
    dismissAlert();

    // A menu whose automatic answer (a newer version) came before its view: the view asks again
    // and shows the upgrade then.
    net::ContentServerSettings::setShortVersionString("1.0.0");
    auto early = std::dynamic_pointer_cast<SettingViewController>(
        shell::ScreenRouter::shared().makeScreen(shell::screen_names::kSetting));
    ASSERT_TRUE(waitForCalls(902, 3));
    EXPECT_TRUE(early->willApper());
    EXPECT_TRUE(early->dicData().members().contains("info"));
    EXPECT_EQ(driver_->visibleAlert(), nullptr);
    navigation_->pushViewController(early, false);
    ASSERT_TRUE(waitForCalls(902, 4));
    EXPECT_EQ(alertTitle(), "版本升级");
}

TEST_F(SettingTest, AFailedCheckShowsTheCommonNoticeAndNoAlert) {
    server_->setFault("902", {.drop = true});
    auto menu = makeMenu();
    ASSERT_TRUE(driver_->tapText("检查更新"));
    ASSERT_TRUE(waitFor([&] { return shows("对不起网络读写错误"); }));
    EXPECT_EQ(driver_->visibleAlert(), nullptr);
}

}  // namespace
}  // namespace screens::account
