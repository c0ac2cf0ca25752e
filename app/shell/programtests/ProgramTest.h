// Shared by the tests of the whole program: every screen this build registers, as the program
// registers them, against the stand-in content and resource server, over a plain home screen.
#pragma once

#include <net/request/HTTPRequest.h>
#include <shell/AppSettings.h>
#include <shell/BaseViewController.h>
#include <shell/ImageResources.h>
#include <shell/ScreenRouter.h>
#include <shell/testsupport/ScreenTest.h>

#include <memory>
#include <string>

namespace shell {
// Written by CMake from the screen families of this build (ProgramParts.cpp).
void registerBuiltScreens(ScreenRouter& router);
}  // namespace shell

namespace shell::programtests {

inline constexpr const char* kFailureNotice = "对不起网络读写错误";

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

    bool shows(const std::string& text) const { return driver_->findByText(text) != nullptr; }

    std::shared_ptr<BaseViewController> home_;
};

}  // namespace shell::programtests
