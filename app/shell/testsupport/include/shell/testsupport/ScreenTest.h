// Shared by the screen tests: the stand-in content server on a free port, a home folder and user
// defaults of the test's own, a main loop on a virtual clock, a phone-sized window with the
// application's root navigation controller, and a driver.
#pragma once

#include <content_server/ContentServer.h>
#include <gtest/gtest.h>

#include <foundation/AppFolders.h>
#include <foundation/Clock.h>
#include <foundation/Files.h>
#include <foundation/MainLoop.h>
#include <foundation/OperationQueue.h>
#include <foundation/UserDefaults.h>
#include <foundation/testsupport/RealTimeWait.h>
#include <net/json/JSONTextParser.h>
#include <net/request/HTTPRequest.h>
#include <net/service/CommUtils.h>
#include <net/service/ContentServerSettings.h>
#include <shell/PanNavigationController.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "ui/Application.h"
#include "ui/Driver.h"
#include "ui/PictureDecoding.h"
#include "ui/Screen.h"
#include "ui/TextMeasurer.h"
#include "ui/Window.h"

#include <testkit/Patience.h>

namespace shell::testsupport {

// How long a wait for the server or a worker may take before the test calls it a hang: scaled
// for the build and the machine, and only ever spent when something is wrong.
inline const double kPatienceSeconds = testkit::seconds();

class ScreenTest : public ::testing::Test {
protected:
    ScreenTest()
        : home_(freshFolder()), defaults_(home_ / "defaults.json") {
        foundation::AppFolders::setShared(home_);
        net::CommUtils::setUserDefaults(defaults_);
        net::CommUtils::setClock(clock_);
        startServer();
    }
    ~ScreenTest() override {
        window_.reset();
        navigation_.reset();
        mainLoop_.loop().runUntilIdle();
        // A picture a worker was decoding when its view went still writes its cache copy into
        // the home, which would then outlive the test.
        foundation::testsupport::runInRealTime(mainLoop_.loop(), [] { return ui::picturesBeingDecoded() == 0; },
                                               kPatienceSeconds);
        net::CommUtils::setClock(foundation::RealClock::shared());
        net::CommUtils::setUserDefaults(foundation::UserDefaults::standard());
        ui::Screen::setMain({320, 568});
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    static std::filesystem::path freshFolder() {
        auto folder = std::filesystem::temp_directory_path() / ("screen-test-" + foundation::Files::randomUuid());
        std::filesystem::create_directories(folder);
        return folder;
    }

    void startServer() {
        std::string error;
        server_ = content_server::ContentServer::start(content_server::ContentServerOptions::forTests(), error);
        ASSERT_TRUE(server_) << error;
        net::ContentServerSettings::setBaseUrl(server_->baseUrl());
    }
    // Later calls find nobody listening.
    void stopServer() { server_->stop(); }

    // A key window of the screen size whose root is a navigation stack on `root`.
    void show(std::shared_ptr<ui::ViewController> root, ui::Size screen = {320, 568}) {
        ui::Screen::setMain(screen);
        window_ = std::make_unique<ui::Window>(ui::Screen::main().bounds());
        navigation_ = std::make_shared<shell::PanNavigationController>(std::move(root));
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        driver_ = std::make_unique<ui::Driver>(*window_, &clock_);
        mainLoop_.loop().runUntilIdle();
    }

    // Runs the main loop until `done` holds, waiting for replies from the server for up to
    // `seconds` of real time (the clock of timers and animations does not move meanwhile).
    bool waitFor(const std::function<bool()>& done, double seconds = kPatienceSeconds) {
        return foundation::testsupport::runInRealTime(mainLoop_.loop(), done, seconds);
    }
    // Waits until the server has logged `count` calls of `number` and the request library holds
    // no request of that call any more: every reply has been handed to its screen, which shows
    // what it says.
    bool waitForCalls(int number, size_t count) {
        return waitFor([&] { return callsOf(number).size() >= count && !callInFlight(number); });
    }
    // Waits only until the server has logged `count` calls of `number`; their replies may still
    // be on their way (for a test that acts before a reply comes).
    bool waitForCallsSent(int number, size_t count) {
        return waitFor([&] { return callsOf(number).size() >= count; });
    }
    // Whether a request of the request library for call `number` has not reported yet. A request
    // leaves the library's queue only after its report is on the main loop, which waitFor drains.
    static bool callInFlight(int number) {
        const std::string mark = "call=" + std::to_string(number) + "&";
        for (const auto& operation : net::HTTPRequest::sharedQueue().operations()) {
            const auto* request = dynamic_cast<const net::HTTPRequest*>(operation.get());
            const auto url = request ? request->url() : std::nullopt;
            if (url && url->query().find(mark) != std::string::npos) return true;
        }
        return false;
    }
    // Lets replies in flight arrive: the request library reports on the main loop.
    bool settle() {
        waitFor([] { return false; }, 0.2);
        return true;
    }
    void advance(double seconds) { driver_->advance(seconds); }
    // Runs the screens' frames on the test clock a display refresh at a time (animations, slides
    // and timed notices move on) until `done` holds, waiting for replies as waitFor does.
    bool framesUntil(const std::function<bool()>& done) {
        return waitFor([&] {
            if (done()) return true;
            advance(1.0 / 60);
            return done();
        });
    }

    std::vector<content_server::ReceivedCall> callsOf(int number) const {
        std::vector<content_server::ReceivedCall> found;
        for (auto& call : server_->receivedCalls())
            if (call.call == number) found.push_back(call);
        return found;
    }
    // The JSON data of the last call of `number`, parsed.
    foundation::Value lastDataOf(int number) const {
        const auto calls = callsOf(number);
        if (calls.empty()) return {};
        auto parsed = net::JSONTextParser().objectWithString(calls.back().json);
        if (!parsed) return {};
        return std::move(*parsed);
    }

    std::filesystem::path home_;
    // 5 June 2014, when the stand-in's catalogue was new: the year filters find its resources.
    foundation::VirtualClock clock_{foundation::WallTime(std::chrono::seconds(1402000000))};
    foundation::MainLoop mainLoop_{clock_};
    foundation::UserDefaults defaults_;
    std::unique_ptr<content_server::ContentServer> server_;
    std::unique_ptr<ui::Window> window_;
    std::shared_ptr<shell::PanNavigationController> navigation_;
    std::unique_ptr<ui::Driver> driver_;
};

}  // namespace shell::testsupport
