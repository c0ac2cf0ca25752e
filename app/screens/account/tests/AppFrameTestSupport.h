// The account screens in the application's own frame: the application launched with its
// settings menu uncovered, a driver of its window, and the menu's register, login and password
// change.
#pragma once

#include <memory>
#include <string>

#include <screens/account/LoginViewController.h>
#include <screens/account/RegViewController.h>
#include <screens/account/SettingViewController.h>
#include <screens/account/UpdatePasswordViewController.h>
#include <shell/AppDelegate.h>
#include <shell/SlidingViewController.h>
#include <ui/Button.h>
#include <ui/Window.h>

#include "AccountTestSupport.h"

namespace screens::account::testsupport {

class AppFrameTest : public AccountTest {
protected:
    ~AppFrameTest() override {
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
    // Taps the button titled `title` on `form`. The last field's Return first puts the keyboard
    // away, which covers the buttons of the longer forms on a phone's screen.
    void tapFormButton(ui::ViewController& form, const std::string& title) {
        ASSERT_TRUE(d().pressReturn());
        d().settle();
        const ui::View* button = d().find([&](const ui::View& v) {
            const auto* candidate = dynamic_cast<const ui::Button*>(&v);
            return candidate && candidate->currentTitle() == title && v.isDescendantOfView(&form.view());
        });
        ASSERT_NE(button, nullptr) << title;
        ASSERT_TRUE(d().tap(*button)) << title;
    }
    // "title/message" of the alert on screen, or "(none)".
    std::string alertText() {
        const ui::AlertPanel* alert = d().visibleAlert();
        return alert ? alert->title() + "/" + alert->message() : "(none)";
    }
    // Registers a new user from the menu's account row, as a user does; the form closes with
    // "注册成功".
    void registerFromTheMenu(SettingViewController& menu, const std::string& name, const std::string& password) {
        ASSERT_TRUE(d().tapText("注册"));
        d().settle();
        RegViewController* reg = presented<RegViewController>(menu);
        ASSERT_NE(reg, nullptr);
        type(*reg->userName(), name);
        type(*reg->userPwd(), password);
        type(*reg->againPwd(), password);
        type(*reg->email(), name + "@example.com");
        const size_t before = callsOf(929).size();
        tapFormButton(*reg, "注册");
        ASSERT_TRUE(waitForCalls(929, before + 1));
        EXPECT_EQ(alertText(), "温馨提示/注册成功");
        ASSERT_TRUE(d().tapAlertButton("确定"));
        d().settle();
    }
    // Logs in from the menu's account row, as a user does; the form closes.
    void logIn(SettingViewController& menu, const std::string& name, const std::string& password) {
        ASSERT_TRUE(d().tapText("登录"));
        d().settle();
        LoginViewController* login = presented<LoginViewController>(menu);
        ASSERT_NE(login, nullptr);
        type(*login->userName(), name);
        type(*login->pwd(), password);
        const size_t before = callsOf(990).size();
        tapFormButton(*login, "登录");
        ASSERT_TRUE(waitForCalls(990, before + 1));
        d().settle();   // the form slides away
        ASSERT_EQ(menu.presentedViewController(), nullptr);
    }

    // Changes the password from the menu's "修改密码" entry; the reply's alert is left on screen.
    void changePassword(SettingViewController& menu, const std::string& from, const std::string& to) {
        ASSERT_TRUE(d().tapText("修改密码"));
        d().settle();
        UpdatePasswordViewController* change = presented<UpdatePasswordViewController>(menu);
        ASSERT_NE(change, nullptr);
        type(*change->oldpassword(), from);
        type(*change->newpassword(), to);
        type(*change->againnewpassword(), to);
        const size_t before = callsOf(923).size();
        tapFormButton(*change, "修改密码");
        ASSERT_TRUE(waitForCalls(923, before + 1));
    }

    std::shared_ptr<shell::AppDelegate> delegate_;
    ui::Application* app_ = nullptr;
    std::unique_ptr<ui::Driver> app_driver_;
};

}  // namespace screens::account::testsupport
