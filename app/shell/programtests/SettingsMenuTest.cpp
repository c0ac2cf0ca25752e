// The settings menu as a user meets it: the program launched with its real screens, the menu slid
// out from under the home screen by its header icon.
#include <gtest/gtest.h>

#include <net/service/CommUtils.h>
#include <net/service/ContentServerSettings.h>
#include <shell/AppDelegate.h>
#include <shell/BackNavigation.h>

#include "ProgramTest.h"
#include "ui/Application.h"

namespace shell::programtests {
namespace {

class SettingsMenuTest : public ProgramTest {
protected:
    SettingsMenuTest() : builtVersion_(net::ContentServerSettings::shortVersionString()) {
        // As new as the stand-in's latest: no upgrade offer over the menu.
        net::ContentServerSettings::setShortVersionString("1.2.0");
    }
    ~SettingsMenuTest() override {
        ui::Application::shared().setDelegate(nullptr);
        ui::Application::shared().resetForTesting();
        net::ContentServerSettings::setShortVersionString(builtVersion_);
    }

    std::shared_ptr<AppDelegate> launch() {
        auto delegate = std::make_shared<AppDelegate>(ScreenRouter::shared());
        delegate->window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        delegate->window->makeKeyAndVisible();
        ui::Application::shared().setDelegate(delegate);
        ui::Application::shared().launch();
        return delegate;
    }

    std::string builtVersion_;
};

// The menu switches its rows to the login state when it appears: uncovering it is its appearance,
// so a user logged in at start-up (the silent login) is offered "修改密码".
TEST_F(SettingsMenuTest, AUserLoggedInAtStartUpIsOfferedTheChangeOfPassword) {
    net::CommUtils::setLoginCredentials("zhangsan", "e10adc3949ba59abbe56e057f20f883e");
    auto delegate = launch();
    ASSERT_TRUE(waitFor([] { return net::CommUtils::getUserInfo().has_value(); }));
    ASSERT_TRUE(waitFor([] { return !net::HTTPRequest::isNetworkInUse(); }));
    ui::Driver driver(*delegate->window, &clock_);
    driver.settle();

    const ui::View* settings = buttonShowing(driver, kSettingsIconImage);
    ASSERT_TRUE(settings);
    ASSERT_TRUE(driver.tap(*settings));
    driver.settle();
    EXPECT_TRUE(driver.findByText("注销"));
    EXPECT_TRUE(driver.findByText("修改密码"));
}

}  // namespace
}  // namespace shell::programtests
