// What the map server answers to requests HTTP/1.1 refuses or reads in a set way, and that
// clients sending a body slowly hold up nobody.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "RawClient.h"
#include "ServerFixture.h"

namespace {

struct MapRuleCase {
    const char* name;
    std::string request;
    int status;
    const char* allow = nullptr;  // the Allow header a 405 must carry
};

const std::string kProbeLine = "GET /rchksdk.dat HTTP/1.1\r\n";
const std::string kHost = "Host: 127.0.0.1\r\n";

}  // namespace

TEST(MapRequestRules, EachRequestGetsTheStatusHttpGivesIt) {
    auto server = maptest::startServer();
    const std::string longTarget = "/low/?qt=vVer&c=131&pad=" + std::string(6000, 'p');
    const MapRuleCase cases[] = {
        {"plain", kProbeLine + kHost + "\r\n", 200},
        {"a request line over 4 KB", "GET " + longTarget + " HTTP/1.1\r\n" + kHost + "\r\n", 200},
        {"an empty line before the request line", "\r\n" + kProbeLine + kHost + "\r\n", 200},
        {"HTTP/1.0 without Host", "GET /rchksdk.dat HTTP/1.0\r\n\r\n", 200},
        {"a later HTTP/1 minor version", "GET /rchksdk.dat HTTP/1.7\r\n" + kHost + "\r\n", 200},
        {"HTTP/1.1 without Host", kProbeLine + "User-Agent: t\r\n\r\n", 400},
        {"two Hosts", kProbeLine + kHost + "Host: 127.0.0.2\r\n\r\n", 400},
        {"two Hosts in HTTP/1.0", "GET /rchksdk.dat HTTP/1.0\r\n" + kHost + kHost + "\r\n", 400},
        {"two different Content-Lengths", kProbeLine + kHost + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
        {"a Content-Length list that differs", kProbeLine + kHost + "Content-Length: 3, 4\r\n\r\nabcd", 400},
        {"the same Content-Length twice", kProbeLine + kHost + "Content-Length: 3\r\nContent-Length: 3, 3\r\n\r\nabc", 200},
        {"a Content-Length that is no number", kProbeLine + kHost + "Content-Length: 3x\r\n\r\nabc", 400},
        {"a body over the limit", kProbeLine + kHost + "Content-Length: 2000000\r\n\r\n", 413},
        {"a chunked body", kProbeLine + kHost + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 200},
        {"chunks and a Content-Length", kProbeLine + kHost + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\nabc", 400},
        {"a transfer coding not known here", kProbeLine + kHost + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 501},
        {"chunks that are not", kProbeLine + kHost + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", 400},
        {"a header line too large", kProbeLine + kHost + "X-Pad: " + std::string(9000, 'x') + "\r\n\r\n", 431},
        {"a space before a colon", kProbeLine + "Host : 127.0.0.1\r\n\r\n", 400},
        {"an unknown method", "BREW /rchksdk.dat HTTP/1.1\r\n" + kHost + "\r\n", 501},
        {"a method no route takes", "PUT /rchksdk.dat HTTP/1.1\r\n" + kHost + "Content-Length: 0\r\n\r\n", 405, "GET, HEAD"},
        {"POST", "POST /rchksdk.dat HTTP/1.1\r\n" + kHost + "\r\n", 405, "GET, HEAD"},
        {"HTTP/2.0 as text", "GET /rchksdk.dat HTTP/2.0\r\n" + kHost + "\r\n", 505},
        {"a version that is none", "GET /rchksdk.dat HTTP/1\r\n" + kHost + "\r\n", 400},
        {"no version at all", "GET /rchksdk.dat\r\n" + kHost + "\r\n", 400},
        {"lines ending in LF alone", "GET /rchksdk.dat HTTP/1.1\nHost: 127.0.0.1\n\n", 400},
        {"an absolute-form target", "GET http://127.0.0.1:8003/rchksdk.dat HTTP/1.1\r\n" + kHost + "\r\n", 200},
    };
    for (const MapRuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = standintest::exchange(server->port(), c.request);
        EXPECT_EQ(standintest::statusOf(reply), c.status) << reply.substr(0, 200);
        if (c.allow) {
            EXPECT_EQ(standintest::headerOf(reply, "Allow"), c.allow);
        }
        if (c.status == 200 && c.request.find("rchksdk") != std::string::npos) {
            EXPECT_EQ(standintest::bodyOf(reply), R"({"result":{"err_no":0}})");
        }
    }
    // The long request line was routed on its own path and query.
    bool longSeen = false;
    for (const map_server::ReceivedRequest& r : server->receivedRequests())
        longSeen = longSeen || (r.path == "/low/" && r.params.count("pad") && r.params.at("pad").size() == 6000);
    EXPECT_TRUE(longSeen);
}

// A HEAD's reply has the head its GET's has, down to whether it takes byte ranges: a 200 does,
// a reply of a handler that ignores ranges and an error do not.
TEST(MapRequestRules, AHeadIsAnsweredWithTheHeadOfItsGet) {
    auto server = maptest::startServer();
    server->setHandler("whole", [](const map_server::ReceivedRequest&) {
        map_server::Reply reply(200, "text/plain", "all or nothing");
        reply.ignoreRanges = true;
        return reply;
    });
    const std::pair<std::string, std::string> cases[] = {
        {"/rchksdk.dat", "bytes"},
        {"/low/?qt=whole", "none"},
        {"/nowhere", "none"},
    };
    for (const auto& [target, acceptRanges] : cases) {
        SCOPED_TRACE(target);
        const std::string get = standintest::exchange(server->port(), "GET " + target + " HTTP/1.1\r\n" + kHost + "\r\n");
        const std::string head = standintest::exchange(server->port(), "HEAD " + target + " HTTP/1.1\r\n" + kHost + "\r\n");
        EXPECT_EQ(standintest::statusOf(head), standintest::statusOf(get));
        EXPECT_EQ(standintest::headerOf(get, "Accept-Ranges"), acceptRanges);
        EXPECT_EQ(standintest::headerLinesOf(head), standintest::headerLinesOf(get));
        EXPECT_EQ(standintest::bodyOf(head), "");
    }
}

// A hundred clients send the body of a GET a byte at a time, which the server reads and answers
// once whole, and a hundred more begin that of a POST, which it takes not. Each round one more
// byte comes from each GET, and a new client asks for the probe. Before, the POSTs' bodies were
// read on the serving threads, five seconds per silent byte, and a new client waited that long
// for a free one. The bound on the slowest round is far above the milliseconds it takes on a
// busy machine and far below that stall.
TEST(MapRequestRules, ClientsTricklingABodyHoldUpNobody) {
    auto server = maptest::startServer();
    constexpr size_t kClients = 100, kBodyBytes = 12;
    const std::string length = "Content-Length: " + std::to_string(kBodyBytes) + "\r\n\r\n";
    std::vector<int> gets, posts;
    for (size_t k = 0; k < kClients; ++k) {
        gets.push_back(maptest::connectTo(server->port()));
        ASSERT_TRUE(standintest::sendAll(gets.back(), kProbeLine + kHost + length + "b"));
        posts.push_back(maptest::connectTo(server->port()));
        standintest::sendAll(posts.back(), "POST /rchksdk.dat HTTP/1.1\r\n" + kHost + length + "b");
    }
    std::vector<double> milliseconds;
    // The last byte of each body comes after the timed rounds: they time clients that trickle.
    for (size_t round = 1; round + 1 < kBodyBytes; ++round) {
        for (int fd : gets) standintest::sendAll(fd, "b");
        const auto begin = std::chrono::steady_clock::now();
        const maptest::RawReply reply = maptest::get(server->port(), "/rchksdk.dat");
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        ASSERT_EQ(reply.status, 200) << "round " << round;
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const double median = milliseconds[milliseconds.size() / 2];
    std::printf("new client answered in %.2f ms (median of %zu; slowest %.2f ms) while %zu clients trickle a body "
                "and %zu began a POST\n",
                median, milliseconds.size(), milliseconds.back(), kClients, kClients);
    EXPECT_LT(milliseconds.back(), 2500.0);
    // Once every GET's body is whole, each is answered; each POST was refused.
    for (int fd : gets) standintest::sendAll(fd, "b");
    for (int fd : gets) {
        EXPECT_EQ(standintest::statusOf(standintest::receive(fd).bytes), 200);
        close(fd);
    }
    for (int fd : posts) {
        EXPECT_EQ(standintest::statusOf(standintest::receive(fd).bytes), 405);
        close(fd);
    }
}
