/*
 * Drives ReadStream end to end against local servers: LoopbackServer, backed by an HTTP library,
 * and ScriptedServer, whose per-connection callback writes raw bytes or resets. Each Exchange
 * builds a stream with a client that drains bytes at each event and records end or error; run
 * schedules it on the loop, opens it and pumps until either flag is set. The tests cover plain and
 * chunked bodies, large bodies at several reading paces, the share moved per loop pass, connection
 * sharing by stream id, resets, TLS trust, and both proxy forms.
 */
#include <gtest/gtest.h>

#include <foundation/RunLoop.h>

#include <atomic>
#include <chrono>
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include <testkit/Patience.h>

#include "LoopbackServer.h"
#include "ScriptedServer.h"
#include "TestCertificates.h"
#include "http/ReadStream.h"

using namespace http;
using testsupport::LoopbackServer;
using testsupport::Peer;
using testsupport::ScriptedServer;

namespace {

// Runs the loop until done() or the patience's real-time bound.
bool pumpUntil(foundation::RunLoop& loop, const std::function<bool()>& done, double seconds = testkit::seconds()) {
    // A deadline on the steady clock, so a stream that never settles fails the test instead of
    // hanging it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Short slices of at most 0.02 s, so done() is checked often.
        loop.run(foundation::kDefaultRunLoopMode, 0.02, true);
    }
    return true;
}

// Counts entries under /proc/self/fd, including the dot entries and opendir's own descriptor, but
// only ever against a second count taken the same way, so those cancel.
size_t openDescriptors() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// One exchange on a stream: reads the whole body and remembers the final event.
struct Exchange {
    std::shared_ptr<ReadStream> stream;
    std::string body;
    bool ended = false;
    bool failed = false;

    Exchange(const std::string& url, uint16_t port, StreamProperties props = {}, std::string method = "GET") {
        const bool secure = url.rfind("https", 0) == 0;
        Target t{secure ? "https" : "http", "127.0.0.1", port, url.substr(url.find('/', 8))};
        stream = ReadStream::create(RequestMessage(std::move(method), t));
        stream->setProperties(std::move(props));
        // Reads until read returns 0 or less, so one event takes everything buffered.
        stream->setClient(kEventHasBytesAvailable | kEventEndEncountered | kEventErrorOccurred, [this](StreamEvent e) {
            if (e == kEventHasBytesAvailable) {
                uint8_t buf[4096];
                long n;
                while ((n = stream->read(buf, sizeof buf)) > 0) body.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
            }
            if (e == kEventEndEncountered) ended = true;
            if (e == kEventErrorOccurred) failed = true;
        });
    }
    // The client was set in the constructor; tests that swap it do so before run so the new one
    // sees every event.
    bool run(foundation::RunLoop& loop) {
        stream->scheduleInRunLoop(loop, std::string(foundation::kDefaultRunLoopMode));
        stream->open();
        return pumpUntil(loop, [this] { return ended || failed; });
    }
};

}  // namespace

TEST(ReadStream, ReadsOrdinaryAndChunkedAnswers) {
    auto& loop = foundation::RunLoop::current();
    // Taken before the server exists, so both the server's and the streams' descriptors must be
    // gone after the block.
    const size_t fdsBefore = openDescriptors();
    {
        LoopbackServer server;
        server.server().Get("/plain", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        server.server().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset < 30000) {
                    std::string piece(1000, static_cast<char>('a' + offset / 1000 % 26));
                    sink.write(piece.data(), piece.size());
                } else {
                    sink.done();
                }
                return true;
            });
        });
        server.start();
        Exchange plain(server.url("/plain"), server.port());
        ASSERT_TRUE(plain.run(loop));
        EXPECT_TRUE(plain.ended);
        EXPECT_EQ(plain.body, "hello");
        ASSERT_NE(plain.stream->responseHead(), nullptr);
        EXPECT_EQ(plain.stream->responseHead()->statusCode, 200);

        Exchange chunked(server.url("/chunked"), server.port());
        ASSERT_TRUE(chunked.run(loop));
        EXPECT_TRUE(chunked.ended);
        EXPECT_EQ(chunked.body.size(), 30000u);
        EXPECT_EQ(chunked.body.substr(1000, 3), "bbb");
    }
    // Server gone too: whatever is still open was left by the streams.
    EXPECT_EQ(openDescriptors(), fdsBefore);
}

// Bodies far beyond what the stream reads ahead, plain and in small chunks, reach clients that
// take a little at each event, everything at once, or pieces onto the end of their own body.
TEST(ReadStream, HandsOverLargeBodiesWholeAtAnyPace) {
    auto& loop = foundation::RunLoop::current();
    // 3 MiB whose byte at i is i * 131 % 251, so a lost, doubled or shifted piece breaks the
    // comparison.
    std::string big(3 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
    LoopbackServer server;
    server.server().Get("/plain", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(big, "application/octet-stream");
    });
    server.server().Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
            // 7001-byte chunks, so chunk edges never line up with the readers' piece sizes.
            if (offset < big.size()) sink.write(big.data() + offset, std::min<size_t>(7001, big.size() - offset));
            else sink.done();
            return true;
        });
    });
    server.start();
    struct Pace {
        const char* name;
        size_t piece;     // taken at an event
        bool appending;   // with readAppending
    };
    // Three paces: one 1000-byte read per event, reads until empty, and readAppending of up to 256
    // KiB per event.
    for (const Pace& pace : {Pace{"a little", 1000, false}, Pace{"all", SIZE_MAX, false}, Pace{"appending", 262144, true}}) {
        for (const char* path : {"/plain", "/chunked"}) {
            SCOPED_TRACE(std::string(pace.name) + " " + path);
            Exchange exchange(server.url(path), server.port());
            std::vector<uint8_t> appended;
            exchange.stream->setClient(kEventHasBytesAvailable | kEventEndEncountered | kEventErrorOccurred,
                                       [&](StreamEvent e) {
                if (e == kEventHasBytesAvailable && pace.appending) {
                    exchange.stream->readAppending(appended, pace.piece);
                } else if (e == kEventHasBytesAvailable) {
                    // Even the "all" pace reads into a buffer capped at 1 MiB, looping until the
                    // stream is empty.
                    std::vector<uint8_t> piece(std::min<size_t>(pace.piece, 1 << 20));
                    for (long n; (n = exchange.stream->read(piece.data(), piece.size())) > 0;) {
                        exchange.body.append(reinterpret_cast<char*>(piece.data()), size_t(n));
                        // Bounded paces stop after one read, leaving bytes behind, so the stream
                        // must raise another event to deliver the rest.
                        if (pace.piece != SIZE_MAX) break;
                    }
                }
                if (e == kEventEndEncountered) exchange.ended = true;
                if (e == kEventErrorOccurred) exchange.failed = true;
            });
            ASSERT_TRUE(exchange.run(loop));
            EXPECT_TRUE(exchange.ended);
            // readAppending filled its own vector; it is copied into body only for the comparison.
            if (pace.appending) exchange.body.assign(appended.begin(), appended.end());
            EXPECT_TRUE(exchange.body == big) << exchange.body.size() << " bytes";
        }
    }
}

// A body that always has bytes waiting (a photo over loopback from a server faster than its
// reader) is read a share at a time: each pass of the loop moves a bounded part of it, so the
// thread's other connections and timers come round often. A pump read on while bytes came, up to
// 16 MB a turn of the loop: on a starved thread that took seconds, and the peers of the other
// connections, finding no room to write for that long, gave them up.
TEST(ReadStream, ALargeBodyIsReadAShareAtATurnOfTheLoop) {
    // 32 MiB, sent below in 1 MiB writes, far more than one pass should move.
    constexpr size_t kBody = 32 << 20;
    ScriptedServer server([&](Peer& peer) {
        if (!peer.readRequest()) return;
        peer.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n");
        const std::string piece(1 << 20, 'p');
        // Stops sending once a send fails, for example when the client has gone.
        for (size_t sent = 0; sent < kBody && peer.send(piece);) sent += piece.size();
    });
    auto& loop = foundation::RunLoop::current();
    Exchange exchange(server.url("/photo"), server.port());
    // Taking a request library's piece at each event.
    exchange.stream->setClient(kEventHasBytesAvailable | kEventEndEncountered | kEventErrorOccurred, [&](StreamEvent e) {
        if (e == kEventHasBytesAvailable) {
            std::vector<uint8_t> piece(256 * 1024);
            // One read of up to 256 KiB per event, so the rest arrives only if the stream signals
            // again.
            const long n = exchange.stream->read(piece.data(), piece.size());
            if (n > 0) exchange.body.append(reinterpret_cast<char*>(piece.data()), size_t(n));
        }
        if (e == kEventEndEncountered) exchange.ended = true;
        if (e == kEventErrorOccurred) exchange.failed = true;
    });
    exchange.stream->scheduleInRunLoop(loop, std::string(foundation::kDefaultRunLoopMode));
    exchange.stream->open();
    // A timer that sets itself again fires once a pass of the loop: what came between two firings
    // came in one pass.
    size_t mostInAPass = 0, before = 0;
    foundation::Timer passes;
    // Records the body's growth since the last firing, then rearms itself with zero delay; passes
    // holds the timer so it can be stopped.
    std::function<void()> weigh = [&] {
        mostInAPass = std::max(mostInAPass, exchange.body.size() - before);
        before = exchange.body.size();
        passes = loop.addTimer(0, weigh);
    };
    weigh();
    ASSERT_TRUE(pumpUntil(loop, [&] { return exchange.ended || exchange.failed; }));
    // Stopped before weigh and the counters it captures go out of scope.
    passes.invalidate();
    EXPECT_TRUE(exchange.ended);
    EXPECT_EQ(exchange.body.size(), kBody);
    // A pump's share, and what the stream had read ahead, from the posted turn and the socket's.
    EXPECT_LE(mostInAPass, 2 * (ReadStream::kMostBytesPerPump + ReadStream::kMaxBufferedBytes));
}

TEST(ReadStream, StreamsWithOneIdShareTheirConnection) {
    ScriptedServer server([&](Peer& peer) {
        while (auto r = peer.readRequest()) peer.send(testsupport::response(200, "ok" + std::to_string(peer.connectionNumber)));
    });
    auto& loop = foundation::RunLoop::current();
    StreamProperties shared;
    // Sharing needs both a persistent connection and the same streamId on every stream.
    shared.attemptPersistentConnection = true;
    shared.streamId = 4242;
    Exchange first(server.url("/a"), server.port(), shared);
    ASSERT_TRUE(first.run(loop));
    Exchange second(server.url("/b"), server.port(), shared);
    ASSERT_TRUE(second.run(loop));
    // The second stream took over the connection the first had finished with.
    EXPECT_TRUE(second.stream->isConnectionReused());
    first.stream->close();   // the new owner keeps the connection
    StreamProperties other = shared;
    other.streamId = 4243;
    Exchange third(server.url("/c"), server.port(), other);
    ASSERT_TRUE(third.run(loop));
    // A different id opens a fresh connection, hence "ok2" and two connections in all.
    EXPECT_FALSE(third.stream->isConnectionReused());
    EXPECT_EQ(first.body, "ok1");
    EXPECT_EQ(second.body, "ok1");
    EXPECT_EQ(third.body, "ok2");
    EXPECT_EQ(server.connectionCount(), 2);
}

TEST(ReadStream, ResetBeforeAnswerIsAConnectionLossAndMidBodyAResetError) {
    ScriptedServer server([&](Peer& peer) {
        auto r = peer.readRequest();
        // /mid promises 1000 body bytes, sends 3, then resets; /before gets the reset with no
        // answer at all.
        if (r && r->target == "/mid") peer.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nabc");
        peer.reset();
    });
    auto& loop = foundation::RunLoop::current();
    Exchange before(server.url("/before"), server.port());
    ASSERT_TRUE(before.run(loop));
    ASSERT_TRUE(before.failed);
    EXPECT_EQ(before.stream->error().domain, ErrorDomain::Network);
    // A reset before any answer byte is reported as a network-domain connection loss.
    EXPECT_EQ(before.stream->error().code, network::kConnectionLost);

    Exchange mid(server.url("/mid"), server.port());
    ASSERT_TRUE(mid.run(loop));
    ASSERT_TRUE(mid.failed);
    EXPECT_FALSE(mid.ended);
    // Either the reset or the cut-short body is seen, depending on timing.
    EXPECT_TRUE(mid.stream->error().code == posix::kConnectionReset || mid.stream->error().code == network::kConnectionLost)
        << mid.stream->error().message;
}

TEST(ReadStream, TlsChecksTheCertificateUnlessTheCaIsTrusted) {
    // Generates a CA and a server certificate it signed; the CA is unknown to the system, so only
    // extraCaFile makes it trusted.
    auto certs = testsupport::TestCertificates::create();
    ASSERT_FALSE(certs.caCertFile.empty());
    LoopbackServer server(certs.serverCertFile, certs.serverKeyFile);
    server.server().Get("/s", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    server.start();
    auto& loop = foundation::RunLoop::current();

    Exchange unknown(server.url("/s"), server.port());
    ASSERT_TRUE(unknown.run(loop));
    ASSERT_TRUE(unknown.failed);
    EXPECT_EQ(unknown.stream->error().domain, ErrorDomain::OSStatus);
    // Without the extra CA the chain is refused with an OSStatus-domain code.
    EXPECT_EQ(unknown.stream->error().code, tls::kCertificateChainInvalid);

    StreamProperties trusting;
    trusting.tls.extraCaFile = certs.caCertFile;
    Exchange trusted(server.url("/s"), server.port(), trusting);
    ASSERT_TRUE(trusted.run(loop));
    EXPECT_TRUE(trusted.ended) << trusted.stream->error().message;
    EXPECT_EQ(trusted.body, "secret");
    certs.remove();
}

TEST(ReadStream, HttpsGoesThroughAProxyTunnel) {
    auto certs = testsupport::TestCertificates::create();
    ASSERT_FALSE(certs.caCertFile.empty());
    LoopbackServer origin(certs.serverCertFile, certs.serverKeyFile);
    origin.server().Get("/t", [](const httplib::Request&, httplib::Response& res) { res.set_content("tunnelled", "text/plain"); });
    origin.start();
    std::atomic<bool> sawConnect{false};
    ScriptedServer proxy([&](Peer& peer) {
        auto r = peer.readRequest();
        if (!r || r->method != "CONNECT" || r->target != "127.0.0.1:" + std::to_string(origin.port())) return;
        sawConnect = true;
        peer.send("HTTP/1.1 200 Connection established\r\n\r\n");
        // After the 200, bytes are relayed both ways, so the TLS handshake runs with the origin
        // through the tunnel.
        peer.relayTo(origin.port());
    });
    auto& loop = foundation::RunLoop::current();
    StreamProperties viaProxy;
    viaProxy.proxy = ProxySettings{"127.0.0.1", proxy.port(), ProxyKind::Http};
    viaProxy.tls.extraCaFile = certs.caCertFile;
    Exchange e(origin.url("/t"), origin.port(), viaProxy);
    ASSERT_TRUE(e.run(loop));
    EXPECT_TRUE(sawConnect.load());
    EXPECT_TRUE(e.ended) << e.stream->error().message;
    EXPECT_EQ(e.body, "tunnelled");
    certs.remove();
}

TEST(ReadStream, PlainProxyGetsTheAbsoluteUrl) {
    ScriptedServer proxy([&](Peer& peer) {
        if (auto r = peer.readRequest()) peer.send(testsupport::response(200, r->target));
    });
    auto& loop = foundation::RunLoop::current();
    StreamProperties viaProxy;
    viaProxy.proxy = ProxySettings{"127.0.0.1", proxy.port(), ProxyKind::Http};
    Exchange e("http://origin.test:81/x?y=1", 81, viaProxy);
    e.stream = ReadStream::create(RequestMessage("GET", Target{"http", "origin.test", 81, "/x?y=1"}));
    e.stream->setProperties(viaProxy);
    // The client must be set on the new stream as well, since the constructor set it on the
    // replaced one.
    e.stream->setClient(kEventHasBytesAvailable | kEventEndEncountered | kEventErrorOccurred, [&e](StreamEvent ev) {
        uint8_t buf[256];
        long n;
        while ((n = e.stream->read(buf, sizeof buf)) > 0) e.body.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        if (ev == kEventEndEncountered) e.ended = true;
        if (ev == kEventErrorOccurred) e.failed = true;
    });
    ASSERT_TRUE(e.run(loop));
    // The proxy echoes the request target as the body, so this shows the request line carried the
    // absolute URL.
    EXPECT_EQ(e.body, "http://origin.test:81/x?y=1");
}
