/*
 * Builds the program's window at launch: a sliding controller wrapped in a pan navigation
 * controller, with the settings screen under it on the left, an empty placeholder on the right and
 * the home screen on top. On becoming active, a saved user name with a stored password digest
 * starts a login whose reply sets the token and user info. The data store is opened lazily on
 * first use, tried only once even if that fails, and saved at termination when it has changes.
 */
#include "shell/AppDelegate.h"

#include <foundation/AppFolders.h>
#include <foundation/Log.h>
#include <foundation/UserDefaults.h>
#include <net/service/AccountServices.h>
#include <net/service/CommUtils.h>

#include "shell/BaseViewController.h"
#include "shell/PanNavigationController.h"
#include "shell/ScreenRouter.h"
#include "shell/SlidingViewController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace shell {
namespace {

constexpr double kStatusBarHeight = 20;

// A screen from the router, or a plain stand-in when this build does not have it.
std::shared_ptr<ui::ViewController> screenOrPlaceholder(ScreenRouter& router, const char* className) {
    // makeScreen gives null when the build lacks the class; the blank fallback keeps every slot of
    // the slider filled.
    if (auto screen = router.makeScreen(className)) return screen;
    foundation::log::warning("no ", className, " in this build: a blank screen stands in");
    return std::make_shared<BaseViewController>();
}

}  // namespace

AppDelegate::AppDelegate(ScreenRouter& router) : router_(router) {}
AppDelegate::~AppDelegate() = default;

bool AppDelegate::didFinishLaunchingWithOptions(ui::Application& application, const foundation::Value&) {
    // Nothing else waits for the map engine: a failed start is only logged (by the maker).
    if (makeMapManager) mapManager_ = makeMapManager();
    else foundation::log::info("no map manager present: the map engine is not started");

    if (ui::Device::current().systemVersionNumber() >= 7.0)
        application.setStatusBarStyle(ui::StatusBarStyle::LightContent);

    auto sliding = std::make_shared<SlidingViewController>();
    // The pan navigation controller becomes the window's root, so the sliding controller is
    // reached only through it.
    eslider_ = std::make_shared<PanNavigationController>(sliding);

    leftViewController_ = screenOrPlaceholder(router_, screen_names::kSetting);
    ui::View& leftView = leftViewController_->view();
    // Moves the settings view 20 points down, below the status bar, keeping its width and height.
    leftView.setFrame({0, kStatusBarHeight, leftView.frame().width, leftView.frame().height});

    auto rightPlaceholder = std::make_shared<ui::ViewController>();
    // With no right controller the rect is empty, so on a 320-wide screen the placeholder gets
    // (320, 20, 0, 0): zero size at the right edge.
    const ui::Rect rightFrame = rightViewController_ ? rightViewController_->view().frame() : ui::Rect{};
    rightPlaceholder->view().setFrame({ui::Screen::main().bounds().width - rightFrame.width, kStatusBarHeight,
                                       rightFrame.width, rightFrame.height});

    auto home = screenOrPlaceholder(router_, screen_names::kIndex);
    home->setTitle("首页");

    sliding->setTopViewController(home);
    sliding->setUnderLeftViewController(leftViewController_);
    sliding->setUnderRightViewController(rightPlaceholder);

    // Without a window the controllers are still built but nothing is shown; launch reports
    // success either way.
    if (window) window->setRootViewController(eslider_);
    return true;
}

void AppDelegate::applicationDidBecomeActive(ui::Application&) {
    foundation::log::debug("action");
    auto& defaults = net::CommUtils::userDefaults();
    const std::string userName = defaults.stringForKey("loginusername");
    // No saved user name, or no digest for it, means no login is attempted.
    if (userName.empty()) return;
    // The login screen keeps the digest in the secret store, never in the defaults.
    const std::optional<std::string> password = net::CommUtils::loginPasswordDigest(userName);
    if (!password) return;
    const auto loginData = foundation::Value::dictionary({{"userName", userName},
                                                          {"password", *password},
                                                          {"sys_type", "16"},
                                                          {"version", "1.0.0"},
                                                          {"login_flag", "1"}});
    // The reply is routed to loginFinish through a weak reference to this delegate rather than an
    // owning one.
    net::LoginNetWorkService::sharedLoginNetWorkService().requestLogin(&AppDelegate::loginFinish, weak_from_this(),
                                                                      loginData);
}

void AppDelegate::loginFinish(const foundation::Value& reply) {
    foundation::log::debug("login result");
    // A null reply or any nonzero status leaves the stored token and user info as they were.
    if (reply.isNull() || reply["status"].intValue() != 0) return;
    net::CommUtils::setUsertoken(reply["token"].string());
    net::CommUtils::setuserInfo(reply);
}

// This can open the store for the first time only to find it has no changes.
void AppDelegate::applicationWillTerminate(ui::Application&) { saveContext(); }

// --- data stack ---

std::filesystem::path AppDelegate::applicationDocumentsDirectory() { return foundation::AppFolders::shared().documents(); }

store::ObjectContext* AppDelegate::managedObjectContext() {
    // storeTried_ makes a failed open final: later calls return nullptr without trying the file
    // again.
    if (managedObjectContext_ || storeTried_) return managedObjectContext_.get();
    storeTried_ = true;
    const std::filesystem::path file = applicationDocumentsDirectory() / "Miravel.sqlite";
    auto opened = store::ObjectStore::open(file);
    if (!opened) {
        // Nothing in the application keeps objects there yet: going on without it loses nothing.
        foundation::log::error("Unresolved error Error Domain=YOUR_ERROR_DOMAIN Code=9999 \"Failed to initialize the "
                               "application's saved data\", There was an error creating or loading the application's "
                               "saved data. (", file.string(), ": ", opened.error().message, ")");
        return nullptr;
    }
    // A non-empty path means the store set a damaged file aside; the open still counts as a
    // success.
    if (!opened.value()->movedAsideTo().empty())
        foundation::log::warning("the damaged store was moved to ", opened.value()->movedAsideTo().string());
    // The opened store moves from sole ownership into shared ownership held by the context.
    managedObjectContext_ = std::make_unique<store::ObjectContext>(std::shared_ptr<store::ObjectStore>(std::move(opened.value())));
    return managedObjectContext_.get();
}

void AppDelegate::saveContext() {
    store::ObjectContext* context = managedObjectContext();
    // With no store or nothing changed this does nothing; a failed save is only logged.
    if (!context || !context->hasChanges()) return;
    if (auto saved = context->save(); !saved)
        foundation::log::error("Unresolved error ", saved.error().message);
}

}  // namespace shell
