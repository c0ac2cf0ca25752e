// Connections against the scripted server: answers, time-outs, retries,
// kept connections, cancelling and TLS.
#include <gtest/gtest.h>

#include <atomic>

#include <http/TlsSettings.h>

#include "LoopbackServer.h"
#include "RequestTestSupport.h"
#include "ScriptedServer.h"
#include "TestCertificates.h"

using namespace net;
using namespace testsupport;

namespace {

// Answers every request on a connection, keeping it open.
ScriptedServer::Script keepAliveServer(ScriptedServer*& self, std::function<std::string(const ReceivedRequest&)> answer) {
    return [&self, answer](Peer& peer) {
        while (auto r = peer.readRequest()) {
            self->record(*r);
            if (!peer.send(answer(*r))) return;
        }
    };
}

}  // namespace

TEST(HTTPRequestConnection, NotFoundFinishesWithItsStatus) {
    RequestHarness h;
    ScriptedServer* s = nullptr;
    ScriptedServer server(keepAliveServer(s, [](const ReceivedRequest&) { return response(404, "missing"); }));
    s = &server;
    auto r = h.make(server.url("/nothing"));
    // Delegate first, then the block, both on the main thread.
    std::vector<std::string> order;
    r->setCompletionBlock([&] {
        const bool afterDelegate = h.recorder->finished == 1;
        order.push_back(foundation::RunLoop::isMainThread() && afterDelegate ? "finished" : "finished out of place");
    });
    r->setHeadersReceivedBlock([&](const HeaderMap&) { order.push_back(h.recorder->finished ? "late headers" : "headers"); });
    ASSERT_TRUE(h.run(r));
    EXPECT_EQ(h.recorder->finished, 1);
    EXPECT_EQ(h.recorder->failed, 0);
    EXPECT_EQ(r->responseStatusCode(), 404);
    EXPECT_EQ(r->responseString(), "missing");
    EXPECT_EQ(h.recorder->started, 1);
    EXPECT_EQ(h.recorder->headers.at("content-length"), "7");
    EXPECT_EQ(h.recorder->offMainThread.load(), 0);
    EXPECT_EQ(order, (std::vector<std::string>{"headers", "finished"}));
}

TEST(HTTPRequestConnection, ChallengeNobodyAnswersFailsAsAuthenticationNeeded) {
    for (int status : {401, 407}) {
        SCOPED_TRACE(status);
        RequestHarness h;
        ScriptedServer* s = nullptr;
        ScriptedServer server(keepAliveServer(s, [status](const ReceivedRequest&) {
            return response(status, "who are you", {"WWW-Authenticate: Basic realm=\"r\"", "Proxy-Authenticate: Basic realm=\"r\""});
        }));
        s = &server;
        auto r = h.make(server.url("/private"));
        ASSERT_TRUE(h.run(r));
        EXPECT_EQ(h.recorder->failed, 1);
        EXPECT_EQ(errorCode(*r), 3);
        EXPECT_EQ(r->error()->description, "Authentication needed");
        EXPECT_EQ(r->responseStatusCode(), status);
    }
}

TEST(HTTPRequestConnection, SilentServerTimesOutWithinAQuarterSecondOfTheTimeOut) {
    RequestHarness h;
    SilentServer server;
    auto r = h.make(server.url("/silent"));
    r->setTimeOutSeconds(2.0);
    r->startAsynchronous();
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return server.seen.load() == 1; }));
    settleRequestThread();
    // The clock goes no further than a quarter second past the time-out; the request must end
    // from there (its connection is closed in real time, which a busy machine may take a while for).
    // It moves by the request's own interval between its checks, so it lands on each check
    // exactly whatever its value: twentieths of a second added to a clock that earlier tests (and
    // earlier passes of a repeated run) moved thousands of seconds fall a hair short of the check
    // at 2.25 s, which then never came.
    int checks = 0;
    for (; checks < 9 && !r->isComplete(); ++checks) advanceAndSettle(0.25);
    ASSERT_TRUE(h.waitForEnd());
    EXPECT_EQ(h.recorder->failed, 1);
    EXPECT_EQ(errorCode(*r), 2);
    EXPECT_EQ(r->error()->description, "The request timed out");
    EXPECT_GE(checks, 8);   // not before the time-out
}

TEST(HTTPRequestConnection, BodyNotYetMeasuredGetsHalfAsLongAgain) {
    RequestHarness h;
    SilentServer server;
    auto r = h.make(server.url("/upload"));
    r->appendPostData(bytesOf("name=value"));
    r->setTimeOutSeconds(2.0);
    r->startAsynchronous();
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return server.seen.load() == 1; }));
    settleRequestThread();
    advanceAndSettle(0.25);   // the first tick sees the body go out: a sign of life
    advanceAndSettle(2.5);    // idle 2.5 s: past the time-out, not past 1.5 times it
    EXPECT_FALSE(r->isComplete());
    advanceAndSettle(0.75);
    ASSERT_TRUE(h.waitForEnd());
    EXPECT_EQ(errorCode(*r), 2);
}

TEST(HTTPRequestConnection, TimeOutRetriesThenFails) {
    RequestHarness h;
    SilentServer server;
    auto r = h.make(server.url("/silent"));
    r->setTimeOutSeconds(1.0);
    r->setNumberOfTimesToRetryOnTimeout(2);
    r->startAsynchronous();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return server.seen.load() == attempt; })) << "attempt " << attempt;
        settleRequestThread();
        advanceAndSettle(1.25);
    }
    ASSERT_TRUE(h.waitForEnd());
    EXPECT_EQ(errorCode(*r), 2);
    EXPECT_EQ(r->retryCount(), 2);
    EXPECT_EQ(server.connectionCount(), 3);
}

TEST(HTTPRequestConnection, ZeroTimeOutNeverTimesOut) {
    RequestHarness h;
    SilentServer server;
    auto r = h.make(server.url("/silent"));
    r->setTimeOutSeconds(0);
    r->startAsynchronous();
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return server.seen.load() == 1; }));
    advanceAndSettle(1000);
    EXPECT_FALSE(r->isComplete());
    r->cancel();
    ASSERT_TRUE(h.waitForEnd());
}

// The rest of the body came while the request thread was busy for longer than the time-out, or
// than the floor's stretch (its clock moved on inside a task of its own, as a loaded machine's or
// a long inflate's would): the status check came due before the thread looked at the socket
// again, and took the peer for silent, or for trickling. What the peer sent is judged by what
// waits to be read too.
TEST(HTTPRequestConnection, AReaderBusyPastItsBoundsDoesNotBlameThePeer) {
    struct Case {
        const char* name;
        double timeOutSeconds;
        TransferFloor floor;
        double busySeconds;
    };
    const Case cases[] = {{"past the time-out", 2, {}, 3},
                          {"past the floor's stretch", 0, kAwaitedReplyFloor, kAwaitedReplyFloor.seconds + 1}};
    const std::string body(20000, 'b');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> sendTheRest{false}, restSent{false};
        ScriptedServer server([&](Peer& peer) {
            if (!peer.readRequest()) return;
            peer.send("HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + body.substr(0, 10000));
            if (!testkit::pollUntil([&] { return sendTheRest.load(); })) return;
            restSent = peer.send(body.substr(10000));
            peer.stayQuiet();
        });
        RequestHarness h;
        auto r = h.make(server.url("/body"));
        r->setTimeOutSeconds(c.timeOutSeconds);
        r->setTransferFloor(c.floor);
        r->startAsynchronous();
        ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return r->totalBytesRead() == 10000; }));
        advanceAndSettle(0.25);   // the floor weighs what came so far
        HTTPRequest::performOnRequestThread([&] {
            sendTheRest = true;
            // On loopback what was sent is in the request's socket.
            ASSERT_TRUE(testkit::pollUntil([&] { return restSent.load(); }));
            requestClock().advance(c.busySeconds);
        }, foundation::RunLoop::Wait::UntilDone);
        ASSERT_TRUE(h.waitForEnd());
        EXPECT_EQ(errorCode(*r), 0);
        EXPECT_EQ(h.recorder->finished, 1);
        EXPECT_TRUE(r->responseString() == body) << "the whole body";
    }
}

// Sends the head of a long body, then `bytesPerTick` more each time the test lets it; or, after
// `silentTicks`, the head with the first bytes.
struct TricklingServer : ScriptedServer {
    explicit TricklingServer(size_t bytesPerTick, int silentTicks = 0)
        : ScriptedServer([this, bytesPerTick, silentTicks](Peer& peer) {
              if (!peer.readRequest()) return;
              const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n";
              if (silentTicks == 0 && !peer.send(head)) return;
              for (int sent = 0;; ++sent) {
                  std::unique_lock lock(mutex);
                  if (!letThrough.wait_for(lock, std::chrono::duration<double>(kPeerPatienceSeconds),
                                           [&] { return ticks > sent || over; }) || over)
                      return;
                  lock.unlock();
                  if (sent < silentTicks) continue;
                  const std::string bytes(bytesPerTick, 'x');
                  if (!peer.send(sent == silentTicks && silentTicks > 0 ? head + bytes : bytes)) return;
              }
          }) {}
    ~TricklingServer() { end(); }
    void tick() {
        std::lock_guard lock(mutex);
        ++ticks;
        letThrough.notify_all();
    }
    void end() {
        std::lock_guard lock(mutex);
        over = true;
        letThrough.notify_all();
    }
    std::mutex mutex;
    std::condition_variable letThrough;
    int ticks = 0;
    bool over = false;
};

// The time-out counts silence only, so a reply that trickles never ends by it. A transfer floor
// ends one that brings less than its rate over its stretch, never one that keeps up however
// slowly, even after the server thought a while before its first byte (the time-out's to bound),
// and a request without a floor keeps the library's own rule.
TEST(HTTPRequestConnection, ATransferFloorEndsATrickleButNotASlowSteadyReply) {
    constexpr double kTick = 0.25;
    struct Case {
        const char* what;
        size_t bytesEveryFourTicks;
        bool withFloor;
        bool ends;
        int silentSeconds = 0;
    };
    const Case cases[] = {
        {"a byte a second", 1, true, true},
        {"a slow link", 4 * 300, true, false},
        {"a byte a second, no floor", 1, false, false},
        {"300 bytes a second after 14 s of thought", 300, true, false, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RequestHarness h;
        TricklingServer server(c.bytesEveryFourTicks, c.silentSeconds);
        auto r = h.make(server.url("/trickle"));
        if (c.withFloor) r->setTransferFloor(kAwaitedReplyFloor);
        r->setTimeOutSeconds(20);
        r->startAsynchronous();
        ASSERT_TRUE(pumpUntil(h.main.loop(), [&] {
            return c.silentSeconds == 0 ? !h.recorder->headers.empty() : server.connectionCount() == 1;
        }));
        double endedAt = -1;
        for (int tick = 1; tick <= int(2 * kAwaitedReplyFloor.seconds / kTick) && endedAt < 0; ++tick) {
            if (tick % 4 == 0) {
                const uint64_t before = r->totalBytesRead();
                server.tick();
                if (tick / 4 > c.silentSeconds) {
                    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return r->totalBytesRead() > before; }));
                }
            }
            advanceAndSettle(kTick);
            if (r->isComplete()) endedAt = tick * kTick;
        }
        if (!c.ends) {
            EXPECT_LT(endedAt, 0) << "ended at " << endedAt << " s";
            r->cancel();
            server.end();
            ASSERT_TRUE(h.waitForEnd());
            continue;
        }
        ASSERT_TRUE(h.waitForEnd());
        EXPECT_EQ(errorCode(*r), 2);
        EXPECT_EQ(r->error()->description, "The request timed out");
        EXPECT_GE(endedAt, kAwaitedReplyFloor.seconds);
        EXPECT_LE(endedAt, kAwaitedReplyFloor.seconds + 2 * kTick);
    }
}

TEST(HTTPRequestConnection, KeptConnectionIsSharedAndAnotherPortGetsTheNextId) {
    RequestHarness h;
    ScriptedServer* s1 = nullptr;
    ScriptedServer* s2 = nullptr;
    ScriptedServer one(keepAliveServer(s1, [](const ReceivedRequest&) { return response(200, "one"); }));
    ScriptedServer two(keepAliveServer(s2, [](const ReceivedRequest&) { return response(200, "two"); }));
    s1 = &one;
    s2 = &two;
    auto first = h.make(one.url("/a"));
    ASSERT_TRUE(h.run(first));
    EXPECT_TRUE(first->connectionCanBeReused());
    h.recorder->finished = 0;
    auto second = h.make(one.url("/b"));
    ASSERT_TRUE(h.run(second));
    h.recorder->finished = 0;
    auto third = h.make(two.url("/c"));
    ASSERT_TRUE(h.run(third));
    ASSERT_TRUE(first->connectionID() && second->connectionID() && third->connectionID());
    EXPECT_EQ(*first->connectionID(), *second->connectionID());
    EXPECT_EQ(*third->connectionID(), *second->connectionID() + 1);
    EXPECT_EQ(one.connectionCount(), 1);
    EXPECT_EQ(second->responseString(), "one");
    EXPECT_EQ(third->responseString(), "two");
}

TEST(HTTPRequestConnection, KeepAliveHeadersDecideReuse) {
    struct Case {
        const char* what;
        std::string version;
        std::vector<std::string> headers;
        bool reusable;
        double timeout;
    };
    const Case cases[] = {
        {"keep-alive 15/100", "1.1", {"Keep-Alive: timeout=15, max=100"}, true, 15},
        {"max 5 is too few", "1.1", {"Keep-Alive: timeout=15, max=5"}, false, 60},
        {"1.0 without keep-alive", "1.0", {}, false, 60},
        {"1.0 with keep-alive", "1.0", {"Connection: keep-alive"}, true, 60},
        {"close", "1.1", {"Connection: close"}, false, 60},
        {"plain 1.1", "1.1", {}, true, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RequestHarness h;
        ScriptedServer server([&](Peer& peer) {
            if (!peer.readRequest()) return;
            std::string answer = response(200, "x", c.headers);
            answer.replace(5, 3, c.version);
            peer.send(answer);
            peer.stayQuiet();
        });
        auto r = h.make(server.url("/k"));
        ASSERT_TRUE(h.run(r));
        EXPECT_EQ(r->connectionCanBeReused(), c.reusable);
        EXPECT_EQ(r->persistentConnectionTimeoutSeconds(), c.timeout);
    }
}

TEST(HTTPRequestConnection, ExpiredRecordIsNeverReused) {
    RequestHarness h;
    ScriptedServer* s = nullptr;
    ScriptedServer server(keepAliveServer(s, [](const ReceivedRequest&) { return response(200, "ok", {"Keep-Alive: timeout=1, max=100"}); }));
    s = &server;
    auto first = h.make(server.url("/a"));
    ASSERT_TRUE(h.run(first));
    advanceAndSettle(1.5);
    h.recorder->finished = 0;
    auto second = h.make(server.url("/b"));
    ASSERT_TRUE(h.run(second));
    EXPECT_NE(*first->connectionID(), *second->connectionID());
    EXPECT_EQ(server.connectionCount(), 2);
}

TEST(HTTPRequestConnection, LostKeptConnectionIsRetriedOnceOnANewOne) {
    // The server says keep-alive but closes after its first answer; later
    // connections answer, or die unanswered too.
    for (bool laterConnectionsAnswer : {true, false}) {
        SCOPED_TRACE(laterConnectionsAnswer ? "the new connection answers" : "the new connection is lost too");
        RequestHarness h;
        ScriptedServer server([&](Peer& peer) {
            auto r = peer.readRequest();
            if (!r) return;
            server.record(*r);
            if (peer.connectionNumber == 1 || laterConnectionsAnswer) {
                peer.send(response(200, "fresh" + std::to_string(peer.connectionNumber)));
                peer.close();
                return;
            }
            peer.reset();
        });
        auto first = h.make(server.url("/a"));
        ASSERT_TRUE(h.run(first));
        ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return server.connectionCount() == 1; }));
        h.recorder->finished = 0;
        // A POST may go again: the failure is the kept connection's, not the server's answer.
        auto second = h.make(server.url("/b"));
        second->setRequestMethod("POST");
        second->setShouldAttemptPersistentConnection(true);
        ASSERT_TRUE(h.run(second));
        EXPECT_EQ(second->retryCount(), 1);
        if (laterConnectionsAnswer) {
            EXPECT_EQ(h.recorder->finished, 1) << (second->error() ? second->error()->description : "");
            EXPECT_EQ(second->responseString(), "fresh2");
        } else {
            EXPECT_EQ(h.recorder->failed, 1);
            EXPECT_EQ(errorCode(*second), 1);
            EXPECT_EQ(second->error()->description, "A connection failure occurred");
            const auto seen = server.requests();
            EXPECT_LE(std::count_if(seen.begin(), seen.end(), [](const ReceivedRequest& r) { return r.target == "/b"; }), 1);
        }
    }
}

TEST(HTTPRequestConnection, PostOnAFreshConnectionIsNeverSentTwice) {
    RequestHarness h;
    std::atomic<int> posts{0};
    ScriptedServer server([&](Peer& peer) {
        auto r = peer.readRequest();
        if (r && r->method == "POST") ++posts;
        if (r && r->method == "GET" && peer.connectionNumber > 1) {
            peer.send(response(200, "second try"));
            return;
        }
        peer.reset();   // processed, then the connection dies before the answer
    });
    auto post = h.make(server.url("/comment"));
    post->appendPostData(bytesOf("text=hello"));
    ASSERT_TRUE(h.run(post));
    EXPECT_EQ(errorCode(*post), 1);
    EXPECT_EQ(posts.load(), 1);

    h.recorder->failed = 0;
    auto get = h.make(server.url("/list"));
    ASSERT_TRUE(h.run(get));
    EXPECT_EQ(h.recorder->finished, 1);
    EXPECT_EQ(get->responseString(), "second try");
}

TEST(HTTPRequestConnection, CancelReportsTheCancelCode) {
    RequestHarness h;
    SilentServer server;
    auto r = h.make(server.url("/slow"));
    r->startAsynchronous();
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return server.seen.load() == 1; }));
    r->cancel();
    ASSERT_TRUE(h.waitForEnd());
    EXPECT_EQ(h.recorder->failed, 1);
    EXPECT_EQ(errorCode(*r), 4);
    EXPECT_EQ(r->error()->description, "The request was cancelled");
    EXPECT_TRUE(r->isCancelledRequest());
}

TEST(HTTPRequestConnection, ClearedDelegateHearsNothingAfterCancel) {
    RequestHarness h;
    ScriptedServer server([&](Peer& peer) {
        peer.readRequest();
        peer.stayQuiet();
    });
    auto r = h.make(server.url("/slow"));
    r->startAsynchronous();
    r->clearDelegatesAndCancel();
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return r->isCancelledRequest(); }));
    pumpUntil(h.main.loop(), [] { return false; }, 0.1);
    EXPECT_EQ(h.recorder->failed, 0);
    EXPECT_EQ(h.recorder->finished, 0);
}

TEST(HTTPRequestConnection, UnknownCertificateFailsWithTheSslMessage) {
    RequestHarness h;
    auto certs = TestCertificates::create();
    ASSERT_FALSE(certs.caCertFile.empty());
    LoopbackServer server(certs.serverCertFile, certs.serverKeyFile);
    server.server().Get("/s", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    server.start();
    auto r = h.make(server.url("/s"));
    ASSERT_TRUE(h.run(r));
    EXPECT_EQ(errorCode(*r), 1);
    EXPECT_EQ(r->error()->description,
              "A connection failure occurred: SSL problem (Possible causes may include a bad/expired/self-signed certificate, "
              "clock set to wrong date)");
    ASSERT_TRUE(r->error()->underlying);
    EXPECT_EQ(r->error()->underlying->code, -9807);
    certs.remove();
}

TEST(HTTPRequestConnection, SynchronousRequestRunsOnTheCallersLoop) {
    RequestHarness h;
    LoopbackServer server;
    server.server().Get("/sync", [](const httplib::Request&, httplib::Response& res) { res.set_content("done", "text/plain"); });
    server.start();
    auto r = h.make(server.url("/sync"));
    r->startSynchronous();
    EXPECT_TRUE(r->isComplete());
    EXPECT_FALSE(r->isInProgress());
    EXPECT_EQ(r->responseString(), "done");
    ASSERT_TRUE(h.waitForEnd());   // the report still arrives on the main loop
    EXPECT_EQ(h.recorder->finished, 1);
}
