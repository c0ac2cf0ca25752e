// The account screens' factories for the router.
#include "screens/account/AccountRegistration.h"

#include <shell/ScreenRouter.h>

#include "screens/account/AboutUsViewController.h"
#include "screens/account/FeedBackViewController.h"
#include "screens/account/FindPasswordViewController.h"
#include "screens/account/LoginViewController.h"
#include "screens/account/RegViewController.h"
#include "screens/account/SettingViewController.h"
#include "screens/account/UpdatePasswordViewController.h"

namespace screens::account {
namespace {

// Registers a screen made with its default constructor, ignoring the router's setup.
template <class Screen>
void registerPlain(shell::ScreenRouter& router, const char* name) {
    router.registerScreen(name, [](const shell::ScreenSetup&) { return std::make_shared<Screen>(); });
}

}  // namespace

void registerScreens(shell::ScreenRouter& router) {
    // The settings menu checks for a newer version as it is made.
    router.registerScreen(shell::screen_names::kSetting, [](const shell::ScreenSetup&) {
        auto menu = std::make_shared<SettingViewController>();
        // init is called before the menu is handed to the router, so the automatic version check
        // starts as the menu is made, while willApper_ is still true.
        menu->init();
        return menu;
    });
    router.registerScreen(shell::screen_names::kAboutUs, [](const shell::ScreenSetup& setup) {
        // The title and address are set from the setup before the page is returned, because
        // AboutUsViewController reads both only when its view loads. A missing "httpUrl" leaves an
        // address that does not parse or is not absolute, so nothing is shown.
        auto page = std::make_shared<AboutUsViewController>();
        page->setTitle(setup["title"].string());
        page->setHttpUrl(setup["httpUrl"].string());
        return page;
    });
    // These forms need nothing from the setup.
    registerPlain<LoginViewController>(router, shell::screen_names::kLogin);
    registerPlain<RegViewController>(router, shell::screen_names::kReg);
    registerPlain<FindPasswordViewController>(router, shell::screen_names::kFindPassword);
    registerPlain<FeedBackViewController>(router, shell::screen_names::kFeedBack);
    registerPlain<UpdatePasswordViewController>(router, shell::screen_names::kUpdatePassword);
}

}  // namespace screens::account
