// The request as an operation: settings that follow from others, starting a
// finished request, and where its blocks are let go.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "RequestTestSupport.h"
#include "ScriptedServer.h"

using namespace net;
using namespace testsupport;

TEST(HTTPRequestLifeCycle, MethodAndBodyTurnPersistentConnectionsOff) {
    struct Case {
        const char* method;
        bool bodyFile;
        bool persistent;
    };
    for (const Case c : {Case{"PUT", false, false}, Case{"POST", false, false}, Case{"GET", true, false}, Case{"HEAD", false, true}}) {
        SCOPED_TRACE(c.method);
        auto r = HTTPRequest::requestWithURL(foundation::Url::parse("http://127.0.0.1/x"));
        if (c.bodyFile) r->setPostBodyFilePath("/tmp/body");
        r->setRequestMethod("OPTIONS");   // a change of method is what decides
        r->setShouldAttemptPersistentConnection(true);
        r->setRequestMethod(c.method);
        EXPECT_EQ(r->shouldAttemptPersistentConnection(), c.persistent);
    }
}

TEST(HTTPRequestLifeCycle, CancelledRequestReportsOnceAndDoesNotStartAgain) {
    RequestHarness h;
    auto r = h.make("http://127.0.0.1:9/never");
    r->cancel();
    r->cancel();
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return r->isCancelledRequest(); }));
    pumpUntil(h.main.loop(), [] { return false; }, 0.05);
    EXPECT_EQ(h.recorder->failed, 1);
    r->startSynchronous();
    EXPECT_FALSE(r->isInProgress());
    EXPECT_EQ(h.recorder->started, 0);
    EXPECT_EQ(r->error()->code, 4);
}

TEST(HTTPRequestLifeCycle, BlocksAreLetGoOnTheMainThread) {
    foundation::MainLoop main;
    struct Probe {
        std::thread::id* destroyedOn;
        ~Probe() { *destroyedOn = std::this_thread::get_id(); }
    };
    std::thread::id destroyedOn;
    {
        auto probe = std::make_shared<Probe>(Probe{&destroyedOn});
        auto r = HTTPRequest::requestWithURL(foundation::Url::parse("http://127.0.0.1/x"));
        r->setCompletionBlock([probe] {});
        probe.reset();
        std::thread([r = std::move(r)]() mutable { r.reset(); }).join();   // the last owner is another thread
    }
    ASSERT_TRUE(pumpUntil(main.loop(), [&] { return destroyedOn != std::thread::id(); }));
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
}

TEST(HTTPRequestLifeCycle, SharedQueueRunsFourRequestsAtOnce) {
    RequestHarness h;
    SilentServer server;
    std::vector<std::shared_ptr<HTTPRequest>> requests;
    for (int i = 0; i < 6; ++i) {
        requests.push_back(h.make(server.url("/held/" + std::to_string(i))));
        requests.back()->startAsynchronous();
    }
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return server.seen.load() == 4; }));
    pumpUntil(h.main.loop(), [] { return false; }, 0.2);
    EXPECT_EQ(server.seen.load(), 4);
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](auto& r) { return r->isInProgress(); }), 4);
    // A finished request frees its place for the next waiting one.
    requests[0]->cancel();
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return server.seen.load() == 5; }));
    // Last first: the waiting one is cancelled before a place frees for it.
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) (*it)->cancel();
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return h.recorder->failed == 6; }));
    EXPECT_EQ(server.seen.load(), 5);
}

// The status bar follows the activity indicator without looking at it: the observer hears it
// go up while a request runs and down once none has run for a moment, on the main thread.
TEST(HTTPRequestLifeCycle, TheIndicatorObserverHearsEachChangeOnTheMainThread) {
    RequestHarness h;
    ScriptedServer server([](Peer& peer) {
        if (peer.readRequest()) peer.send(response(200, "ok"));
    });
    const bool upBefore = HTTPRequest::isNetworkActivityIndicatorVisible();   // left by an earlier case
    std::vector<bool> heard;
    int offMainThread = 0;
    HTTPRequest::setNetworkActivityIndicatorObserver([&](bool visible) {
        heard.push_back(visible);
        if (!foundation::RunLoop::isMainThread()) ++offMainThread;
    });
    ASSERT_TRUE(h.run(h.make(server.url("/one"))));
    EXPECT_TRUE(pumpUntil(h.main.loop(), [&] { return !HTTPRequest::isNetworkActivityIndicatorVisible(); }));
    pumpUntil(h.main.loop(), [&] { return !heard.empty() && !heard.back(); });
    HTTPRequest::setNetworkActivityIndicatorObserver({});
    const std::vector<bool> expected = upBefore ? std::vector<bool>{false} : std::vector<bool>{true, false};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(offMainThread, 0);
}
