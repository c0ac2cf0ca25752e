#include "shell/ApplicationMain.h"

#include <foundation/AppFolders.h>
#include <foundation/Log.h>
#include <foundation/MainLoop.h>
#include <net/request/HTTPRequest.h>
#include <net/service/CommUtils.h>
#include <net/service/ContentServerSettings.h>

#include <testkit/Patience.h>


#if __has_include("ManagerSrc/TVQMapManager.h")
#include "ManagerSrc/TVQMapManager.h"
#include "ToolsSrc/QXSDKHost.h"
#define MIRAVEL_WITH_MAP_ENGINE 1
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "shell/AppDelegate.h"
#include "shell/AppSettings.h"
#include "shell/BackNavigation.h"
#include "shell/ImageResources.h"
#include "shell/PanNavigationController.h"
#include "shell/ScreenRouter.h"
#include "shell/Tour.h"
#include "shell/util/PropertiesFileReading.h"
#include "shell/widgets/AuthenticationDialog.h"
#include "ui/Compositor.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/WindowHost.h"

namespace shell {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kApplicationName = "Miravel";
constexpr const char* kApplicationVersion = "1.0.0";

double millisecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

void applySettings(const AppSettings& settings) {
    foundation::AppFolders::setShared(settings.home);
    AppSettings::setCurrent(settings);
    ui::Screen::setMain(settings.screenSize);
    net::CommUtils::setSystemVersion(ui::Device::current().systemVersion);
    net::ContentServerSettings::setBaseUrl(settings.contentServerUrl);
    if (!settings.defaultToken.empty()) net::ContentServerSettings::setDefaultToken(settings.defaultToken);
    net::ContentServerSettings::setShortVersionString(kApplicationVersion);
    // The request library builds its User-Agent from these, as from a bundle's name and versions.
    ::setenv("MIRAVEL_APP_NAME", kApplicationName, 1);
    ::setenv("MIRAVEL_APP_SHORT_VERSION", kApplicationVersion, 1);
    ::setenv("MIRAVEL_APP_VERSION", kApplicationVersion, 1);
    net::HTTPRequest::setShouldUpdateNetworkActivityIndicator(true);
    // A proxy that wants credentials found nowhere else gets them from the user.
    AuthenticationDialog::installAsLoginForm();
    PropertiesFileReading::setCipherKeys(settings.cipherKeys);
}

#ifdef MIRAVEL_WITH_MAP_ENGINE
// The map engine against the configured map server, its bundled resources from the build tree;
// a failed start is only logged.
std::shared_ptr<void> startMapManager() {
    sdk::QXSDKHostSettings host;
    host.mainBundlePath = MIRAVEL_RESOURCE_DIR;
    host.mapServerUrl = AppSettings::current().mapServerUrl;
    sdk::QXSDKHost::setSettings(host);
    auto manager = std::make_shared<sdk::TVQMapManager>();
    if (!manager->start()) foundation::log::error("manager start failed!");
    return manager;
}
#endif

int runTour(ui::Window& window, PanNavigationController& root, const ProgramParts& parts,
            const std::filesystem::path& folder, double scale, SteadyClock::time_point started) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "miravel: cannot create the tour folder %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    Tour tour;
    if (parts.addTourSteps) parts.addTourSteps(tour);
    if (tour.isEmpty()) {
        std::fprintf(stderr, "miravel: this build has no tour steps\n");
        return 1;
    }
    ui::Driver driver(window, nullptr);
    // A step waits for what it expects (replies come from a loopback server) with the patience
    // of the tests: the tour is the program's own walk through its screens, and a sanitized
    // build on a busy machine can take seconds to open the large knowledge map.
    TourGuide guide(driver, root, folder, testkit::seconds(), started);
    guide.setSnapshotScale(scale);
    const bool ok = tour.run(guide);
    std::printf("tour: snapshots in %s\n", folder.c_str());
    return ok ? 0 : 1;
}

int runWindow(ui::Window& window, double scale, SteadyClock::time_point started) {
    auto host = ui::WindowHost::open(window, {.title = kApplicationName, .displayScale = scale});
    if (!host) {
        std::fprintf(stderr, "miravel: no display to open a window on; use --headless --tour DIR\n");
        return 1;
    }
    host->setGoBack([&window] { goBack(window); });
    // What came while the window opened (the home's menu from the server) is in its first frame.
    foundation::RunLoop::current().runUntilIdle();
    host->present();
    foundation::log::info("start-up: first frame shown in the window after ", int(millisecondsSince(started)), " ms");
    host->run();
    return 0;
}

}  // namespace

int applicationMain(int argc, char** argv, const ProgramParts& parts) {
    const auto started = SteadyClock::now();
    const SettingsResult read =
        readSettings(std::vector<std::string>(argv + 1, argv + argc), foundation::AppFolders::shared().root());
    if (read.helpAsked) {
        std::fputs(settingsUsage(), stdout);
        return 0;
    }
    if (!read.settings) {
        std::fprintf(stderr, "miravel: %s\n%s", read.error.c_str(), settingsUsage());
        return 2;
    }
    const AppSettings& settings = *read.settings;
    // SDL2 and the libraries it brings load while the program starts.
    if (!settings.tourFolder) ui::WindowHost::prepare();
    applySettings(settings);

    foundation::MainLoop mainLoop;
    addImageResources();
    ScreenRouter& router = ScreenRouter::shared();
    if (parts.registerScreens) parts.registerScreens(router);

    auto delegate = std::make_shared<AppDelegate>(router);
    delegate->window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    delegate->window->makeKeyAndVisible();
#ifdef MIRAVEL_WITH_MAP_ENGINE
    delegate->makeMapManager = startMapManager;
#endif
    ui::Application& application = ui::Application::shared();
    application.setDelegate(delegate);
    application.launch();

    // The request library keeps its own activity flag; the status bar follows it.
    net::HTTPRequest::setNetworkActivityIndicatorObserver(
        [&application](bool visible) { application.setNetworkActivityIndicatorVisible(visible); });

    mainLoop.loop().runUntilIdle();
    int status = 0;
    if (settings.tourFolder) {
        const double scale = settings.windowScale > 0 ? settings.windowScale : ui::Screen::main().scale();
        ui::composeScreen(*delegate->window, scale);
        foundation::log::info("start-up: first frame drawn after ", int(millisecondsSince(started)), " ms");
        status = runTour(*delegate->window, *delegate->eslider(), parts, *settings.tourFolder, scale, started);
    } else {
        // The window composes its first frame itself.
        status = runWindow(*delegate->window, settings.windowScale, started);
    }
    application.terminate();
    mainLoop.loop().runUntilIdle();
    // The window and its screens go while their main loop still runs: a screen's tear-down may
    // post notifications and pause its player.
    application.setDelegate(nullptr);
    delegate.reset();
    mainLoop.loop().runUntilIdle();
    net::HTTPRequest::setNetworkActivityIndicatorObserver({});
    return status;
}

}  // namespace shell
