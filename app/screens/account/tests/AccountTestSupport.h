// The account screens' tests: the stand-in server, the screens registered with the router, a root
// screen to present the forms from as the settings menu does, and what the user sees of them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <foundation/UserDefaults.h>
#include <screens/account/AccountRegistration.h>
#include <shell/BaseViewController.h>
#include <shell/ImageResources.h>
#include <shell/ScreenRouter.h>
#include <shell/ShakeTextField.h>
#include <shell/testsupport/ScreenTest.h>
#include <ui/AlertPanel.h>
#include <ui/Application.h>
#include <ui/NavigationController.h>
#include <ui/TextField.h>

namespace screens::account::testsupport {

class AccountTest : public shell::testsupport::ScreenTest {
protected:
    AccountTest() : root_(std::make_shared<shell::BaseViewController>()) {
        shell::addImageResources();
        ui::Application::shared().resetForTesting();
        registerScreens(shell::ScreenRouter::shared());
        show(root_);
    }
    ~AccountTest() override {
        shell::ScreenRouter::shared().clear();
        ui::Application::shared().resetForTesting();
        ui::Device::setCurrent(ui::Device());
    }

    // The screen presented inside a new navigation controller, as the menu and the forms do.
    template <class Screen>
    Screen* present(const char* name, const foundation::Value& setup = {}) {
        EXPECT_TRUE(shell::ScreenRouter::shared().presentInNavigationController(*root_, name, setup));
        driver_->settle();
        return presented<Screen>(*root_);
    }
    // What `from` presents, when it is a navigation stack topped by a `Screen`.
    template <class Screen>
    static Screen* presented(ui::ViewController& from) {
        auto* stack = dynamic_cast<ui::NavigationController*>(from.presentedViewController());
        return stack ? dynamic_cast<Screen*>(stack->topViewController()) : nullptr;
    }
    bool rootPresentsNothing() { return root_->presentedViewController() == nullptr; }

    bool shows(const std::string& text) const { return driver_->findByText(text) != nullptr; }
    static bool isShaking(const ui::View& view) {
        for (const auto& key : view.layer().animationKeys())
            if (key == shell::kShakeAnimationKey) return true;
        return false;
    }
    // The message of the alert on screen, or "(none)".
    std::string alertMessage() const {
        const ui::AlertPanel* alert = driver_->visibleAlert();
        return alert ? alert->message() : "(none)";
    }
    std::string alertTitle() const {
        const ui::AlertPanel* alert = driver_->visibleAlert();
        return alert ? alert->title() : "(none)";
    }
    // Closes the alert on screen with "确定".
    void dismissAlert() {
        driver_->tapAlertButton("确定");
        driver_->settle();
    }
    // The form refused its input: the field shakes with the focus, and "提示" says why.
    void expectRejected(const ui::TextField& field, const char* message) {
        EXPECT_EQ(alertTitle(), "提示");
        EXPECT_EQ(alertMessage(), message);
        EXPECT_TRUE(isShaking(field));
        EXPECT_TRUE(field.isFirstResponder());
        dismissAlert();   // ends the shake too
    }
    // Types into the field as a person does: a tap gives it the focus.
    void fill(ui::TextField& field, const std::string& text) {
        field.setText("");
        ASSERT_TRUE(driver_->tap(field));
        ASSERT_TRUE(driver_->type(text));
    }

    std::shared_ptr<shell::BaseViewController> root_;
};

}  // namespace screens::account::testsupport
