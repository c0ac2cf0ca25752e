// A program that ends with requests in flight: the request thread must be stopped before the
// program frees its statics, whatever it still had to do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "RequestTestSupport.h"
#include "ScriptedServer.h"

using namespace net;
using namespace testsupport;

namespace {

// Sends its head, then a byte of the body now and then, never the end of it.
ScriptedServer* startTricklingServer() {
    return new ScriptedServer([](Peer& peer) {
        if (!peer.readRequest() || !peer.send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n")) return;
        while (peer.send("x")) peer.stayQuiet(2.0);
    });
}

// Heard on the main thread.
struct InFlight : HTTPRequestDelegate {
    int heads = 0;
    int failed = 0;
    void didReceiveResponseHeaders(HTTPRequest&, const HeaderMap&) override { ++heads; }
    void requestFailed(HTTPRequest&) override { ++failed; }
};

// Kept where the leak check finds them: the process ends with them in use.
ScriptedServer* server = nullptr;
std::vector<std::shared_ptr<HTTPRequest>>* lateCancels = nullptr;

// An exit hook registered before anything of the library exists runs after every static the
// library made has been freed. The cancels it sends reach the request thread then, as a cancel
// sent just before main returns does when the exit outruns the request thread.
void cancelAtExit() {
    for (const auto& request : *lateCancels) request->cancel();
    // Holds the exit until the request thread has taken them (when it still runs), so that a
    // report of what they touched is printed whole.
    HTTPRequest::performOnRequestThread([] {}, foundation::RunLoop::Wait::UntilDone);
}

// Four requests to a trickling host, in flight as main returns, cancelled as the program ends.
// Every request is made on the main thread, or on another one while the main thread only waits
// for what they report.
void endWithRequestsInFlight(bool madeOnAnotherThread) {
    std::atexit(cancelAtExit);
    server = startTricklingServer();
    lateCancels = new std::vector<std::shared_ptr<HTTPRequest>>;
    {
        foundation::MainLoop main;
        requestClock();
        auto heard = std::make_shared<InFlight>();
        const auto onTheirThread = [&](const std::function<void()>& work) {
            if (!madeOnAnotherThread) return work();
            std::thread(work).join();
        };
        const auto request = [&](const std::string& path) {
            auto made = HTTPRequest::requestWithURL(foundation::Url::parse(server->url(path)));
            made->setDelegate(heard);
            return made;
        };
        // A cancel handled while the program runs (of a request never started, which leaves the
        // server's connections as they are).
        onTheirThread([&] { request("/never")->cancel(); });
        if (!pumpUntil(main.loop(), [&] { return heard->failed == 1; })) std::_Exit(2);
        onTheirThread([&] {
            for (int i = 0; i < 4; ++i) {
                lateCancels->push_back(request("/slow/" + std::to_string(i)));
                lateCancels->back()->startAsynchronous();
            }
        });
        if (!pumpUntil(main.loop(), [&] { return heard->heads == 4; })) std::_Exit(3);
    }
    std::exit(0);
}

}  // namespace

// Runs in a new process of this program, which ends as the code above says: it must exit cleanly,
// with nothing freed touched (the sanitizer's report would end it with another status).
TEST(HTTPRequestExit, AProgramEndingWithRequestsInFlightStopsThemBeforeItFrees) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool madeOnAnotherThread : {false, true}) {
        SCOPED_TRACE(madeOnAnotherThread ? "requests made on another thread" : "requests made on the main thread");
        EXPECT_EXIT(endWithRequestsInFlight(madeOnAnotherThread), ::testing::ExitedWithCode(0), "");
    }
}
