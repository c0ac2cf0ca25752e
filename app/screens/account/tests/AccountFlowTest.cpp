// The account screens in the application's own frame, end to end against the stand-in server: a
// new user registers from the settings menu, logs in, changes the password, logs out and in again
// with the new one; the silent login at the next activation follows the change.
#include <net/codec/Hashes.h>
#include <net/service/CommUtils.h>
#include <net/service/ContentServerSettings.h>
#include <screens/account/LoginViewController.h>
#include <screens/account/RegViewController.h>
#include <screens/account/SettingViewController.h>
#include <screens/account/UpdatePasswordViewController.h>
#include <shell/AppDelegate.h>
#include <shell/SlidingViewController.h>
#include <ui/Window.h>

#include "AccountTestSupport.h"

namespace screens::account {
namespace {

class AccountFlowTest : public testsupport::AccountTest {
protected:
    ~AccountFlowTest() override {
        app_ = nullptr;
        ui::Application::shared().resetForTesting();
    }
    // Launches the application and opens its settings menu.
    SettingViewController& launch() {
        delegate_ = std::make_shared<shell::AppDelegate>(shell::ScreenRouter::shared());
        delegate_->window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        delegate_->window->makeKeyAndVisible();
        app_ = &ui::Application::shared();
        app_->setDelegate(delegate_);
        app_->launch();
        app_driver_ = std::make_unique<ui::Driver>(*delegate_->window, &clock_);
        auto* sliding = dynamic_cast<shell::SlidingViewController*>(delegate_->eslider()->topViewController());
        sliding->setAnchorRightRevealAmount(264);   // what the home screen leaves of itself
        sliding->anchorTopViewTo(shell::SlideSide::Right);
        app_driver_->settle();
        return dynamic_cast<SettingViewController&>(*delegate_->leftViewController());
    }
    ui::Driver& d() { return *app_driver_; }
    void type(ui::TextField& field, const std::string& text) {
        field.setText("");
        ASSERT_TRUE(d().tap(field));
        ASSERT_TRUE(d().type(text));
    }
    bool seen(const std::string& text) { return d().findByText(text) != nullptr; }
    std::string alertText() {
        const ui::AlertPanel* alert = d().visibleAlert();
        return alert ? alert->title() + "/" + alert->message() : "(none)";
    }
    void logIn(SettingViewController& menu, const std::string& password) {
        ASSERT_TRUE(d().tapText("登录"));
        d().settle();
        LoginViewController* login = presented<LoginViewController>(menu);
        ASSERT_NE(login, nullptr);
        type(*login->userName(), "zhaoliu");
        type(*login->pwd(), password);
        const size_t before = callsOf(990).size();
        ASSERT_TRUE(d().tap(*d().find([](const ui::View& v) {
            const auto* button = dynamic_cast<const ui::Button*>(&v);
            return button && button->currentTitle() == "登录" && button->frame().width == 143;
        })));
        ASSERT_TRUE(waitForCalls(990, before + 1));
        d().settle();   // the form slides away
        ASSERT_EQ(menu.presentedViewController(), nullptr);
    }

    std::shared_ptr<shell::AppDelegate> delegate_;
    ui::Application* app_ = nullptr;
    std::unique_ptr<ui::Driver> app_driver_;
};

TEST_F(AccountFlowTest, RegisterLogInChangeThePasswordLogOutAndLogInWithTheNewOne) {
    net::ContentServerSettings::setShortVersionString("1.0.0");
    SettingViewController& menu = launch();
    // The automatic check finds the stand-in's newer version.
    ASSERT_TRUE(waitFor([&] { return d().visibleAlert() != nullptr; }));
    EXPECT_EQ(alertText().substr(0, alertText().find('/')), "版本升级");
    ASSERT_TRUE(d().tapAlertButton("取消"));
    d().settle();

    // Register.
    ASSERT_TRUE(d().tapText("注册"));
    d().settle();
    RegViewController* reg = presented<RegViewController>(menu);
    ASSERT_NE(reg, nullptr);
    type(*reg->userName(), "zhaoliu");
    type(*reg->userPwd(), "first-1");
    type(*reg->againPwd(), "first-1");
    type(*reg->email(), "zhaoliu@example.com");
    reg->loginBtnClick();
    ASSERT_TRUE(waitForCalls(929, 1));
    EXPECT_EQ(alertText(), "温馨提示/注册成功");
    ASSERT_TRUE(d().tapAlertButton("确定"));
    d().settle();
    EXPECT_EQ(menu.presentedViewController(), nullptr);
    EXPECT_FALSE(seen("修改密码"));

    // Log in: the account row and the entries switch.
    logIn(menu, "first-1");
    EXPECT_TRUE(seen("zhaoliu"));
    EXPECT_TRUE(seen("注销"));
    EXPECT_TRUE(seen("修改密码"));
    EXPECT_FALSE(seen("登录"));

    // Change the password.
    ASSERT_TRUE(d().tapText("修改密码"));
    d().settle();
    UpdatePasswordViewController* change = presented<UpdatePasswordViewController>(menu);
    ASSERT_NE(change, nullptr);
    type(*change->oldpassword(), "first-1");
    type(*change->newpassword(), "second-2");
    type(*change->againnewpassword(), "second-2");
    change->loginBtnClick();
    ASSERT_TRUE(waitForCalls(923, 1));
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
    logIn(menu, "second-2");
    EXPECT_TRUE(seen("zhaoliu"));
    EXPECT_EQ((*net::CommUtils::getUserInfo())["user_name"].string(), "zhaoliu");
}

}  // namespace
}  // namespace screens::account
