/*
 * Exercises the map server's HTTP behaviour end to end: byte ranges and If-Range, gzip
 * negotiation, check codes, unwrapping of proxied requests, long request lines, paced and held
 * replies, and prompt stopping. Each test starts its own server with maptest::startServer,
 * registers handlers keyed by the qt parameter through setHandler, sends requests with get and
 * inspects the returned status, headers (looked up by lower-case name) and body. Handlers capture
 * local strings by reference, so changing such a string between requests changes what the next
 * reply carries. The request log (receivedRequests, clearReceivedRequests) shows what actually
 * reached the handlers.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <zlib.h>

#include <chrono>
#include <thread>

#include "HttpRules.h"
#include "ServerFixture.h"

using map_server::Reply;
using maptest::get;

namespace {

// Inflates a gzip stream into a fixed 1 MiB buffer and cuts the result to total_out, the bytes
// actually produced; adding 16 to the window bits of 15 makes zlib expect the gzip wrapper rather
// than raw zlib.
std::string gunzip(const std::string& data) {
    z_stream stream{};
    inflateInit2(&stream, 15 + 16);
    std::string out(size_t(1) << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

// Filler text that is the same on every run: byte i is 'a' + (i*7 % 26), so i=0 gives 'a', i=1
// 'h', i=4 'c' (28 % 26 = 2). Because 7 and 26 share no factor, it repeats only every 26 bytes,
// and a substring taken at the wrong offset will not compare equal.
std::string pattern(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char('a' + i * 7 % 26);
    return s;
}

}  // namespace

// Each case sends an optional Range header and checks the status, the body, any Content-Range, and
// that Content-Length counts the bytes actually sent. For example, "bytes=990-5000" has its end
// clamped to 999 and returns 10 bytes, while "bytes=1000-" starts at the body length and gets 416
// with an empty body.
TEST(ServerHttp, RangesAreAnsweredWith206Or416) {
    auto server = maptest::startServer();
    const std::string body = pattern(1000);
    server->setHandler("blob", [&](const map_server::ReceivedRequest&) { return Reply{200, "x/y", body}; });
    struct Case {
        const char* range;
        int status;
        const char* contentRange;
        std::string want;
    };
    const Case cases[] = {
        {"", 200, nullptr, body},
        {"bytes=0-", 206, "bytes 0-999/1000", body},
        {"bytes=400-", 206, "bytes 400-999/1000", body.substr(400)},
        {"bytes=10-19", 206, "bytes 10-19/1000", body.substr(10, 10)},
        {"bytes=990-5000", 206, "bytes 990-999/1000", body.substr(990)},
        {"bytes=1000-", 416, "bytes */1000", ""},
        // Ranges the server does not speak are ignored: the whole body, never 416.
        {"bytes=-5", 200, nullptr, body},
        {"items=0-5", 200, nullptr, body},
        {"bytes=abc", 200, nullptr, body},
        {"bytes=9-2", 200, nullptr, body},
        {"bytes=0-1,5-6", 200, nullptr, body},
        {"bytes 0-5", 200, nullptr, body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        // The case whose range is empty sends no Range header at all.
        auto reply = get(server->port(), "/low/?qt=blob", *c.range ? std::string("Range: ") + c.range + "\r\n" : "");
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.want);
        if (c.contentRange) {
            EXPECT_EQ(reply.headers["content-range"], c.contentRange);
        }
        // Holds for 200, 206 and 416 alike; a 416 reply announces 0.
        EXPECT_EQ(reply.headers["content-length"], std::to_string(c.want.size()));
        EXPECT_EQ(reply.headers["connection"], "close");
        EXPECT_TRUE(reply.closedByServer);
    }
}

// "tiles" asks for a check code computed from the body, while "named" supplies a fixed one, which
// must come back unchanged on a 206. The same body goes out compressed only when the client offers
// gzip.
TEST(ServerHttp, GzipOnlyWhenAskedAndCheckCodes) {
    auto server = maptest::startServer();
    const std::string body = pattern(5000);
    server->setHandler("tiles", [&](const map_server::ReceivedRequest&) {
        Reply reply(200, "x/y", body);
        reply.checkCodeOfBody = true;
        return std::optional<Reply>(reply);
    });
    server->setHandler("named", [&](const map_server::ReceivedRequest&) {
        Reply reply(200, "x/y", body);
        reply.checkCode = "0123456789abcdef0123456789abcdef";
        return std::optional<Reply>(reply);
    });
    auto plain = get(server->port(), "/its.php?qt=tiles");
    EXPECT_EQ(plain.headers.count("content-encoding"), 0u);
    EXPECT_EQ(plain.body, body);
    EXPECT_EQ(plain.headers["checkcode"], map_server::md5Hex(body));  // of the whole body
    auto zipped = get(server->port(), "/its.php?qt=tiles", "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(zipped.headers["content-encoding"], "gzip");
    EXPECT_EQ(gunzip(zipped.body), body);
    auto ranged = get(server->port(), "/its.php?qt=named", "Range: bytes=100-\r\n");
    EXPECT_EQ(ranged.status, 206);
    EXPECT_EQ(ranged.headers["checkcode"], "0123456789abcdef0123456789abcdef");
}

TEST(ServerHttp, IfRangeKeepsARangeOnlyForTheSameBody) {
    auto server = maptest::startServer();
    std::string body = pattern(1000);
    server->setHandler("blob", [&](const map_server::ReceivedRequest&) { return Reply{200, "x/y", body}; });
    const std::string tag = get(server->port(), "/low/?qt=blob").headers["etag"];
    // The ETag is the body's MD5 in hex, in double quotes, so it changes whenever the body
    // changes.
    ASSERT_EQ(tag, "\"" + map_server::md5Hex(body) + "\"");
    struct Case {
        std::string ifRange;
        int status;
    };
    const Case cases[] = {
        {tag, 206},
        {"W/" + tag, 200},                          // weak tags never match a range
        {"\"0123\"", 200},                          // another body
        {"Wed, 21 Oct 2015 07:28:00 GMT", 200},     // a date: replies carry no Last-Modified
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ifRange);
        const auto reply = get(server->port(), "/low/?qt=blob", "Range: bytes=600-\r\nIf-Range: " + c.ifRange + "\r\n");
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.status == 206 ? body.substr(600) : body);
    }
    // The body changed since the tag was taken: the whole new body comes back.
    body = pattern(900);
    // The handler holds body by reference, so it now serves 900 new bytes and the old tag no
    // longer matches.
    const auto changed = get(server->port(), "/low/?qt=blob", "Range: bytes=600-\r\nIf-Range: " + tag + "\r\n");
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body, body);
    // Emptied since: the If-Range still fails, so the whole (empty) body, not a 416 for a range
    // the client did not ask to keep. Without an If-Range the range has nothing to take.
    body.clear();
    const auto emptied = get(server->port(), "/low/?qt=blob", "Range: bytes=600-\r\nIf-Range: " + tag + "\r\n");
    EXPECT_EQ(emptied.status, 200);
    EXPECT_EQ(emptied.headers.count("content-range"), 0u);
    // Without If-Range, the range is applied to the empty body, and a start of 600 lies past its
    // end.
    auto ranged = get(server->port(), "/low/?qt=blob", "Range: bytes=600-\r\n");
    EXPECT_EQ(ranged.status, 416);
    EXPECT_EQ(ranged.headers["content-range"], "bytes */0");
}

// A q=0 refuses gzip even when "*" would allow anything, and a lower but nonzero q still selects
// gzip. Every reply, compressed or not, carries Vary: Accept-Encoding.
TEST(ServerHttp, GzipFollowsTheQualityAskedForAndRepliesVary) {
    auto server = maptest::startServer();
    const std::string body = pattern(5000);
    server->setHandler("blob", [&](const map_server::ReceivedRequest&) { return Reply{200, "x/y", body}; });
    struct Case {
        const char* acceptEncoding;
        bool gzip;
    };
    const Case cases[] = {{"gzip", true}, {"gzip;q=0", false}, {"deflate, gzip;q=0.5", true},
                          {"gzip;q=0, *", false}, {"identity", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.acceptEncoding ? c.acceptEncoding : "none");
        auto reply = get(server->port(), "/low/?qt=blob",
                         c.acceptEncoding ? std::string("Accept-Encoding: ") + c.acceptEncoding + "\r\n" : "");
        EXPECT_EQ(reply.headers["vary"], "Accept-Encoding");
        EXPECT_EQ(reply.headers.count("content-encoding"), c.gzip ? 1u : 0u);
        EXPECT_EQ(c.gzip ? gunzip(reply.body) : reply.body, body);
    }
}

// The url parameter holds a percent-encoded inner URL. The server decodes it and serves it as a
// second, proxied request, whose parameters reach the heatmap handler. The comma inside c is
// encoded twice (%252C), so it comes out as "," only after both the URL and its query are decoded.
TEST(ServerHttp, ProxyRequestsAreUnwrappedAtAnyDepth) {
    auto server = maptest::startServer();
    server->setHandler("heatmap", [](const map_server::ReceivedRequest& r) {
        return Reply{200, "text/plain", "heat " + r.params.at("l") + " " + r.params.at("c")};
    });
    const std::string inner = "http://127.0.0.1:1/heatmap/client?qt=heatmap&l=17&type=2&c=1_2,3_4";
    const std::string once = "/?qt=rg&mmproxyver=1&url=http%3A%2F%2F127.0.0.1%3A1%2Fheatmap%2Fclient%3Fqt%3Dheatmap"
                             "%26l%3D17%26type%3D2%26c%3D1_2%252C3_4";
    // Encoded once more by a client that proxies again, with its retry mark appended.
    std::string twice = "/?qt=rg&mmproxyver=1&url=http%3A%2F%2F127.0.0.1%3A1";
    // Appends all of once, with each '%' turned into "%25" and each of ? & = encoded (so "%3A"
    // becomes "%253A"). The server must then decode once more than for once to reach the same
    // inner request.
    for (char c : once) twice += c == '%' ? "%25" : c == '?' ? "%3F" : c == '&' ? "%26" : c == '=' ? "%3D" : std::string(1, c);
    twice += "&rc=1";
    for (const std::string& target : {once, twice}) {
        SCOPED_TRACE(target);
        server->clearReceivedRequests();
        const auto reply = get(server->port(), target);
        EXPECT_EQ(reply.body, "heat 17 1_2,3_4");
        const auto log = server->receivedRequests();
        // The log holds the outer request first and the unwrapped one last; only the last is
        // marked proxied.
        ASSERT_GE(log.size(), 2u);
        EXPECT_FALSE(log.front().proxied);
        EXPECT_TRUE(log.back().proxied);
        EXPECT_EQ(log.back().path, "/heatmap/client");
    }
    // A url that does not decode to a URL gets 404 rather than a handler's reply.
    EXPECT_EQ(get(server->port(), "/?qt=rg&url=nonsense").status, 404);
}

TEST(ServerHttp, ProbeLongRequestLinesAndPacedWrites) {
    auto server = maptest::startServer();
    const auto probe = get(server->port(), "/rchksdk.dat?&mb=x");
    EXPECT_EQ(probe.body, R"({"result":{"err_no":0}})");

    // A history request naming 400 tiles: about 16 KB of request line.
    std::string keys;
    for (int i = 0; i < 400; ++i)
        keys += (i ? "|" : "") + std::to_string(1581000 + i) + "_" + std::to_string(588000 + i) + "_17,1700000123,1700000456";
    server->setHandler("hisvtra", [](const map_server::ReceivedRequest& r) {
        return Reply{200, "text/plain", std::to_string(r.params.at("idv").size())};
    });
    const std::string target = "/its.php?qt=hisvtra&fv=12&week=3&hour=8&idv=" + keys + "&stv=4";
    ASSERT_GT(target.size(), 16000u);
    const auto history = get(server->port(), target);
    EXPECT_EQ(history.status, 200);
    // The handler echoes the length of idv, which proves that the whole parameter arrived
    // undamaged.
    EXPECT_EQ(history.body, std::to_string(keys.size()));
    EXPECT_EQ(server->receivedRequests().back().target, target);

    // Up to 1 MiB of request line is served, in time linear in its length; longer lines get 414.
    const std::string path = "/low/?qt=blob&pad=";
    // 4 + 9 + 18 = 31 bytes besides the padding, so a pad of limit - 31 bytes makes the request
    // line exactly 1048576 bytes.
    const size_t fixed = std::string("GET ").size() + std::string(" HTTP/1.1").size() + path.size();
    server->setHandler("blob", [](const map_server::ReceivedRequest& r) {
        return Reply{200, "text/plain", std::to_string(r.params.at("pad").size())};
    });
    const size_t limit = size_t(1) << 20;
    EXPECT_EQ(get(server->port(), path + std::string(limit - fixed, 'p')).body, std::to_string(limit - fixed));
    const auto refused = get(server->port(), path + std::string(limit - fixed + 1, 'p'));
    EXPECT_TRUE(refused.status == 414 || refused.status == 0) << refused.status;  // 0: reset before it was read

    // Paced writes deliver the same bytes.
    const std::string body = pattern(20000);
    server->setHandler("blob", [&](const map_server::ReceivedRequest&) { return Reply{200, "x/y", body}; });
    // With pacing set, the 20000-byte body must still arrive byte for byte.
    server->setPacing(333, 0);
    EXPECT_EQ(get(server->port(), "/low/?qt=blob").body, body);
}

// holdCityFile(n) makes the next city-file reply stop after n body bytes until releaseHeldReply is
// called; waitForHeldReply returns once a reply has parked. The test reads with a raw socket so it
// can see exactly where the bytes stop.
TEST(ServerHttp, ACityFileHeldMidwayGoesOnWhenReleasedAndEndsWhenTheServerStops) {
    auto server = maptest::startServer();
    const std::string file = pattern(100000);
    server->setCityFile(131, file);
    server->holdCityFile(40000);

    // A raw reader sees exactly the bytes before the hold point, then nothing until released.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(server->port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /high/?qt=vCity&c=131 HTTP/1.1\r\nHost: x\r\nRange: bytes=0-\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    ASSERT_TRUE(server->waitForHeldReply());
    std::string raw;
    char buffer[65536];
    size_t headEnd = std::string::npos;
    // Reads until the end of the head ("\r\n\r\n") has been seen and 40000 body bytes follow it.
    while (headEnd == std::string::npos || raw.size() < headEnd + 4 + 40000) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        raw.append(buffer, size_t(n));
        headEnd = raw.find("\r\n\r\n");
    }
    EXPECT_EQ(raw.size(), headEnd + 4 + 40000);
    // With MSG_DONTWAIT an empty receive queue returns -1, not 0, which would mean the connection
    // had closed.
    EXPECT_EQ(recv(fd, buffer, sizeof buffer, MSG_DONTWAIT), -1);  // parked: nothing more is on its way
    server->releaseHeldReply();
    // After the release, reads until the server closes the connection and recv returns 0.
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) raw.append(buffer, size_t(n));
    close(fd);
    // Bytes 9-11 of "HTTP/1.1 206 ..." hold the status code.
    EXPECT_EQ(raw.substr(9, 3), "206");
    EXPECT_TRUE(raw.substr(headEnd + 4) == file);

    // Only one reply parks per hold: the next goes through whole.
    EXPECT_TRUE(get(server->port(), "/high/?qt=vCity&c=131").body == file);

    // A resumed download held again, then the server stops: the reply ends, a prefix of the rest.
    server->holdCityFile(1000);
    maptest::RawReply resumed;
    // The reader runs on its own thread because get blocks while the reply is parked; stop must
    // end it.
    std::thread reader([&] { resumed = get(server->port(), "/high/?qt=vCity&c=131", "Range: bytes=5000-\r\n"); });
    ASSERT_TRUE(server->waitForHeldReply());
    server->stop();
    reader.join();
    EXPECT_EQ(resumed.headers["content-range"], "bytes 5000-99999/100000");
    EXPECT_GE(resumed.body.size(), 1000u);
    // Whatever arrived must match the file from offset 5000 onwards, and it must not be shorter
    // than the hold count.
    EXPECT_TRUE(resumed.body == file.substr(5000, resumed.body.size()));
}

TEST(ServerHttp, StopsPromptly) {
    auto server = maptest::startServer();
    ASSERT_EQ(get(server->port(), "/rchksdk.dat").status, 200);
    // Clients a stopping server must not wait for: one that says nothing and one that stops
    // half-way through its head. Each would hold the server for its head time-out.
    const int silent = maptest::connectTo(server->port());
    const int halfHead = maptest::connectTo(server->port());
    ASSERT_TRUE(standintest::sendAll(halfHead, "GET /rchksdk.dat HTTP/1.1\r\nHo"));
    const auto begin = std::chrono::steady_clock::now();
    server->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(maptest::kPatienceMs));  // a hang
    // What a busy machine cannot change: once stop returns, the server has let both go. Their
    // end is already there to read, with nothing answered.
    for (const int fd : {silent, halfHead}) {
        // A zero timeout makes poll report only what is already there. recv then returns 0 for an
        // orderly close or -1 for a reset, never a byte of reply.
        pollfd ready{fd, POLLIN, 0};
        EXPECT_EQ(poll(&ready, 1, 0), 1);
        char byte;
        EXPECT_LE(recv(fd, &byte, 1, MSG_DONTWAIT), 0);
        close(fd);
    }
}
