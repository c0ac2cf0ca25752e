// The request as an operation: settings that follow from others, starting a
// finished request, where its blocks are let go, and what the main thread may ask
// of it while it works.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <foundation/OperationQueue.h>

#include "RequestTestSupport.h"
#include "ScriptedServer.h"
#include "TempDir.h"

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
    // Both cancels have run on the request thread, in order, and put every report they make on
    // the main loop: the first report, and the loop drained after it, shows them all.
    settleRequestThread();
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return h.recorder->failed > 0; }));
    h.main.loop().runUntilIdle();
    EXPECT_TRUE(r->isCancelledRequest());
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

// The main thread asks a running request for its receivers as it runs the request's reports
// (progress, headers, data), and for its URL and method. It waited on the lock the request thread
// holds through each whole step, so a step that took long (a slow disk, a large body copied) held
// the main loop as long. Here a step is stalled for good: the body goes to a download file that is
// a pipe of one page nobody reads, so the request thread sits in writing the answer's first piece.
// The main thread's questions, and its cancel, are answered all the same. (The main loop is not run
// until the pipe is read: its reports are what would wait.)
TEST(HTTPRequestLifeCycle, TheMainThreadIsAnsweredWhileTheRequestThreadIsStuckInAStep) {
    RequestHarness h;
    ScriptedServer server([](Peer& peer) {
        if (!peer.readRequest()) return;
        peer.send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(200000, 'b'));
        peer.stayQuiet();
    });
    TempDir dir;
    const std::string pipe = (dir / "download.pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int capacity = ::fcntl(reader, F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    auto r = h.make(server.url("/large"));
    r->setDownloadDestinationPath((dir / "download").string());
    r->setTemporaryFileDownloadPath(pipe);
    r->startAsynchronous();
    // No ASSERT from here until the pipe is read: a request left stuck would hold the request
    // thread for the tests after this one. A full pipe and more to write: the writer is stuck.
    EXPECT_TRUE(waitWithoutTheMainLoop([&] {
        int held = 0;
        return ::ioctl(reader, FIONREAD, &held) == 0 && held == capacity;
    }));

    // Asked from a thread of the test's own, so that a wait is seen and then ended.
    std::promise<void> answered;
    std::thread mainThreadQuestions([&] {
        (void)r->delegate();
        (void)r->queue();
        (void)r->downloadProgressDelegate();
        (void)r->uploadProgressDelegate();
        (void)r->url();
        (void)r->requestMethod();
        (void)r->isCancelledRequest();
        r->setDelegate(h.recorder);
        r->clearDelegatesAndCancel();   // as a screen that goes away does
        answered.set_value();
    });
    const auto patience = std::chrono::duration<double>(kPatienceSeconds);
    EXPECT_EQ(answered.get_future().wait_for(patience), std::future_status::ready);

    // The pipe is read to its end (the request closes it as its cancel ends it).
    ::fcntl(reader, F_SETFL, 0);
    std::thread drain([reader] {
        char bytes[65536];
        while (::read(reader, bytes, sizeof bytes) > 0) {
        }
    });
    mainThreadQuestions.join();
    EXPECT_TRUE(pumpUntil(h.main.loop(), [&] { return r->isFinishedRequest(); }));
    drain.join();
    ::close(reader);
}

// A test that waits for the request thread without running the main loop leaves the cores to the
// threads it waits for: a wait that spins takes one for as long as it waits (on a busy two-core
// machine, half of it).
TEST(HTTPRequestLifeCycle, AWaitOutsideTheMainLoopLeavesTheCoreToTheRequestThread) {
    const auto threadCpuSeconds = [] {
        timespec used{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
    };
    const double cpuBefore = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const auto later = start + std::chrono::milliseconds(100);
    ASSERT_TRUE(waitWithoutTheMainLoop([&] { return std::chrono::steady_clock::now() >= later; }));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(threadCpuSeconds() - cpuBefore, waited / 4);
}

// Whoever waits for a request to leave its queue finds its report on the main loop (screen tests
// and the tour wait so): the report of its last step is posted before it is counted finished. The
// test holds the request thread where it finishes and looks at the main loop meanwhile.
TEST(HTTPRequestLifeCycle, ARequestIsFinishedOnlyOnceItsReportIsOnTheMainLoop) {
    ScriptedServer server([](Peer& peer) {
        if (peer.readRequest()) peer.send(response(200, "ok"));
    });
    RequestHarness h;
    for (const char* ending : {"finished", "failed"}) {
        SCOPED_TRACE(ending);
        const bool fails = std::string(ending) == "failed";
        auto r = h.make(fails ? "http://127.0.0.1:9/refused" : server.url("/"));
        // Held by the callback too: it may return after the test has gone on.
        struct Meeting {
            std::promise<void> finishing, looked;
            std::shared_future<void> lookedAt = looked.get_future().share();
        };
        const auto meeting = std::make_shared<Meeting>();
        std::future<void> finishing = meeting->finishing.get_future();
        const auto patience = std::chrono::duration<double>(kPatienceSeconds);
        r->setFinishedCallback([meeting, patience] {
            meeting->finishing.set_value();
            meeting->lookedAt.wait_for(patience);
        });
        r->startAsynchronous();
        EXPECT_EQ(finishing.wait_for(patience), std::future_status::ready);
        h.main.loop().runUntilIdle();
        EXPECT_TRUE(h.recorder->done());
        meeting->looked.set_value();
        EXPECT_TRUE(pumpUntil(h.main.loop(), [&] { return r->isFinished(); }));
        h.recorder = std::make_shared<Recorder>();
    }
}
