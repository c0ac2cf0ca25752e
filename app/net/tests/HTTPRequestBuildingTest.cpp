// What goes on the wire: method and length from the body, automatic headers,
// and progress reported for the body sent and the answer received.
#include <gtest/gtest.h>

#include <future>

#include <testkit/Patience.h>

#include "RequestTestSupport.h"
#include "ScriptedServer.h"

using namespace net;
using namespace testsupport;

namespace {

// Answers every request with 200 and records it.
struct EchoServer {
    // Serves one connection in a loop: each request is recorded before the answer, so last() sees
    // it once run() returns. The loop ends when the peer has no more requests or a send fails.
    ScriptedServer server{[this](Peer& peer) {
        while (auto r = peer.readRequest()) {
            server.record(*r);
            if (!peer.send(response(200, "ok"))) return;
        }
    }};
    // Returns a copy of the newest recorded request. Calling it before any request has arrived is
    // undefined, because back() is taken on an empty list.
    ReceivedRequest last() const { return server.requests().back(); }
};

}  // namespace

TEST(HTTPRequestBuilding, BodyDecidesMethodAndLength) {
    struct Case {
        const char* method;
        std::string body;
        const char* sentMethod;
        const char* length;
    };
    // A body turns GET and DELETE into POST while PUT keeps its method. An empty body sends no
    // length, so that case expects an empty header value.
    const Case cases[] = {
        {"GET", "abc", "POST", "3"},
        {"PUT", "abc", "PUT", "3"},
        {"POST", "", "POST", ""},
        {"DELETE", "x", "POST", "1"},
    };
    // One server serves every case. Each run() ends before the next case starts, so echo.last() is
    // always this case's request.
    EchoServer echo;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        RequestHarness h;
        auto r = h.make(echo.server.url("/m"));
        r->setRequestMethod(c.method);
        // Only a non-empty body is appended, so the POST case sends no body at all.
        if (!c.body.empty()) r->appendPostData(bytesOf(c.body));
        ASSERT_TRUE(h.run(r));
        const auto sent = echo.last();
        EXPECT_EQ(sent.method, c.sentMethod);
        EXPECT_EQ(sent.header("content-length"), c.length);
        EXPECT_EQ(sent.body, c.body);
    }
}

TEST(HTTPRequestBuilding, UserAgentAndCookieHeaders) {
    EchoServer echo;
    // The default user agent is process-wide and is reset to nullopt at the end of the test.
    // Precedence rises from the default, to the request's own string, to an explicit User-Agent
    // header.
    HTTPRequest::setDefaultUserAgentString(std::string("Library Default"));
    struct Case {
        const char* own;
        const char* field;
        const char* want;
    };
    const Case cases[] = {{"", "", "Library Default"}, {"Mine 1.0", "", "Mine 1.0"}, {"Mine 1.0", "Caller", "Caller"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        RequestHarness h;
        auto r = h.make(echo.server.url("/ua"));
        // Testing the first character stands for a non-empty string.
        if (*c.own) r->setUserAgentString(c.own);
        if (*c.field) r->addRequestHeader("User-Agent", c.field);
        // Cookies a=1 and b=2 are expected in insertion order, joined by "; ".
        for (const char* name : {"a", "b"}) {
            Cookie k;
            k.name = name;
            k.value = name[0] == 'a' ? "1" : "2";
            r->requestCookies().push_back(k);
        }
        ASSERT_TRUE(h.run(r));
        EXPECT_EQ(echo.last().header("user-agent"), c.want);
        EXPECT_EQ(echo.last().header("cookie"), "a=1; b=2");
    }
    HTTPRequest::setDefaultUserAgentString(std::nullopt);
}

TEST(HTTPRequestBuilding, SessionCookieWithTheSameNameReplacesTheOldOne) {
    // Session cookies are shared static state, cleared before and after so other tests start
    // empty.
    HTTPRequest::setSessionCookies(std::nullopt);
    auto cookie = [](const char* name, const char* value) {
        Cookie c;
        c.name = name;
        c.value = value;
        c.domain = "h";
        return c;
    };
    const Cookie a = cookie("id", "1"), other = cookie("x", "9"), b = cookie("id", "2");
    HTTPRequest::addSessionCookie(a);
    HTTPRequest::addSessionCookie(other);
    // b has the same name and domain as a, so it replaces a. The replacement ends up after x:
    // list[0] is x and list[1] is id=2, two entries in all.
    HTTPRequest::addSessionCookie(b);
    const auto list = HTTPRequest::sessionCookies();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "x");
    EXPECT_EQ(list[1].value, "2");
    HTTPRequest::setSessionCookies(std::nullopt);
}

namespace {
// Sums every report it receives. shrunkBy and sentWhenShrunk keep only the first negative
// upload-size change, so later shrinks cannot overwrite it.
struct Meter : ProgressDelegate {
    int64_t sent = 0, received = 0, uploadSize = 0, downloadSize = 0;
    int64_t shrunkBy = 0;            // the first size change below zero
    int64_t sentWhenShrunk = -1;     // what had been reported sent by then
    float lastProgress = -1;
    void setProgress(float p) override { lastProgress = p; }
    void didSendBytes(HTTPRequest&, int64_t n) override { sent += n; }
    void didReceiveBytes(HTTPRequest&, int64_t n) override { received += n; }
    void incrementUploadSizeBy(HTTPRequest&, int64_t n) override {
        uploadSize += n;
        if (n < 0 && shrunkBy == 0) {
            shrunkBy = -n;
            sentWhenShrunk = sent;
        }
    }
    void incrementDownloadSizeBy(HTTPRequest&, int64_t n) override { downloadSize += n; }
};

// A server that reads nothing of its connection until the test lets it go on.
struct HeldServer {
    // The script reads nothing until release() is called. If testkit::duration() passes without a
    // release, it returns untouched. go and released are declared before server, so they exist
    // before the script can run.
    explicit HeldServer(std::function<void(Peer&)> afterRelease)
        : server([this, afterRelease](Peer& peer) {
              if (released.wait_for(testkit::duration()) == std::future_status::ready) afterRelease(peer);
          }) {}
    // A second call throws std::future_error, as std::promise allows one value only.
    void release() { go.set_value(); }
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    ScriptedServer server;
};
}  // namespace

TEST(HTTPRequestBuilding, ProgressCountsBodyAndAnswer) {
    EchoServer echo;
    RequestHarness h;
    auto up = std::make_shared<Meter>();
    auto down = std::make_shared<Meter>();
    auto r = h.make(echo.server.url("/p"));
    r->appendPostData(bytesOf(std::string(1000, 'b')));
    r->setUploadProgressDelegate(up);
    r->setDownloadProgressDelegate(down);
    ASSERT_TRUE(h.run(r));
    // The last progress may still be on its way to the main thread.
    pumpUntil(h.main.loop(), [&] { return up->lastProgress == 1.0f && down->lastProgress == 1.0f; });
    EXPECT_EQ(up->uploadSize, 1000);
    EXPECT_EQ(up->sent, 1000);
    EXPECT_FLOAT_EQ(up->lastProgress, 1.0f);
    // The answer body "ok" is 2 bytes, so both the download size and the bytes received are 2.
    EXPECT_EQ(down->downloadSize, 2);
    EXPECT_EQ(down->received, 2);
    EXPECT_FLOAT_EQ(down->lastProgress, 1.0f);
}

// The bytes the platform takes at the first measurement of a large body sit in its buffers:
// they come off the upload size instead of counting as sent, nothing is reported for that
// measurement, later ones report the growth beyond them, and the bar still ends full.
TEST(HTTPRequestBuilding, FirstUploadMeasurementIsABufferNotProgress) {
    // Larger than what the loopback socket buffers take (a few megabytes) while nothing is read.
    const int64_t length = 8000000;
    HeldServer held([](Peer& peer) {
        if (peer.readRequest()) peer.send(response(200, "ok"));
    });
    // Keeps the server side's receive buffer small, so the 8,000,000-byte body cannot be taken in
    // whole while nothing is read.
    held.server.limitReceiveBuffer(4096);
    RequestHarness h;
    auto up = std::make_shared<Meter>();
    auto r = h.make(held.server.url("/upload"));
    r->appendPostData(bytesOf(std::string(static_cast<size_t>(length), 'u')));
    r->setUploadProgressDelegate(up);
    r->startAsynchronous();
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return held.server.connectionCount() == 1; }));
    // The server reads nothing, so the body stops in the socket buffers; a status tick measures it.
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] {
        advanceAndSettle(0.25);
        return up->shrunkBy > 0;
    }));
    held.release();
    ASSERT_TRUE(h.waitForEnd());
    pumpUntil(h.main.loop(), [&] { return up->lastProgress == 1.0f; });
    EXPECT_EQ(h.recorder->finished, 1);
    // Example: if 3,000,000 bytes sat in buffers at the first measurement, the upload size and the
    // bytes sent both end at 5,000,000.
    EXPECT_LT(up->shrunkBy, length);
    EXPECT_EQ(up->sentWhenShrunk, 0) << "the buffered bytes are not reported as sent";
    EXPECT_EQ(up->uploadSize, length - up->shrunkBy);
    EXPECT_EQ(up->sent, length - up->shrunkBy);
    EXPECT_FLOAT_EQ(up->lastProgress, 1.0f);
}

// Without a Content-Length nothing is reported while the answer arrives, and one step at the end.
TEST(HTTPRequestBuilding, DownloadWithoutLengthReportsOneStepAtTheEnd) {
    // Holds back the second half of the body until the test has checked that nothing was reported.
    std::promise<void> rest;
    std::shared_future<void> restSent = rest.get_future().share();
    ScriptedServer server([&](Peer& peer) {
        if (!peer.readRequest()) return;
        // The header has no Content-Length and says close, so the body ends only when the peer
        // closes.
        peer.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(30000, 'a'));
        if (restSent.wait_for(testkit::duration()) != std::future_status::ready) return;
        peer.send(std::string(30000, 'b'));
        peer.close();
    });
    RequestHarness h;
    auto down = std::make_shared<Meter>();
    auto r = h.make(server.url("/unsized"));
    r->setDownloadProgressDelegate(down);
    r->startAsynchronous();
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return !h.recorder->headers.empty(); }));
    // Four ticks make one simulated second, while the first 30000 bytes are already readable.
    for (int tick = 0; tick < 4; ++tick) advanceAndSettle(0.25);
    // The predicate is never true, so this just pumps the loop for 0.05 s to deliver any pending
    // progress report.
    pumpUntil(h.main.loop(), [] { return false; }, 0.05);
    EXPECT_EQ(down->received, 0);
    rest.set_value();
    ASSERT_TRUE(h.waitForEnd());
    pumpUntil(h.main.loop(), [&] { return down->lastProgress == 1.0f; });
    // 30000 'a' bytes plus 30000 'b' bytes.
    EXPECT_EQ(r->responseData()->size(), 60000u);
    // The single step at the end is reported as a size of 1 and 1 byte received.
    EXPECT_EQ(down->downloadSize, 1);
    EXPECT_EQ(down->received, 1);
    EXPECT_FLOAT_EQ(down->lastProgress, 1.0f);
}

TEST(HTTPRequestBuilding, NoUrlOrAnotherSchemeCannotBeCreated) {
    RequestHarness h;
    for (const char* url : {"", "ftp://127.0.0.1/x"}) {
        SCOPED_TRACE(url);
        // The harness is shared by both cases, so the failure count is reset for each one.
        h.recorder->failed = 0;
        auto r = h.make(url);
        ASSERT_TRUE(h.run(r));
        ASSERT_TRUE(r->error());
        // Both an empty URL and a non-HTTP scheme end with error code 5, and run() still returns
        // true.
        EXPECT_EQ(r->error()->code, 5);
    }
}

TEST(HTTPRequestBuilding, HeadRequestSendsTheHeadersOfItsMainRequestAndReportsNothing) {
    EchoServer echo;
    RequestHarness h;
    auto main = h.make(echo.server.url("/resource"));
    main->addRequestHeader("X-Client", "42");
    main->setUserAgentString("Agent 2");
    // The HEAD request takes its headers and user agent from main. Its delegate is the recorder,
    // yet the test expects no start, finish or failure to be counted.
    auto head = main->HEADRequest();
    head->setDelegate(h.recorder);
    head->startAsynchronous();
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return head->isFinishedRequest(); }));
    // Pumps briefly so that any late delegate report would be counted before the check.
    pumpUntil(h.main.loop(), [] { return false; }, 0.05);
    const auto sent = echo.last();
    EXPECT_EQ(sent.method, "HEAD");
    EXPECT_EQ(sent.header("x-client"), "42");
    EXPECT_EQ(sent.header("user-agent"), "Agent 2");
    // Accept-Encoding gzip is added automatically even though no caller set it.
    EXPECT_EQ(sent.header("accept-encoding"), "gzip");
    EXPECT_EQ(main->requestHeaders(), head->requestHeaders());
    EXPECT_EQ(h.recorder->started + h.recorder->finished + h.recorder->failed, 0);
    EXPECT_EQ(head->responseStatusCode(), 200);
}
