// Shared by the service tests: the stand-in content server on a free port, a session kept in a
// store of the test's own on a virtual clock, and a caller that records what it hears.
#pragma once

#include <content_server/ContentServer.h>
#include <gtest/gtest.h>

#include <foundation/Clock.h>
#include <foundation/RunLoop.h>
#include <foundation/UserDefaults.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "RequestTestSupport.h"
#include "TempDir.h"
#include "net/json/JSONTextParser.h"
#include "net/service/CommUtils.h"
#include "net/service/ContentServerSettings.h"
#include "net/service/ServiceDelegate.h"

namespace servicetest {

// A screen as the services see it: a finish method and requestFail(). Screens live on the main
// thread, so it counts what it hears anywhere else.
struct Caller : net::ServiceDelegate {
    std::vector<foundation::Value> replies;
    int failures = 0;
    int offMainThread = 0;
    void finish(const foundation::Value& reply) {
        replies.push_back(reply);
        if (!foundation::RunLoop::isMainThread()) ++offMainThread;
    }
    void requestFail() override {
        ++failures;
        if (!foundation::RunLoop::isMainThread()) ++offMainThread;
    }
    bool heard() const { return !replies.empty() || failures > 0; }
};

// A delegate of another class: it does not answer to Caller::finish.
struct Stranger : net::ServiceDelegate {
    int failures = 0;
    void requestFail() override { ++failures; }
};

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::requestClock();   // before the request thread exists
        content_server::ContentServerOptions options = content_server::ContentServerOptions::forTests();
        options.now = [this] { return serverTime_.load(); };
        std::string error;
        server_ = content_server::ContentServer::start(options, error);
        ASSERT_TRUE(server_) << error;
        net::ContentServerSettings::setBaseUrl(server_->baseUrl());
        net::CommUtils::setClock(sessionClock_);
        net::CommUtils::setUserDefaults(defaults_);
    }
    void TearDown() override {
        net::CommUtils::setClock(foundation::RealClock::shared());
        net::CommUtils::setUserDefaults(foundation::UserDefaults::standard());
    }

    std::shared_ptr<Caller> newCaller() { return std::make_shared<Caller>(); }

    bool waitFor(const std::function<bool()>& done, double seconds = testsupport::kPatienceSeconds) {
        return testsupport::pumpUntil(harness_.main.loop(), done, seconds);
    }
    bool waitFor(const Caller& caller) { return waitFor([&] { return caller.heard(); }); }
    // Lets in-flight work settle so a reply that should not come has had its chance.
    void settle(double seconds = 0.3) { waitFor([] { return false; }, seconds); }

    content_server::ReceivedCall lastCall() const {
        const auto calls = server_->receivedCalls();
        return calls.empty() ? content_server::ReceivedCall() : calls.back();
    }

    static foundation::Value parsed(const std::string& json) {
        return net::JSONTextParser().objectWithString(json).value_or(foundation::Value());
    }

    testsupport::RequestHarness harness_;
    TempDir dir_;
    foundation::UserDefaults defaults_{dir_ / "defaults.json"};
    foundation::VirtualClock sessionClock_{foundation::WallTime(std::chrono::seconds(1402000000))};
    std::atomic<int64_t> serverTime_{1402000000};
    std::unique_ptr<content_server::ContentServer> server_;
};

}  // namespace servicetest
