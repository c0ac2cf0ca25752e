// The settings menu as a user meets it: the program launched with its real screens, the menu slid
// out from under the home screen by its header icon.
#include <gtest/gtest.h>

#include <net/service/CommUtils.h>
#include <shell/BackNavigation.h>

#include "ProgramTest.h"

namespace shell::programtests {
namespace {

class SettingsMenuTest : public LaunchedProgramTest {};

// The menu switches its rows to the login state when it appears: uncovering it is its appearance,
// so a user logged in at start-up (the silent login) is offered "修改密码".
TEST_F(SettingsMenuTest, AUserLoggedInAtStartUpIsOfferedTheChangeOfPassword) {
    net::CommUtils::setLoginCredentials("zhangsan", "e10adc3949ba59abbe56e057f20f883e");
    launch();
    ASSERT_TRUE(waitFor([] { return net::CommUtils::getUserInfo().has_value(); }));
    ASSERT_TRUE(waitFor([] { return !net::HTTPRequest::isNetworkInUse(); }));
    driver_->settle();

    const ui::View* settings = buttonShowing(*driver_, kSettingsIconImage);
    ASSERT_TRUE(settings);
    ASSERT_TRUE(driver_->tap(*settings));
    driver_->settle();
    EXPECT_TRUE(driver_->findByText("注销"));
    EXPECT_TRUE(driver_->findByText("修改密码"));
}

}  // namespace
}  // namespace shell::programtests
