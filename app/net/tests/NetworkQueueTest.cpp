// The network queue: summed progress, the HEAD requests that learn sizes, the
// end of the batch reported once, and a failure that cancels the rest.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <testkit/Patience.h>

#include "AuthTestServers.h"
#include "RequestTestSupport.h"
#include "net/request/NetworkQueue.h"

using namespace net;
using namespace testsupport;

namespace {

// Counts every callback and, when the batch ends, records the queue's totals and how many requests
// had finished or failed by then. Tests use this to check that the end came after the last
// request.
struct QueueListener : NetworkQueueDelegate {
    int started = 0;
    int finished = 0;
    int failed = 0;
    int queueFinished = 0;
    int asked = 0;
    // Counters of the queue when the batch ended.
    uint64_t downloadTotalAtEnd = 0, uploadTotalAtEnd = 0, downloadedAtEnd = 0;
    int endedAtEnd = 0;
    // Supplies credentials when the queue passes on an authentication challenge. It is left empty
    // when no test needs it.
    std::function<void(HTTPRequest&)> answer;

    void onStart(HTTPRequest&) { ++started; }
    void onFinish(HTTPRequest&) { ++finished; }
    // Runs after a failure is counted. One test uses it to release the server's held answers.
    std::function<void()> onFailure;
    void onFail(HTTPRequest&) {
        ++failed;
        if (onFailure) onFailure();
    }
    void onQueueFinished(NetworkQueue& q) {
        ++queueFinished;
        endedAtEnd = finished + failed;
        downloadTotalAtEnd = q.totalBytesToDownload();
        uploadTotalAtEnd = q.totalBytesToUpload();
        downloadedAtEnd = q.bytesDownloadedSoFar();
    }
    // Returning true makes the queue report that it answers authentication, so challenges reach
    // authenticationNeededForRequest.
    bool answersAuthentication() const override { return true; }
    void authenticationNeededForRequest(HTTPRequest& r) override {
        ++asked;
        if (answer) answer(r);
    }
};

// Holds a server's answers until the test opens it (or it goes).
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void openNow() {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        // The wait gives up after testkit's patience duration even if the gate is never opened, so
        // a held script cannot hang the test forever.
        opened.wait_for(lock, testkit::duration(), [this] { return open; });
    }
    // Opening on destruction releases any waiter still blocked when the gate goes.
    ~Gate() { openNow(); }
};

struct QueueHarness {
    foundation::MainLoop main;
    std::shared_ptr<QueueListener> listener = std::make_shared<QueueListener>();
    std::shared_ptr<NetworkQueue> queue = NetworkQueue::queue();

    QueueHarness() {
        requestClock();
        // The selectors are cast to the base selector types because they name QueueListener
        // members, and the queue calls them on the delegate set just before.
        queue->setDelegate(listener);
        queue->setRequestDidStartSelector(static_cast<RequestSelector>(&QueueListener::onStart));
        queue->setRequestDidFinishSelector(static_cast<RequestSelector>(&QueueListener::onFinish));
        queue->setRequestDidFailSelector(static_cast<RequestSelector>(&QueueListener::onFail));
        queue->setQueueDidFinishSelector(static_cast<QueueSelector>(&QueueListener::onQueueFinished));
    }
    std::shared_ptr<HTTPRequest> add(const std::string& url) {
        auto r = HTTPRequest::requestWithURL(foundation::Url::parse(url));
        // An empty result means the request was queued, because addOperation hands back an error
        // only when it refuses an operation.
        EXPECT_FALSE(queue->addOperation(r));
        return r;
    }
    bool runBatch() {
        queue->go();
        // go starts the batch, and the main loop is pumped until the delegate sees the queue end.
        // The result tells whether that end was seen in time.
        return pumpUntil(main.loop(), [this] { return listener->queueFinished > 0; });
    }
};

}  // namespace

TEST(NetworkQueue, ThreeRequestsCountOneUnitEachAndEndTheBatchOnce) {
    QueueHarness h;
    LoopbackServer server;
    server.server().Get(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("0123456789", "text/plain"); });
    server.start();
    for (int i = 0; i < 3; ++i) h.add(server.url("/item/" + std::to_string(i)));
    EXPECT_EQ(h.queue->requestsCount(), 3);
    // Before any size is known, each request counts as one unit, so three requests give totals of
    // 3 for both download and upload.
    EXPECT_EQ(h.queue->totalBytesToDownload(), 3u);
    EXPECT_EQ(h.queue->totalBytesToUpload(), 3u);
    ASSERT_TRUE(h.runBatch());
    pumpUntil(h.main.loop(), [] { return false; }, 0.1);   // nothing more may come
    EXPECT_EQ(h.listener->started, 3);
    EXPECT_EQ(h.listener->finished, 3);
    EXPECT_EQ(h.listener->queueFinished, 1);
    EXPECT_EQ(h.listener->endedAtEnd, 3);   // the batch ended after the third
    EXPECT_EQ(h.listener->downloadTotalAtEnd, 3u);
    EXPECT_EQ(h.listener->uploadTotalAtEnd, 3u);
    EXPECT_EQ(h.listener->downloadedAtEnd, 3u);
    EXPECT_EQ(h.queue->requestsCount(), 0);
}

TEST(NetworkQueue, AFailureCancelsTheRestUnlessTold) {
    // The test runs once with cancelling on failure and once without, each run with a fresh
    // harness and gate.
    for (bool cancelOnFailure : {true, false}) {
        SCOPED_TRACE(cancelOnFailure);
        QueueHarness h;
        Gate gate;
        // The two good requests are answered only once the third has failed (when
        // they are still there to be answered).
        ScriptedServer held([&gate](Peer& peer) {
            if (!peer.readRequest()) return;
            gate.wait();
            peer.send(response(200, "late"));
        });
        // Scripts still held go when the test is done, before the server joins them.
        const struct OpenAtTheEnd {
            Gate& gate;
            ~OpenAtTheEnd() { gate.openNow(); }
        } openAtTheEnd{gate};
        // Without cancelling, the held requests are released once the refused one fails, so they
        // finish with "late". With cancelling, the gate opens only at the end of the test, after
        // those requests are already cancelled.
        if (!cancelOnFailure) h.listener->onFailure = [&gate] { gate.openNow(); };
        h.queue->setShouldCancelAllRequestsOnFailure(cancelOnFailure);
        auto first = h.add(held.url("/a"));
        auto second = h.add(held.url("/b"));
        h.add("http://127.0.0.1:9/refused");   // nothing listens on the discard port
        ASSERT_TRUE(h.runBatch());
        EXPECT_EQ(h.listener->queueFinished, 1);
        EXPECT_EQ(h.listener->endedAtEnd, 3);
        if (cancelOnFailure) {
            // All three fail: the refused one and the two cancelled ones, whose error code is 4.
            // Every byte counter of the queue is back to zero.
            EXPECT_EQ(h.listener->failed, 3);
            ASSERT_TRUE(first->error());
            EXPECT_EQ(first->error()->code, 4);
            EXPECT_EQ(h.queue->totalBytesToDownload(), 0u);
            EXPECT_EQ(h.queue->totalBytesToUpload(), 0u);
            EXPECT_EQ(h.queue->bytesDownloadedSoFar(), 0u);
            EXPECT_EQ(h.queue->bytesUploadedSoFar(), 0u);
        } else {
            EXPECT_EQ(h.listener->failed, 1);
            EXPECT_EQ(h.listener->finished, 2);
            EXPECT_EQ(second->responseString(), "late");
        }
    }
}

TEST(NetworkQueue, AccurateProgressAsksForSizesBeforeTheBatchRuns) {
    QueueHarness h;
    ScriptedServer server([&server](Peer& peer) {
        while (auto r = peer.readRequest()) {
            server.record(*r);
            // Every answer declares 1000 bytes: HEAD gets an empty body and GET gets 1000 bytes.
            peer.send(response(200, r->method == "HEAD" ? "" : std::string(1000, 'x'), {"Content-Length: 1000"}, false));
        }
    });
    // With accurate progress, a request added before go is first sized by a HEAD request. Its
    // total comes from that answer and is not added again from the GET.
    h.queue->setShowAccurateProgress(true);
    auto before = h.add(server.url("/early"));
    ASSERT_TRUE(h.runBatch());
    EXPECT_EQ(before->responseData()->size(), 1000u);
    EXPECT_EQ(h.listener->downloadTotalAtEnd, 1000u);   // learnt once, not again from the GET
    EXPECT_EQ(h.listener->downloadedAtEnd, 1000u);

    // Added to a running queue: no HEAD request first.
    h.listener->queueFinished = 0;
    h.add(server.url("/late"));
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return h.listener->queueFinished > 0; }));
    std::vector<std::string> seen;
    for (const auto& r : server.requests()) seen.push_back(r.method + " " + r.target);
    // The exact order shows that /late got no HEAD.
    EXPECT_EQ(seen, (std::vector<std::string>{"HEAD /early", "GET /early", "GET /late"}));
}

TEST(NetworkQueue, TheDelegateAnswersForRequestsWithoutOne) {
    QueueHarness h;
    BasicAuthServer server("queue realm", "ann", "right");
    // Credentials are set on the request and retried from inside the callback, so the server is
    // asked once more and answers for the supplied user.
    h.listener->answer = [](HTTPRequest& r) {
        r.setUsername("ann");
        r.setPassword("right");
        r.retryUsingSuppliedCredentials();
    };
    auto r = h.add(server.url("/private"));
    // The loopback server speaks plain HTTP, so Basic authentication over it has to be allowed
    // explicitly.
    r->setAllowBasicAuthenticationOverPlainHTTP(true);
    ASSERT_TRUE(h.runBatch());
    EXPECT_EQ(h.listener->asked, 1);
    EXPECT_EQ(r->responseString(), "hello ann");

    // Without an answering delegate the request does not wait for one.
    h.queue->setDelegate(std::weak_ptr<NetworkQueueDelegate>());
    EXPECT_FALSE(h.queue->answersAuthentication());
}

TEST(NetworkQueue, ResetKeepsTheRedirectSelectorAndOnlyRequestsAreAdded) {
    QueueHarness h;
    h.queue->setRequestWillRedirectSelector(&HTTPRequestDelegate::willRedirectToURL);
    // With both the redirect selector and a delegate set, redirects are confirmed. reset suspends
    // the queue and drops the delegate but keeps the selector, which turns this false.
    EXPECT_TRUE(h.queue->confirmsRedirects());
    h.queue->reset();
    EXPECT_TRUE(h.queue->isSuspended());
    EXPECT_FALSE(h.queue->delegate());
    EXPECT_EQ(h.queue->requestWillRedirectSelector(), &HTTPRequestDelegate::willRedirectToURL);
    EXPECT_FALSE(h.queue->confirmsRedirects());   // no delegate to confirm

    // A non-request operation is refused with an error, and neither count grows.
    auto refused = h.queue->addOperation(std::make_shared<foundation::BlockOperation>([] {}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->description, "Attempted to add an object that was not an HTTPRequest to an NetworkQueue");
    EXPECT_EQ(h.queue->requestsCount(), 0);
    EXPECT_EQ(h.queue->operationCount(), 0u);
}
