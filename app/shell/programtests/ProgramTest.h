// Shared by the tests of the whole program: every screen this build registers, as the program
// registers them, against the stand-in content and resource server, over a plain home screen.
#pragma once

#include <net/request/HTTPRequest.h>
#include <net/service/ContentServerSettings.h>
#include <screens/account/LoginViewController.h>
#include <shell/AppDelegate.h>
#include <shell/AppSettings.h>
#include <shell/BackNavigation.h>
#include <shell/BaseViewController.h>
#include <shell/ImageResources.h>
#include <shell/ScreenRouter.h>
#include <shell/testsupport/ScreenTest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/Application.h"
#include "ui/NavigationController.h"

namespace shell {
// Written by CMake from the screen families of this build (ProgramParts.cpp).
void registerBuiltScreens(ScreenRouter& router);
}  // namespace shell

namespace shell::programtests {

inline constexpr const char* kFailureNotice = "对不起网络读写错误";

// Every screen of the program with a set-up its opener would give: what it asks for as it opens
// (numbered calls, resource files, or both).
enum Needs { kNothing = 0, kCalls = 1, kFiles = 2 };

struct ScreenCase {
    const char* name;
    std::function<foundation::Value(const std::string& base)> setup;
    int needs;
};

inline std::vector<ScreenCase> everyScreen() {
    using foundation::Value;
    const auto none = [](const std::string&) { return Value::dictionary({}); };
    return {
        {screen_names::kIndex, none, kCalls},
        {screen_names::kList, [](const std::string&) {
             return Value::dictionary({{"isNews", false}, {"dataId", 2}, {"customerTitle", "名师讲堂"}});
         }, kCalls},
        {screen_names::kNewsDetail, [](const std::string& base) {
             return Value::dictionary({{"title", "《唐诗三百首选读》"}, {"dataId", 301}, {"typeId", 6},
                                       {"praisecount", 1}, {"resourseUrl", base + "/res/book/1/index.xml"}});
         }, kFiles},
        {screen_names::kDocument, [](const std::string& base) {
             return Value::dictionary({{"documentPath", base + "/res/book/1/b_content.xhtml"}});
         }, kFiles},
        {screen_names::kVideo, [](const std::string& base) {
             return Value::dictionary({{"dataId", 201}, {"title", "第1讲"}, {"praisecount", 4},
                                       {"resourseUrl", base + "/res/video/1/index.xml"}});
         }, kFiles},
        {screen_names::kKnowledgeMap, [](const std::string& base) {
             return Value::dictionary({{"dataId", 507}, {"resourseUrl", base + "/res/km/7/index.xml"},
                                       {"praisecount", 4}, {"customerTitle", "学习方法"}});
         }, kFiles},
        {screen_names::kInterrelated, [](const std::string&) {
             return Value::dictionary({{"title", "第3讲"}, {"dataId", 203}});
         }, kCalls},
        {screen_names::kXiangGuanPeople, [](const std::string&) {
             return Value::dictionary({{"typeId", 3}, {"dataId", 201}});
         }, kCalls},
        {screen_names::kSearch, none, kCalls},
        {screen_names::kTridimensionalMap, [](const std::string&) {
             return Value::dictionary({{"typeId", 0}, {"customerTitle", "足迹地图"}});
         }, kCalls},
        {screen_names::kTridimensionalMap, [](const std::string&) {
             return Value::dictionary({{"typeId", 1}, {"customerTitle", "Qadon地标简历"}});
         }, kCalls},
        {screen_names::kSetting, none, kCalls},   // the version check it sends as it is made
        {screen_names::kAboutUs, [](const std::string& base) {
             return Value::dictionary({{"title", "关于我们"}, {"httpUrl", base + "/phone/index.html"}});
         }, kFiles},
        {screen_names::kLogin, none, kNothing},
        {screen_names::kReg, none, kNothing},
        {screen_names::kFindPassword, none, kNothing},
        {screen_names::kFeedBack, none, kNothing},
        {screen_names::kUpdatePassword, none, kNothing},
    };
}

// The account forms and the about page come up in a stack of their own; the others are pushed.
inline bool presentedAsForm(const std::string& name) {
    static const std::set<std::string> forms{screen_names::kLogin,         screen_names::kReg,
                                             screen_names::kFindPassword,  screen_names::kFeedBack,
                                             screen_names::kUpdatePassword, screen_names::kAboutUs};
    return forms.contains(name);
}

// The program's roots, the home screen and the menu beside it: where it starts, with no way back.
inline bool isRoot(const std::string& name) { return name == screen_names::kIndex || name == screen_names::kSetting; }

class ProgramTest : public testsupport::ScreenTest {
protected:
    ProgramTest() {
        addImageResources();
        pointResourcesAtTheServer();
        registerBuiltScreens(ScreenRouter::shared());
        home_ = std::make_shared<BaseViewController>();
        show(home_);
    }
    ~ProgramTest() override { ScreenRouter::shared().clear(); }

    // The resource server is the stand-in too: its address without the trailing "/".
    void pointResourcesAtTheServer() {
        AppSettings settings = AppSettings::current();
        settings.resourceServerUrl = base();
        AppSettings::setCurrent(settings);
    }
    std::string base() const {
        std::string url = server_->baseUrl();
        url.pop_back();
        return url;
    }

    // Makes the screen through the router and pushes it, as an opener would, without animation.
    template <class Screen = ui::ViewController>
    std::shared_ptr<Screen> push(const char* name, foundation::Value setup) {
        auto screen = ScreenRouter::shared().makeScreen(name, setup);
        if (!screen) return nullptr;
        navigation_->pushViewController(screen, false);
        driver_->settle();
        return std::dynamic_pointer_cast<Screen>(screen);
    }

    // Makes the screen through the router and shows it where the program does: a form presented
    // over home in a stack of its own, a root in a window of its own (as at launch), any other
    // pushed. Answers the screen, or for a form the stack it came in.
    std::shared_ptr<ui::ViewController> openAsTheProgramDoes(const char* name, foundation::Value setup) {
        if (presentedAsForm(name)) {
            EXPECT_TRUE(ScreenRouter::shared().presentInNavigationController(*home_, name, setup));
            driver_->settle();
            return home_->presentedViewController() ? home_->presentedViewController()->shared_from_this() : nullptr;
        }
        if (isRoot(name)) {
            auto opened = ScreenRouter::shared().makeScreen(name, setup);
            if (opened) show(opened);
            return opened;
        }
        return push(name, std::move(setup));
    }

    bool shows(const std::string& text) const { return driver_->findByText(text) != nullptr; }
    // Every request started so far has ended and its report has reached the main loop: what the
    // screen loads is in, and no reply starts its timers while the clock moves. A reply drained at
    // the end of a wait may start another call: looked at again then.
    bool quietNetwork() {
        const auto noRequest = [] { return net::HTTPRequest::sharedQueue().operationCount() == 0; };
        for (int look = 0; look < 3; ++look)
            if (waitFor(noRequest)) return true;
        return false;
    }
    // The presented form on top of `presenter`, once it has come up.
    template <class Form>
    Form* presentedForm(ui::ViewController& presenter) {
        Form* form = nullptr;
        framesUntil([&] {
            auto* stack = dynamic_cast<ui::NavigationController*>(presenter.presentedViewController());
            form = stack ? dynamic_cast<Form*>(stack->topViewController()) : nullptr;
            return form != nullptr;
        });
        driver_->settle();
        return form;
    }

    // Logs in on the login form as a user does: the name typed into its first field (tapped, for
    // a form come back to has none focused), the password into the next, then its "登录", whose
    // call is answered.
    void logIn(screens::account::LoginViewController& form) {
        form.userName()->setText("");
        ASSERT_TRUE(driver_->tap(*form.userName()));
        ASSERT_TRUE(driver_->type("zhangsan"));
        ASSERT_TRUE(driver_->moveFocus(ui::FocusMove::Next));
        driver_->type("123456");
        const size_t logins = callsOf(990).size();
        ASSERT_TRUE(driver_->tapText("登录"));
        ASSERT_TRUE(waitForCalls(990, logins + 1));
    }

    // One step back as a user takes it: a tap on a panel's close icon, else on the back arrow.
    void tapBack() {
        const std::optional<ui::Point> back = backTapPoint(*driver_);
        ASSERT_TRUE(back) << "no back arrow";
        driver_->tap(*back);
        driver_->settle();
    }
    // Home through the close icons and back arrows, as a user goes, so the next case starts there.
    // A root has no back arrow: the next case starts from home in a window of its own, as at launch.
    void goHomeByTheBackArrows() {
        if (navigation_->viewControllers().front() != home_) return show(home_);
        for (int taps = 0; taps < 8 && backTapPoint(*driver_); ++taps) tapBack();
        ASSERT_EQ(navigation_->viewControllers().size(), 1u) << "the back arrows do not lead home";
        ASSERT_EQ(home_->presentedViewController(), nullptr) << "the back arrows leave a screen presented";
    }

    std::shared_ptr<BaseViewController> home_;
};

// The program as `miravel` launches it, in a key window of its own that the driver then drives:
// the sliding frame in the root navigation stack, the settings menu under the home screen. As new
// as the stand-in's latest version, so no upgrade offer comes over the menu.
class LaunchedProgramTest : public ProgramTest {
protected:
    LaunchedProgramTest() : builtVersion_(net::ContentServerSettings::shortVersionString()) {
        net::ContentServerSettings::setShortVersionString("1.2.0");
    }
    ~LaunchedProgramTest() override {
        // The program's screens go with its window, as they did before the test held them.
        driver_.reset();
        navigation_.reset();
        ui::Application::shared().setDelegate(nullptr);
        ui::Application::shared().resetForTesting();
        net::ContentServerSettings::setShortVersionString(builtVersion_);
    }

    // Launches the program; navigation_ and driver_ are its own from then on.
    void launch() {
        auto delegate = std::make_shared<AppDelegate>(ScreenRouter::shared());
        delegate->window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        delegate->window->makeKeyAndVisible();
        ui::Application::shared().setDelegate(delegate);
        ui::Application::shared().launch();
        navigation_ = delegate->eslider();
        driver_ = std::make_unique<ui::Driver>(*delegate->window, &clock_);
    }

    std::string builtVersion_;
};

}  // namespace shell::programtests
