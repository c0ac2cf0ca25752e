// The account screens in the application's own frame, end to end against the stand-in server: a
// new user registers from the settings menu, logs in, changes the password, logs out and in again
// with the new one; the silent login at the next activation follows the change. The menu's
// entries follow the login state.
#include <net/codec/Hashes.h>
#include <net/service/CommUtils.h>
#include <net/service/ContentServerSettings.h>
#include <screens/account/LoginViewController.h>
#include <screens/account/SettingViewController.h>

#include "AppFrameTestSupport.h"

namespace screens::account {
namespace {

class AccountFlowTest : public testsupport::AppFrameTest {};

TEST_F(AccountFlowTest, RegisterLogInChangeThePasswordLogOutAndLogInWithTheNewOne) {
    net::ContentServerSettings::setShortVersionString("1.0.0");
    SettingViewController& menu = launch();
    // The automatic check finds the stand-in's newer version.
    ASSERT_TRUE(waitFor([&] { return d().visibleAlert() != nullptr; }));
    EXPECT_EQ(alertText().substr(0, alertText().find('/')), "版本升级");
    ASSERT_TRUE(d().tapAlertButton("取消"));
    d().settle();

    // Register.
    registerFromTheMenu(menu, "zhaoliu", "first-1");
    EXPECT_EQ(menu.presentedViewController(), nullptr);
    EXPECT_FALSE(seen("修改密码"));

    // Log in: the account row and the entries switch.
    logIn(menu, "zhaoliu", "first-1");
    EXPECT_TRUE(seen("zhaoliu"));
    EXPECT_TRUE(seen("注销"));
    EXPECT_TRUE(seen("修改密码"));
    EXPECT_FALSE(seen("登录"));

    // Change the password.
    changePassword(menu, "first-1", "second-2");
    EXPECT_EQ(alertText(), "温馨提示/密码修改成功");
    ASSERT_TRUE(d().tapAlertButton("确定"));
    d().settle();

    // The next activation logs in silently with the new password.
    app_->resignActive();
    app_->becomeActive();
    ASSERT_TRUE(waitForCalls(990, 2));
    EXPECT_EQ(lastDataOf(990)["password"].string(), net::md5("second-2"));

    // Log out, then in with the new password; the old one is refused.
    ASSERT_TRUE(d().tapText("注销"));
    d().settle();
    EXPECT_TRUE(seen("登录"));
    EXPECT_FALSE(net::CommUtils::getUserInfo());
    ASSERT_TRUE(d().tapText("登录"));
    d().settle();
    LoginViewController* login = presented<LoginViewController>(menu);
    type(*login->pwd(), "first-1");
    login->loginBtnClick();
    ASSERT_TRUE(waitForCalls(990, 3));
    EXPECT_EQ(alertText(), "温馨提示/用户名或密码错误");
    ASSERT_TRUE(d().tapAlertButton("确定"));
    login->btnBack();
    d().settle();
    logIn(menu, "zhaoliu", "second-2");
    EXPECT_TRUE(seen("zhaoliu"));
    EXPECT_EQ((*net::CommUtils::getUserInfo())["user_name"].string(), "zhaoliu");
}

// The menu stays open over a logout: the password change goes with the login at once, and the
// row that takes its place opens what it says, not the form for nobody.
TEST_F(AccountFlowTest, TheMenuOffersThePasswordChangeOnlyWhileLoggedIn) {
    SettingViewController& menu = launch();
    ASSERT_TRUE(waitFor([&] { return d().visibleAlert() != nullptr; }));   // the stand-in's newer version
    ASSERT_TRUE(d().tapAlertButton("取消"));
    d().settle();
    logIn(menu, "zhangsan", "123456");
    const ui::View* entry = d().findByText("修改密码");
    ASSERT_NE(entry, nullptr);
    const ui::Rect where = entry->convertRectTo(entry->bounds(), nullptr);

    ASSERT_TRUE(d().tapText("注销"));
    d().settle();
    EXPECT_TRUE(seen("登录"));
    ASSERT_FALSE(d().tapText("修改密码")) << "the password form opens for nobody";
    const ui::View* below = d().findByText("检查更新");
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->convertRectTo(below->bounds(), nullptr), where) << "the entries below moved up";
    ASSERT_TRUE(d().tap(*below));
    ASSERT_TRUE(waitForCalls(902, 2));
    EXPECT_EQ(alertText().substr(0, alertText().find('/')), "版本升级");
    EXPECT_EQ(menu.presentedViewController(), nullptr);
}

}  // namespace
}  // namespace screens::account
