// Every alert and sheet of the program, met as a user meets it, closed with the Escape key: it
// goes choosing nothing it offers, and the screen under it stays.
#include <gtest/gtest.h>

#include <net/codec/Hashes.h>
#include <net/service/AccountServices.h>
#include <net/service/CommUtils.h>
#include <net/service/ContentServerSettings.h>
#include <screens/account/FindPasswordViewController.h>
#include <shell/BackNavigation.h>
#include <shell/widgets/CommentViewController.h>

#include "ProgramTest.h"
#include "ui/AlertPanel.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace shell::programtests {
namespace {

class AlertEscapeTest : public ProgramTest {
protected:
    // The version the build reports is kept here so the destructor can put it back after cases
    // that set 1.0.0 or 1.2.0; each login request the comment panel makes over the home view adds
    // one to loginRequests_.
    AlertEscapeTest() : builtVersion_(net::ContentServerSettings::shortVersionString()) {
        logins_ = CommentViewController::observeLoginRequests(home_->view(), [this] { ++loginRequests_; });
    }
    // Clears the session, the device and the application's state, so that a login or system
    // version set by one case does not reach the next test.
    ~AlertEscapeTest() override {
        net::ContentServerSettings::setShortVersionString(builtVersion_);
        net::CommUtils::setuserInfo(std::nullopt);
        net::CommUtils::setUsertoken(std::nullopt);
        ui::Device::setCurrent(ui::Device());
        ui::Application::shared().resetForTesting();
    }

    // The login screen's call, its reply taken into the session as the login screen takes it.
    void logIn() {
        // Takes the reply as the login screen does: only a status of 0 stores the token and the
        // user info; any other status stores nothing.
        struct Caller : net::ServiceDelegate {
            void loginFinish(const foundation::Value& reply) {
                if (reply["status"].intValue() != 0) return;
                net::CommUtils::setUsertoken(reply["token"].string());
                net::CommUtils::setuserInfo(reply);
            }
        };
        auto caller = std::make_shared<Caller>();
        net::LoginNetWorkService::sharedLoginNetWorkService().requestLogin(
            &Caller::loginFinish, caller,
            foundation::Value::dictionary({{"userName", "zhangsan"}, {"password", net::md5("123456")},
                                           {"sys_type", "16"}, {"version", "1.0.0"}, {"login_flag", "1"}}));
        // The wait ends only once user info is stored, so a refused login fails here rather than
        // later in the case.
        ASSERT_TRUE(waitFor([] { return net::CommUtils::getUserInfo().has_value(); }));
    }
    // The comment panel over the home screen, as a reader's comment icon opens it.
    void openComments(int dataId) {
        // The panel is held in panels_ until the loop clears it after the case.
        panels_.push_back(CommentViewController::openOver(home_->view(), dataId));
        // Each opening adds one expected call of 953, so listCalls_ keeps counting across cases;
        // after two openings the wait is for the second call.
        ASSERT_TRUE(waitForCalls(953, ++listCalls_));
        driver_->settle();
    }
    // Starts from a default device and sets only the system version; the alert and sheet cases
    // differ by this alone, 8.1 against 7.0.
    void setSystemVersion(const char* version) {
        ui::Device device;
        device.systemVersion = version;
        ui::Device::setCurrent(device);
    }
    // Opens the recovery form on its own navigation stack, types the user name and taps "找回密码",
    // which raises the choice over the form.
    void askForThePassword() {
        auto stack = std::dynamic_pointer_cast<ui::NavigationController>(
            openAsTheProgramDoes(screen_names::kFindPassword, foundation::Value::dictionary({})));
        ASSERT_TRUE(stack);
        auto* form = dynamic_cast<screens::account::FindPasswordViewController*>(stack->topViewController());
        ASSERT_TRUE(form);
        ASSERT_TRUE(driver_->tap(*form->userName()));
        driver_->type("zhangsan");
        ASSERT_TRUE(driver_->tapText("找回密码"));
    }

    std::string builtVersion_;
    foundation::ObserverToken logins_;
    int loginRequests_ = 0;
    size_t listCalls_ = 0;
    std::vector<std::shared_ptr<CommentViewController>> panels_;
};

TEST_F(AlertEscapeTest, EscapeClosesEveryAlertAndSheetChoosingNothing) {
    struct Case {
        const char* what;
        std::function<void()> raise;
    };
    // Each case only raises its alert or sheet; the loop below closes it and checks what stayed.
    const Case cases[] = {
        // "确定" is this alert's cancel button, and it opens the login.
        {"the comment panel's login request", [&] { openComments(201); }},
        {"the answer to a praise",
         [&] {
             logIn();
             openComments(301);
             // The praise button is the row button with the base tag and an empty title, which
             // tells it apart from other row buttons.
             const ui::View* praise = driver_->find([](const ui::View& v) {
                 auto* button = dynamic_cast<ui::Button*>(const_cast<ui::View*>(&v));
                 return button && button->tag() == CommentViewController::kRowButtonTagBase &&
                        button->titleLabel().text().empty();
             });
             ASSERT_TRUE(praise);
             driver_->tap(*praise);
         }},
        {"the upgrade offer",
         [&] {
             // With 1.0.0 the settings screen offers an upgrade as it opens; with 1.2.0 the alert
             // comes only after "检查更新" is tapped.
             net::ContentServerSettings::setShortVersionString("1.0.0");
             openAsTheProgramDoes(screen_names::kSetting, foundation::Value::dictionary({}));
         }},
        {"the latest version, asked",
         [&] {
             net::ContentServerSettings::setShortVersionString("1.2.0");
             openAsTheProgramDoes(screen_names::kSetting, foundation::Value::dictionary({}));
             ASSERT_TRUE(driver_->tapText("检查更新"));
         }},
        {"the password recovery's choice, as an alert",
         [&] {
             setSystemVersion("8.1");
             askForThePassword();
         }},
        {"the password recovery's choice, as a sheet",
         [&] {
             setSystemVersion("7.0");
             askForThePassword();
         }},
        {"a feedback sent empty",
         [&] {
             openAsTheProgramDoes(screen_names::kFeedBack, foundation::Value::dictionary({}));
             ASSERT_TRUE(driver_->tapText("反馈"));
         }},
        {"a video that cannot open",
         [&] {
             openAsTheProgramDoes(screen_names::kVideo, foundation::Value::dictionary({{"dataId", 205}, {"title", "第5讲"},
                                                                       {"resourseUrl", base() + "/res/video/5/index.xml"}}));
         }},
        {"a knowledge map whose document is not JSON",
         [&] {
             openAsTheProgramDoes(screen_names::kKnowledgeMap,
                  foundation::Value::dictionary({{"dataId", 506}, {"resourseUrl", base() + "/res/km/6/index.xml"},
                                                 {"customerTitle", "学习方法"}}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.raise();
        ASSERT_TRUE(framesUntil([&] { return driver_->visibleAlert() != nullptr; }));
        driver_->settle();
        // The top screen and what it presents, often a form's stack, are taken before Escape so
        // the checks below can show that closing the alert removed nothing under it.
        const ui::ViewController* under = navigation_->topViewController();
        const ui::ViewController* presentedUnder = under->presentedViewController();   // a form's stack
        const std::string title = driver_->visibleAlert()->title();
        const int loginsBefore = loginRequests_;
        // A choice taken would raise one of these counts: a login request or an opened URL.
        const size_t openedBefore = ui::Application::shared().openedURLs().size();

        // goBack stands for the Escape key and must report that it handled the key.
        EXPECT_TRUE(goBack(*window_));   // the Escape key
        ASSERT_TRUE(framesUntil([&] { return driver_->visibleAlert() == nullptr; })) << title;
        // Lets anything a choice would have sent arrive before the counts are compared.
        settle();   // what a choice would have sent
        driver_->settle();
        EXPECT_EQ(loginRequests_, loginsBefore);
        EXPECT_EQ(ui::Application::shared().openedURLs().size(), openedBefore);
        EXPECT_EQ(navigation_->topViewController(), under);
        EXPECT_EQ(navigation_->topViewController()->presentedViewController(), presentedUnder);

        // Each case returns home and drops its panels, so the next case starts from the home
        // screen.
        goHomeByTheBackArrows();
        panels_.clear();
    }
}

}  // namespace
}  // namespace shell::programtests
