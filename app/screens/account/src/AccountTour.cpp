// The account family's steps on the headless tour: the upgrade offer at start-up, then through
// the settings menu a new user registers, logs in, changes the password and logs in with it,
// sends feedback, looks up a password hint, reads the about page and checks the version. On a
// home whose disk cannot keep a login or logout the notices that say so are read and closed.
#include "screens/account/AccountRegistration.h"

#include <foundation/Files.h>
#include <net/service/ContentServerSettings.h>
#include <shell/BackNavigation.h>
#include <shell/PanNavigationController.h>
#include <shell/SlidingViewController.h>
#include <shell/Tour.h>
#include <ui/AlertPanel.h>
#include <ui/Application.h>
#include <ui/Button.h>
#include <ui/NavigationController.h>
#include <ui/TextField.h>
#include <ui/Window.h>

#include "screens/account/AboutUsViewController.h"
#include "screens/account/FeedBackViewController.h"
#include "screens/account/FindPasswordViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/RegViewController.h"
#include "screens/account/SettingViewController.h"
#include "screens/account/UpdatePasswordViewController.h"

#include "FormPieces.h"

namespace screens::account {
namespace {

// The user the tour registers: a name of its own, so a server that lives on between runs takes it.
struct TourUser {
    std::string name = "tour" + foundation::Files::randomUuid().substr(0, 6);
    std::string password = "tour-first";
    std::string newPassword = "tour-second";
};

TourUser& tourUser() {
    static TourUser user;
    return user;
}

// The controller presented last, wherever from.
ui::ViewController* topmostPresented(shell::TourGuide& guide) {
    const auto presented = guide.driver().window().presentedControllers();
    return presented.empty() ? nullptr : presented.back();
}

// The sliding container at the root of the window's stack.
shell::SlidingViewController& container(shell::TourGuide& guide) {
    return dynamic_cast<shell::SlidingViewController&>(*guide.root().viewControllers().front());
}

SettingViewController& menuOf(shell::TourGuide& guide) {
    return dynamic_cast<SettingViewController&>(*container(guide).underLeftViewController());
}

// Home, with the settings menu slid out by the home screen's settings icon and nothing over it.
SettingViewController& openMenu(shell::TourGuide& guide) {
    guide.returnHome();
    guide.tapIcon(shell::kSettingsIconImage);
    guide.driver().settle();
    guide.expect(!container(guide).topViewHasFocus(), "the settings icon slid out no menu");
    return menuOf(guide);
}

// The form on top of what the menu presents, once it is there.
template <class Form>
Form* form(shell::TourGuide& guide) {
    Form* found = nullptr;
    guide.waitFor([&] {
        auto* stack = dynamic_cast<ui::NavigationController*>(topmostPresented(guide));
        found = stack ? dynamic_cast<Form*>(stack->topViewController()) : nullptr;
        return found != nullptr;
    });
    guide.expect(found != nullptr, "the form is not shown");
    return found;
}

void type(shell::TourGuide& guide, ui::TextField* field, const std::string& text) {
    if (!field) return;
    field->setText("");
    if (guide.tapWhenReachable(*field, "the field")) guide.expect(guide.driver().type(text), "cannot type into the field");
}

// Taps the button with this title (the title bars may say the same).
void tapButton(shell::TourGuide& guide, const std::string& title) {
    const ui::View* button = guide.driver().find([&](const ui::View& v) {
        const auto* b = dynamic_cast<const ui::Button*>(&v);
        return b && b->currentTitle() == title;
    });
    if (guide.expect(button != nullptr, "no button \"" + title + "\" to tap"))
        guide.tapWhenReachable(*button, "the button \"" + title + "\"");
}

// Taps the button of the alert on screen once it takes the touch (the alert fades in).
void tapAlertButton(shell::TourGuide& guide, const std::string& title) {
    ui::AlertPanel* alert = guide.driver().visibleAlert();
    const ui::Button* button = alert ? alert->buttonWithTitle(title) : nullptr;
    if (guide.expect(button != nullptr, "no alert button \"" + title + "\""))
        guide.tapWhenReachable(*button, "the alert button \"" + title + "\"");
}

// Waits for an alert with this message, optionally snapshots it (once the requests under way,
// the pictures of the screen behind among them, have ended), then closes it.
void answerAlert(shell::TourGuide& guide, const std::string& message, const std::string& button,
                 const std::string& snapshot = {}) {
    guide.expectText(message);
    if (!snapshot.empty()) {
        guide.expectQuietNetwork();
        guide.snapshot(snapshot);
    }
    tapAlertButton(guide, button);
    guide.driver().settle();
}

// A change the disk could not keep (a home on a full disk) holds for the run, and the program
// says so as it makes it: a user reads the notice and taps "确定". Nothing when the disk kept it.
void takeNotKeptNotice(shell::TourGuide& guide, const std::string& message) {
    const ui::AlertPanel* alert = guide.driver().visibleAlert();
    if (!alert || alert->message() != message) return;
    tapAlertButton(guide, "确定");
    guide.driver().settle();
}

bool shows(shell::TourGuide& guide, const std::string& text) { return guide.driver().findByText(text) != nullptr; }

void logIn(shell::TourGuide& guide, const std::string& password) {
    guide.tapText("登录");
    auto* login = form<LoginViewController>(guide);
    if (!login) return;
    type(guide, login->userName(), tourUser().name);
    type(guide, login->pwd(), password);
    login->pwd()->resignFirstResponder();
    tapButton(guide, "登录");
    // The form closes onto the menu and, when the disk cannot keep the login, says so as it does.
    guide.waitFor([&] { return guide.driver().visibleAlert() != nullptr || shows(guide, "注销"); });
    takeNotKeptNotice(guide, kLoginNotKeptMessage);
    guide.expectText("注销");
}

void logOut(shell::TourGuide& guide) {
    guide.tapText("注销");
    takeNotKeptNotice(guide, kLogoutNotKeptMessage);
    guide.expectText("登录");
}

}  // namespace

void addTourSteps(shell::Tour& tour) {
    // The stand-in knows a newer version than the program's: it is offered as the menu is made.
    tour.addStep("upgrade-offer", 50, [](shell::TourGuide& guide) {
        answerAlert(guide, "版本升级", "取消", "upgrade-offer-alert");
        guide.expect(ui::Application::shared().openedURLs().empty(), "取消 opened something");
    });

    tour.addStep("settings-menu", 800, [](shell::TourGuide& guide) {
        openMenu(guide);
        guide.expectText("检查更新");
        guide.expectText("登录");
        guide.expectNoText("修改密码");
    });

    tour.addStep("register", 810, [](shell::TourGuide& guide) {
        openMenu(guide);
        guide.tapText("注册");
        auto* reg = form<RegViewController>(guide);
        if (!reg) return;
        type(guide, reg->userName(), tourUser().name);
        type(guide, reg->userPwd(), tourUser().password);
        type(guide, reg->againPwd(), tourUser().password);
        type(guide, reg->email(), tourUser().name + "@example.com");
        type(guide, reg->phoneNumber(), "13700001111");
        reg->phoneNumber()->resignFirstResponder();
        guide.snapshot("register-form");
        tapButton(guide, "注册");
        answerAlert(guide, "注册成功", "确定");
    });

    tour.addStep("login", 820, [](shell::TourGuide& guide) {
        openMenu(guide);
        guide.tapText("登录");
        auto* login = form<LoginViewController>(guide);
        if (!login) return;
        type(guide, login->userName(), tourUser().name);
        login->pwd()->setText("");
        tapButton(guide, "登录");   // no password: the field shakes, nothing is sent
        guide.snapshot("login-form");
        guide.tapIcon(shell::kBackArrowImage);
        guide.driver().settle();
        logIn(guide, tourUser().password);
        guide.expectText(tourUser().name);
        guide.expectText("修改密码");
    });

    tour.addStep("change-password", 830, [](shell::TourGuide& guide) {
        openMenu(guide);
        guide.tapText("修改密码");
        auto* change = form<UpdatePasswordViewController>(guide);
        if (!change) return;
        type(guide, change->oldpassword(), tourUser().password);
        type(guide, change->newpassword(), tourUser().newPassword);
        type(guide, change->againnewpassword(), tourUser().newPassword);
        change->againnewpassword()->resignFirstResponder();
        guide.snapshot("change-password-form");
        tapButton(guide, "修改密码");
        guide.expect(guide.waitFor([&] {
                         return shows(guide, passwordChangedMessage(true)) || shows(guide, passwordChangedMessage(false));
                     }),
                     "the change is not answered");
        tapAlertButton(guide, "确定");
        guide.driver().settle();
        logOut(guide);
        logIn(guide, tourUser().newPassword);
    });

    tour.addStep("feedback", 840, [](shell::TourGuide& guide) {
        openMenu(guide);
        guide.tapText("意见反馈");
        auto* feedback = form<FeedBackViewController>(guide);
        if (!feedback) return;
        if (guide.tapWhenReachable(*feedback->inputTextView(), "the feedback's text"))
            guide.expect(guide.driver().type("知识地图很好用，希望能离线查看。"), "cannot type the feedback");
        type(guide, feedback->connectTextField(), "qq 10001");
        feedback->connectTextField()->resignFirstResponder();
        guide.snapshot("feedback-form");
        tapButton(guide, "反馈");
        answerAlert(guide, "反馈成功", "确定");
    });

    tour.addStep("find-password", 850, [](shell::TourGuide& guide) {
        openMenu(guide);
        logOut(guide);   // the login form is reached logged out
        guide.expectNoText("修改密码");   // nor is the password change offered any more
        guide.snapshot("find-password-logged-out");
        guide.tapText("登录");
        form<LoginViewController>(guide);
        guide.tapText("找回密码");
        auto* find = form<FindPasswordViewController>(guide);
        if (!find) return;
        type(guide, find->userName(), "zhangsan");   // the choice rises over the keyboard
        guide.tapTag(FindPasswordViewController::kSendTag);
        guide.expectText("zh******@example.com");
        guide.snapshot("find-password-choice");
        tapAlertButton(guide, "zh******@example.com");
        const auto& opened = ui::Application::shared().openedURLs();
        guide.expect(!opened.empty() && opened.back() == "mailto:zh******@example.com", "the mail address was not opened");
    });

    tour.addStep("about", 860, [](shell::TourGuide& guide) {
        openMenu(guide);
        guide.tapText("关于我们");
        auto* about = form<AboutUsViewController>(guide);
        if (!about) return;
        guide.expect(guide.waitFor([about] { return about->web()->url() && !about->web()->isLoading(); }),
                     "the about page is shown");
        guide.expectQuietNetwork();   // its pictures
        guide.expect(guide.waitFor([about] { return !about->web()->isLoadingImages() && !about->web()->isDrawing(); }),
                     "the about page is drawn with its pictures");
    });

    tour.addStep("version-check", 870, [](shell::TourGuide& guide) {
        openMenu(guide);
        guide.tapText("检查更新");
        answerAlert(guide, "版本升级", "取消", "version-check-newer");
        // The same menu in a build as new as the server's.
        const std::string built = net::ContentServerSettings::shortVersionString();
        net::ContentServerSettings::setShortVersionString("1.2.0");
        guide.tapText("检查更新");
        answerAlert(guide, "已是最新版本", "确定", "version-check-latest");
        net::ContentServerSettings::setShortVersionString(built);
    });
}

}  // namespace screens::account
