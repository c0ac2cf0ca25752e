// What the content server answers to requests HTTP/1.1 refuses or reads in a set way, that a
// call runs only on a whole request and never on HEAD, and that clients sending a body slowly
// hold up nobody.
#include "ServerFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "RawClient.h"

namespace content_server::testing {
namespace {

using ContentRequestRules = ServerTest;

struct ContentRuleCase {
    const char* name;
    std::string request;
    int status;
    std::vector<std::string> inReply = {};  // texts the reply must hold
};

const std::string kHostAndClose = "Host: 127.0.0.1\r\nConnection: close\r\n";

TEST_F(ContentRequestRules, EachRequestGetsTheStatusHttpGivesIt) {
    const std::string logo = client()->Get("/media/img/logo.jpg")->body;
    const std::string size = std::to_string(logo.size());
    const std::string file = "GET /media/img/logo.jpg HTTP/1.1\r\n" + kHostAndClose;
    const std::string call = "POST " + callTarget(975, kAnonymousToken, "(null)") + " HTTP/1.1\r\n" + kHostAndClose;
    // The app sends a call's data in the query: 600 Chinese characters make a request line of
    // about 5.4 KB.
    std::string pad;
    for (int k = 0; k < 600; ++k) pad += "评";
    const std::string longCall =
        "POST " + callTarget(975, kAnonymousToken, Json{{"pad", pad}}.dump()) + " HTTP/1.1\r\n" + kHostAndClose;
    ASSERT_GT(longCall.find("\r\n"), 4096u);
    const std::string ok = R"("status":0)";
    const ContentRuleCase cases[] = {
        {"a call", call + "\r\n", 200, {ok}},
        {"a call whose request line is over 4 KB", longCall + "\r\n", 200, {ok}},
        {"an empty line before the request line", "\r\n" + call + "\r\n", 200, {ok}},
        {"a call with a body", call + "Content-Length: 2\r\n\r\n{}", 200, {ok}},
        {"a call with a chunked body", call + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 200, {ok}},
        {"HTTP/1.0 without Host", "GET /media/img/logo.jpg HTTP/1.0\r\n\r\n", 200, {"Content-Length: " + size}},
        {"HTTP/1.1 without Host", "GET /media/img/logo.jpg HTTP/1.1\r\nConnection: close\r\n\r\n", 400},
        {"two Hosts", file + "Host: 127.0.0.2\r\n\r\n", 400},
        {"two different Content-Lengths", call + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{} ", 400},
        {"the same Content-Length twice", call + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", 200, {ok}},
        {"chunks and a Content-Length", call + "Transfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n{}", 400},
        {"a transfer coding not known here", call + "Transfer-Encoding: br, chunked\r\n\r\n0\r\n\r\n", 501},
        {"a body over the limit", call + "Content-Length: 1048577\r\n\r\n", 413},
        {"a header line too large", file + "Cookie: " + std::string(9000, 'c') + "\r\n\r\n", 431},
        {"an unknown method", "BREW /media/img/logo.jpg HTTP/1.1\r\n" + kHostAndClose + "\r\n", 501},
        {"a method no route takes", "PUT /media/img/logo.jpg HTTP/1.1\r\n" + kHostAndClose + "Content-Length: 0\r\n\r\n",
         405, {"Allow: GET, HEAD, POST, DELETE\r\n"}},
        {"HTTP/2.0 as text", "GET /media/img/logo.jpg HTTP/2.0\r\n" + kHostAndClose + "\r\n", 505},
        {"lines ending in LF alone", "GET /media/img/logo.jpg HTTP/1.1\nHost: 127.0.0.1\nConnection: close\n\n", 400},
        {"HEAD of a file", "HEAD /media/img/logo.jpg HTTP/1.1\r\n" + kHostAndClose + "\r\n", 200, {"Content-Length: " + size}},
        // No reply carries a validator, so no If-Range can match: the whole file.
        {"a range with If-Range", file + "Range: bytes=0-9\r\nIf-Range: \"x\"\r\n\r\n", 200, {"Content-Length: " + size}},
        {"a range with a dated If-Range", file + "Range: bytes=0-9\r\nIf-Range: Sat, 01 Jan 2000 00:00:00 GMT\r\n\r\n", 200,
         {"Content-Length: " + size}},
        {"two ranges", file + "Range: bytes=0-1, 4000-4001\r\n\r\n", 206,
         {"Content-Type: multipart/byteranges; boundary=", "Content-Range: bytes 0-1/" + size + "\r\n",
          "Content-Range: bytes 4000-4001/" + size + "\r\n", "Content-Type: image/jpeg\r\n"}},
        {"an absolute-form target", "GET http://127.0.0.1/media/img/logo.jpg HTTP/1.1\r\n" + kHostAndClose + "\r\n", 200,
         {"Content-Length: " + size}},
    };
    for (const ContentRuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = standintest::exchange(server_->port(), c.request);
        EXPECT_EQ(standintest::statusOf(reply), c.status) << reply.substr(0, 300);
        for (const std::string& text : c.inReply) EXPECT_NE(reply.find(text), std::string::npos) << text;
    }
}

// Each part of a reply to several ranges is the bytes it names, and the parts end with the
// closing boundary.
TEST_F(ContentRequestRules, PartsOfAReplyToSeveralRangesAreTheBytesAsked) {
    const std::string logo = client()->Get("/media/img/logo.jpg")->body;
    auto reply = client()->Get("/media/img/logo.jpg", httplib::Headers{{"Range", "bytes=2-5,-3,1000-1999"}});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 206);
    const std::string type = reply->get_header_value("Content-Type");
    const std::string boundary = type.substr(type.find("boundary=") + 9);
    const std::string total = "/" + std::to_string(logo.size());
    const std::string last = std::to_string(logo.size() - 1);
    const std::string want = "--" + boundary + "\r\nContent-Type: image/jpeg\r\nContent-Range: bytes 2-5" + total +
                             "\r\n\r\n" + logo.substr(2, 4) + "\r\n--" + boundary +
                             "\r\nContent-Type: image/jpeg\r\nContent-Range: bytes " +
                             std::to_string(logo.size() - 3) + "-" + last + total + "\r\n\r\n" +
                             logo.substr(logo.size() - 3) + "\r\n--" + boundary +
                             "\r\nContent-Type: image/jpeg\r\nContent-Range: bytes 1000-1999" + total + "\r\n\r\n" +
                             logo.substr(1000, 1000) + "\r\n--" + boundary + "--\r\n";
    EXPECT_TRUE(reply->body == want);
    EXPECT_EQ(reply->get_header_value("Content-Length"), std::to_string(want.size()));
}

// Ranges that overlap, or lie closer than a part's head, cannot multiply a reply: they come
// back merged, so no reply is larger than the file and its part heads. Before, nine hundred
// ranges of the whole file sent it nine hundred times.
TEST_F(ContentRequestRules, OverlappingRangesAreMergedSoAReplyStaysWithinTheFile) {
    const std::string logo = client()->Get("/media/img/logo.jpg")->body;
    ASSERT_GT(logo.size(), 4000u);
    const std::string last = std::to_string(logo.size() - 1), total = "/" + std::to_string(logo.size());
    const auto repeated = [](const std::string& range, int times) {
        std::string ranges = "bytes=" + range;
        for (int k = 1; k < times; ++k) ranges += "," + range;
        return ranges;
    };
    std::string everyOtherByte = "bytes=0-0";
    for (int k = 1; k < 500; ++k) everyOtherByte += "," + std::to_string(2 * k) + "-" + std::to_string(2 * k);
    struct Case {
        const char* name;
        std::string ranges;
        std::string contentRange;
        std::string body;
    };
    const Case cases[] = {
        {"the whole file 900 times", repeated("0-", 900), "bytes 0-" + last + total, logo},
        {"its first 294 bytes 1000 times", repeated("0-293", 1000), "bytes 0-293" + total, logo.substr(0, 294)},
        {"five hundred bytes two apart", everyOtherByte, "bytes 0-998" + total, logo.substr(0, 999)},
        {"a suffix inside an open range", "bytes=-100,3000-", "bytes 3000-" + last + total, logo.substr(3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = standintest::exchange(
            server_->port(), "GET /media/img/logo.jpg HTTP/1.1\r\n" + kHostAndClose + "Range: " + c.ranges + "\r\n\r\n");
        ASSERT_EQ(standintest::statusOf(reply), 206) << reply.substr(0, 300);
        EXPECT_EQ(standintest::headerOf(reply, "Content-Range"), c.contentRange);
        EXPECT_TRUE(standintest::bodyOf(reply) == c.body) << standintest::bodyOf(reply).size() << " bytes";
    }
}

// A registration whose client gives up after 10 of its 100 body bytes, and a HEAD of another:
// neither registers its account, so registering each afterwards succeeds.
TEST_F(ContentRequestRules, ACallRunsOnlyOnAWholeRequestAndNeverOnHead) {
    const Json cutShort = {{"account", "半途"}, {"pwd", kMd5OfAbc}, {"email", "bt@example.com"}};
    const Json headOnly = {{"account", "只看"}, {"pwd", kMd5OfAbc}, {"email", "zk@example.com"}};
    const auto requestLine = [](const char* method, const Json& registration) {
        return method + (" " + callTarget(929, kAnonymousToken, registration.dump())) + " HTTP/1.1\r\n";
    };
    server_->clearReceivedCalls();

    const int cut = standintest::connectTo(server_->port());
    ASSERT_GE(cut, 0);
    ASSERT_TRUE(standintest::sendAll(cut, requestLine("POST", cutShort) +
                                              "Host: 127.0.0.1\r\nContent-Length: 100\r\n\r\n" + std::string(10, 'x')));
    shutdown(cut, SHUT_WR);
    const standintest::Received unanswered = standintest::receive(cut);
    close(cut);
    EXPECT_TRUE(unanswered.closed);
    EXPECT_EQ(unanswered.bytes, "");

    const std::string head = standintest::exchange(server_->port(), requestLine("HEAD", headOnly) + kHostAndClose + "\r\n");
    EXPECT_EQ(standintest::statusOf(head), 200) << head;
    EXPECT_EQ(standintest::headerOf(head, "Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(standintest::bodyOf(head), "");

    EXPECT_TRUE(server_->receivedCalls().empty()) << "no call arrived";
    EXPECT_EQ(call(929, cutShort)["status"], 0) << "the account of the request cut short was still free";
    EXPECT_EQ(call(929, headOnly)["status"], 0) << "the account of the HEAD was still free";
}

// A HEAD's reply has the head its GET's has: the same type, the same framing (a Content-Length,
// never chunks), and the same word on byte ranges, for files, error pages and redirects alike.
// A call's HEAD runs nothing, so it knows no length and may leave it out.
TEST_F(ContentRequestRules, AHeadIsAnsweredWithTheHeadOfItsGet) {
    struct HeadCase {
        const char* name;
        std::string target;
        int status;
        const char* acceptRanges;
        bool lengthKnown = true;
    };
    const HeadCase cases[] = {
        {"a call", callTarget(975, kAnonymousToken, "(null)"), 200, "bytes", false},
        {"a file", "/media/img/logo.jpg", 200, "bytes"},
        {"a missing file", "/res/book/99/index.xml", 404, "none"},
        {"a redirect", "/hop/1/media/img/logo.jpg", 302, "none"},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string get = standintest::exchange(server_->port(), "GET " + c.target + " HTTP/1.1\r\n" + kHostAndClose + "\r\n");
        const std::string head = standintest::exchange(server_->port(), "HEAD " + c.target + " HTTP/1.1\r\n" + kHostAndClose + "\r\n");
        ASSERT_EQ(standintest::statusOf(get), c.status) << get.substr(0, 300);
        ASSERT_EQ(standintest::statusOf(head), c.status) << head;
        EXPECT_EQ(standintest::headerOf(get, "Accept-Ranges"), c.acceptRanges);
        EXPECT_EQ(standintest::headerOf(get, "Transfer-Encoding"), "");
        const std::string unknown = c.lengthKnown ? "" : "Content-Length";
        EXPECT_EQ(standintest::headerLinesOf(head, unknown), standintest::headerLinesOf(get, unknown));
        EXPECT_EQ(standintest::bodyOf(head), "");
    }
}

// Three hundred clients, more than the server has serving threads, send a call's body a byte at
// a time; each round one more byte comes from each, and a new client asks for a file. Before,
// each body held a serving thread, five seconds per silent byte, and a new client waited that
// long for a free one. The bound on the slowest round is far above the milliseconds it takes on
// a busy machine and far below that stall.
TEST_F(ContentRequestRules, ClientsTricklingABodyHoldUpNobody) {
    constexpr size_t kClients = 300, kBodyBytes = 12;
    const std::string head = "POST " + callTarget(975, kAnonymousToken, "(null)") + " HTTP/1.1\r\n" + kHostAndClose +
                             "Content-Length: " + std::to_string(kBodyBytes) + "\r\n\r\n";
    std::vector<int> trickling;
    for (size_t k = 0; k < kClients; ++k) {
        trickling.push_back(standintest::connectTo(server_->port()));
        ASSERT_GE(trickling.back(), 0);
        ASSERT_TRUE(standintest::sendAll(trickling.back(), head + "b"));
    }
    const std::string fileRequest = "GET /res/book/1/index.xml HTTP/1.1\r\n" + kHostAndClose + "\r\n";
    std::vector<double> milliseconds;
    // The last byte of each body comes after the timed rounds: they time clients that trickle.
    for (size_t round = 1; round + 1 < kBodyBytes; ++round) {
        for (int fd : trickling) standintest::sendAll(fd, "b");
        const auto begin = std::chrono::steady_clock::now();
        const std::string reply = standintest::exchange(server_->port(), fileRequest);
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        ASSERT_EQ(standintest::statusOf(reply), 200) << "round " << round;
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const double median = milliseconds[milliseconds.size() / 2];
    std::printf("new client answered in %.2f ms (median of %zu; slowest %.2f ms) while %zu clients trickle a body\n",
                median, milliseconds.size(), milliseconds.back(), kClients);
    EXPECT_LT(milliseconds.back(), 2500.0);
    // Once every body is whole, each trickling client's call is answered as well.
    for (int fd : trickling) standintest::sendAll(fd, "b");
    for (int fd : trickling) {
        const standintest::Received got = standintest::receive(fd);
        EXPECT_EQ(standintest::statusOf(got.bytes), 200);
        EXPECT_NE(got.bytes.find(R"("status":0)"), std::string::npos);
        close(fd);
    }
}

}  // namespace
}  // namespace content_server::testing
