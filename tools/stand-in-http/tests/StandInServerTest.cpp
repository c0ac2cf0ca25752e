// The shared server layer over loopback: clients that say nothing or crawl, heads split and
// long, kept connections, ranges the library cannot read, and stopping with all of it open.
#include "stand_in/StandInServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "RawClient.h"

using namespace standintest;

namespace {

// A server whose one route echoes the target, the Range header and the ranges it was given.
class Echo {
public:
    explicit Echo(const stand_in::ServerLimits& limits = {}) : server_(limits) {
        server_.Get(".*", [](const httplib::Request& request, httplib::Response& response) {
            std::string ranges;
            for (const auto& [first, last] : request.ranges) ranges += std::to_string(first) + ":" + std::to_string(last) + ";";
            const_cast<httplib::Request&>(request).ranges.clear();  // the echo goes whole
            response.set_content("target=" + request.target + " range=" + request.get_header_value("Range") +
                                     " ranges=" + ranges + " x=" + request.get_header_value("X-Kept"),
                                 "text/plain");
        });
        std::string error;
        port_ = server_.bind("127.0.0.1", 0, error);
        EXPECT_GT(port_, 0) << error;
        server_.startServing();
    }
    int port() const { return port_; }
    stand_in::StandInServer& server() { return server_; }

private:
    stand_in::StandInServer server_;
    int port_ = 0;
};

std::string request(const std::string& target, const std::string& headers = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "Connection: close\r\n\r\n";
}

std::string bodyOf(const std::string& reply) {
    const size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

}  // namespace

TEST(StandInServer, AHeadSplitAnywhereIsReadWhole) {
    Echo echo;
    const std::string whole = request("/a?b=c", "X-Kept: yes\r\n");
    for (size_t cut : {size_t(1), size_t(3), whole.size() - 3, whole.size() - 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        const int fd = connectTo(echo.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, whole.substr(0, cut)));
        // Nothing is answered before the blank line.
        EXPECT_TRUE(receive(fd, "", 50).bytes.empty());
        ASSERT_TRUE(sendAll(fd, whole.substr(cut)));
        const Received got = receive(fd);
        close(fd);
        EXPECT_EQ(bodyOf(got.bytes), "target=/a?b=c range= ranges= x=yes");
    }
}

TEST(StandInServer, IdleAndCrawlingClientsHoldUpNobodyAndAreLetGo) {
    stand_in::ServerLimits limits;
    limits.headTimeoutMs = 300;
    limits.maxServingThreads = 2;
    Echo echo(limits);
    std::vector<int> held;
    for (int k = 0; k < 20; ++k) held.push_back(connectTo(echo.port()));
    for (int k = 0; k < 10; ++k) {
        held.push_back(connectTo(echo.port()));
        sendAll(held.back(), "GET /slow HTTP/1.1\r\nHo");
    }
    // Two serving threads, thirty connections held: a new client is still answered.
    EXPECT_EQ(bodyOf(exchange(echo.port(), request("/now"))), "target=/now range= ranges= x=");
    // Past the head time every held connection is closed, the crawling ones without an answer.
    for (int fd : held) {
        const Received got = receive(fd);
        EXPECT_TRUE(got.closed);
        EXPECT_EQ(got.bytes, "");
        close(fd);
    }
}

TEST(StandInServer, RequestLinesUpToTheLimitAreServedAndLongerOnesRefused) {
    stand_in::ServerLimits limits;
    limits.maxRequestLine = 64 * 1024;
    Echo echo(limits);
    const auto lineOf = [](size_t bytes) {  // "GET /" + padding + " HTTP/1.1"
        return "/" + std::string(bytes - 14, 'k');
    };
    const std::string atLimit = lineOf(limits.maxRequestLine);
    EXPECT_EQ(bodyOf(exchange(echo.port(), request(atLimit))), "target=" + atLimit + " range= ranges= x=");
    const std::string reply = exchange(echo.port(), request(lineOf(limits.maxRequestLine + 1)));
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 414")) << reply.substr(0, 80);
    // Endless headers are cut as well.
    const std::string huge = exchange(echo.port(), "GET / HTTP/1.1\r\n" + std::string(limits.maxHeadBytes, 'h'));
    EXPECT_TRUE(huge.starts_with("HTTP/1.1 431")) << huge.substr(0, 80);
}

TEST(StandInServer, RangesTheLibraryCannotReadAreLeftToTheRoute) {
    Echo echo;
    struct Case {
        const char* range;
        const char* ranges;
    };
    const Case cases[] = {
        {"bytes=0-9", "0:9;"},
        {"bytes=5-", "5:-1;"},
        {"items=0-5", ""},    // another unit
        {"bytes=abc", ""},    // malformed
        {"bytes=9-2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        const std::string reply = exchange(echo.port(), request("/r", std::string("range: ") + c.range + "\r\n"));
        EXPECT_TRUE(reply.starts_with("HTTP/1.1 200")) << reply.substr(0, 80);
        EXPECT_EQ(bodyOf(reply), std::string("target=/r range=") + c.range + " ranges=" + c.ranges + " x=");
    }
}

TEST(StandInServer, KeptConnectionsServeSeveralRequestsThenClose) {
    stand_in::ServerLimits limits;
    limits.maxRequestsPerConnection = 2;
    Echo echo(limits);
    const int fd = connectTo(echo.port());
    const std::string keep = "GET /1 HTTP/1.1\r\nHost: x\r\n\r\n";
    // Two requests sent at once: the second waits in what was read with the first.
    ASSERT_TRUE(sendAll(fd, keep + "GET /2 HTTP/1.1\r\nHost: x\r\n\r\n"));
    const Received got = receive(fd);
    close(fd);
    EXPECT_TRUE(got.closed);
    EXPECT_NE(got.bytes.find("target=/1 "), std::string::npos);
    EXPECT_NE(got.bytes.find("target=/2 "), std::string::npos);
    EXPECT_NE(got.bytes.find("Connection: close"), std::string::npos);  // the second was the last

    stand_in::ServerLimits single;
    single.maxRequestsPerConnection = 1;
    Echo once(single);
    const int other = connectTo(once.port());
    ASSERT_TRUE(sendAll(other, keep + keep));
    const Received first = receive(other);
    close(other);
    EXPECT_EQ(first.bytes.find("target=/1 "), first.bytes.rfind("target=/1 "));  // answered once
}

TEST(StandInServer, StoppingEndsHeldConnectionsAndLeavesNothingOpen) {
    const size_t before = openDescriptorCount();
    std::vector<int> held;
    {
        Echo echo;
        for (int k = 0; k < 10; ++k) held.push_back(connectTo(echo.port()));
        sendAll(held.back(), "GET /x HTTP/1.1\r\n");
        const int kept = connectTo(echo.port());
        sendAll(kept, "GET /k HTTP/1.1\r\nHost: x\r\n\r\n");
        receive(kept, "x=");  // answered; the connection waits for its next request
        held.push_back(kept);
        const auto begin = std::chrono::steady_clock::now();
        echo.server().stopServing();
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(kPatienceMs));
        for (int fd : held) EXPECT_TRUE(receive(fd).closed);
    }
    for (int fd : held) close(fd);
    EXPECT_EQ(openDescriptorCount(), before);
}
