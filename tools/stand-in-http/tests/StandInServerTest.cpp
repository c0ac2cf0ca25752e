// The shared server layer over loopback: clients that say nothing or crawl, heads split and
// long, bodies read whole (slow, chunked, cut short), kept connections, ranges left to the
// routes, and stopping with all of it open.
#include "stand_in/StandInServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include <testkit/Patience.h>

#include "RawClient.h"

using namespace standintest;

namespace {

// Limits that take POST as well.
stand_in::ServerLimits takingPost(stand_in::ServerLimits limits = {}) {
    limits.methods = {"GET", "HEAD", "POST"};
    return limits;
}

// A server whose routes echo the target, path, the Range header, the ranges the library read
// and the body; it counts the requests served.
class Echo {
public:
    explicit Echo(const stand_in::ServerLimits& limits = takingPost()) : server_(limits) {
        const auto echo = [this](const httplib::Request& request, httplib::Response& response) {
            ++served_;
            std::string ranges;
            for (const auto& [first, last] : request.ranges) ranges += std::to_string(first) + ":" + std::to_string(last) + ";";
            response.set_content("target=" + request.target + " range=" + request.get_header_value("Range") +
                                     " ranges=" + ranges + " x=" + request.get_header_value("X-Kept") +
                                     (request.method == "POST" ? " path=" + request.path + " body=" + request.body : ""),
                                 "text/plain");
        };
        server_.Get(".*", echo);
        server_.Post(".*", echo);
        std::string error;
        port_ = server_.bind("127.0.0.1", 0, error);
        EXPECT_GT(port_, 0) << error;
        server_.startServing();
    }
    int port() const { return port_; }
    stand_in::StandInServer& server() { return server_; }
    int served() const { return served_; }

private:
    stand_in::StandInServer server_;
    int port_ = 0;
    std::atomic<int> served_ = 0;
};

std::string request(const std::string& target, const std::string& headers = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "Connection: close\r\n\r\n";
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

// A body that comes a byte now and then, or a chunk at a time, is read in the poll loop: with
// one serving thread, another client is answered meanwhile, and the route sees the body whole.
TEST(StandInServer, BodiesAreReadWholeBeforeAThreadServesThem) {
    stand_in::ServerLimits limits = takingPost();
    limits.maxServingThreads = 1;
    Echo echo(limits);
    const int slow = connectTo(echo.port());
    const int chunked = connectTo(echo.port());
    ASSERT_TRUE(sendAll(slow, "POST /s HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhe"));
    ASSERT_TRUE(sendAll(chunked, "POST /c HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"));
    EXPECT_EQ(bodyOf(exchange(echo.port(), request("/now"))), "target=/now range= ranges= x=");
    EXPECT_EQ(echo.served(), 1) << "nothing served before its body is whole";
    // The rest of each body, and on the kept connection a second request right behind it.
    ASSERT_TRUE(sendAll(slow, "llo"));
    ASSERT_TRUE(sendAll(slow, "GET /next HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    ASSERT_TRUE(sendAll(chunked, "2\r\nde\r\n0\r\nT: v\r\n\r\n"));
    const Received both = receive(slow);
    EXPECT_NE(both.bytes.find("path=/s body=hello"), std::string::npos) << both.bytes;
    EXPECT_NE(both.bytes.find("target=/next "), std::string::npos) << both.bytes;
    const Received decoded = receive(chunked, "body=");
    EXPECT_NE(decoded.bytes.find("path=/c body=abcde"), std::string::npos) << decoded.bytes;
    close(slow);
    close(chunked);
}

// A request whose client stops half-way through its body, or sends too little before the body
// time is up, is closed unanswered and never served; one that asks to continue hears so first.
TEST(StandInServer, BodiesCutShortAreNeverServed) {
    stand_in::ServerLimits limits = takingPost();
    limits.bodyTimeoutMs = 300;
    Echo echo(limits);
    const std::string head = "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n";
    const int gaveUp = connectTo(echo.port());
    ASSERT_TRUE(sendAll(gaveUp, head + "\r\n1234"));
    shutdown(gaveUp, SHUT_WR);
    const int tooSlow = connectTo(echo.port());
    ASSERT_TRUE(sendAll(tooSlow, head + "\r\n12"));
    for (const int fd : {gaveUp, tooSlow}) {
        const Received got = receive(fd);
        EXPECT_TRUE(got.closed);
        EXPECT_EQ(got.bytes, "");
        close(fd);
    }
    EXPECT_EQ(echo.served(), 0);

    // A server whose body time no stall of a busy machine reaches: the body must be served.
    Echo patient;
    const int asking = connectTo(patient.port());
    ASSERT_TRUE(sendAll(asking, head + "Expect: 100-continue\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(receive(asking, "\r\n\r\n").bytes, "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(sendAll(asking, "0123456789"));
    const Received answered = receive(asking);
    close(asking);
    EXPECT_TRUE(answered.bytes.starts_with("HTTP/1.1 200")) << answered.bytes;
    EXPECT_NE(answered.bytes.find("body=0123456789"), std::string::npos);
    EXPECT_EQ(answered.bytes.find("100 Continue"), std::string::npos) << "said once";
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

// The route gets the Range header as sent, whatever it says, and the library neither reads it
// (no ranges, so it cuts no body) nor answers 416 to one it cannot read.
TEST(StandInServer, RangesAreLeftToTheRoute) {
    Echo echo;
    for (const char* range : {"bytes=0-9", "bytes=5-", "items=0-5", "bytes=abc", "bytes=9-2"}) {
        SCOPED_TRACE(range);
        const std::string reply = exchange(echo.port(), request("/r", std::string("range: ") + range + "\r\n"));
        EXPECT_TRUE(reply.starts_with("HTTP/1.1 200")) << reply.substr(0, 80);
        EXPECT_EQ(bodyOf(reply), std::string("target=/r range=") + range + " ranges= x=");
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

namespace {

// A server whose route "/paced" sends `pieces` pieces of 1000 bytes, waiting a minute between
// them (as a paced or delayed reply does) unless the server stops, whose route "/large" sends
// 16 MiB at once, and whose route "/now" answers "now". The HTTP library puts a send time-out on
// each socket it accepts (5 s unless said otherwise).
class Paced {
public:
    explicit Paced(const stand_in::ServerLimits& limits = {},
                   std::chrono::milliseconds socketSendTimeout = std::chrono::seconds(5))
        : server_(limits) {
        server_.set_write_timeout(socketSendTimeout);
        server_.Get("/paced", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(size_t(kPieces) * 1000, "text/plain",
                                          [this](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset > 0) server_.waitUnlessStopping(60000);
                                              const std::string piece(1000, char('a' + offset / 1000));
                                              return sink.write(piece.data(), piece.size());
                                          });
        });
        server_.Get("/large", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(size_t(16) << 20, 'l'), "text/plain");
        });
        server_.Get("/now", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("now", "text/plain");
        });
        std::string error;
        port_ = server_.bind("127.0.0.1", 0, error);
        EXPECT_GT(port_, 0) << error;
        server_.startServing();
    }
    static constexpr int kPieces = 20;
    int port() const { return port_; }
    stand_in::StandInServer& server() { return server_; }

private:
    stand_in::StandInServer server_;
    int port_ = 0;
};

std::string pacedBody() {
    std::string body;
    for (int k = 0; k < Paced::kPieces; ++k) body += std::string(1000, char('a' + k));
    return body;
}

}  // namespace

// Stopping while replies are under way: each client that sent a whole request gets its whole
// reply, marked as the connection's last, the waits between its pieces cut short; the server
// does not wait out those pauses. Before, the replies were cut at once and their clients got a
// closed connection mid-body.
TEST(StandInServer, StoppingAnswersEveryRequestTakenWhole) {
    Paced paced;
    std::vector<int> clients;
    for (int k = 0; k < 10; ++k) {
        clients.push_back(connectTo(paced.port()));
        ASSERT_TRUE(sendAll(clients.back(), request("/paced")));
    }
    std::vector<std::string> heads;
    for (int fd : clients) heads.push_back(receive(fd, "\r\n\r\n").bytes);  // the reply is under way
    paced.server().stopServing();
    for (size_t k = 0; k < clients.size(); ++k) {
        const std::string reply = heads[k] + receive(clients[k]).bytes;
        close(clients[k]);
        EXPECT_EQ(statusOf(reply), 200);
        EXPECT_TRUE(bodyOf(reply) == pacedBody()) << bodyOf(reply).size() << " bytes";
        EXPECT_EQ(headerOf(reply, "Connection"), "close");
    }
}

// Requests sent whole just before the stop, most of them not yet read by the server nor even
// taken from the listening queue, are answered all the same. Before, the stop closed every
// connection whose request the server had not yet read.
TEST(StandInServer, RequestsSentJustBeforeTheStopAreAnswered) {
    // The grace for the replies under way is the patience here: what is checked is that every
    // request is answered, and a busy machine answers a hundred slowly.
    stand_in::ServerLimits limits = takingPost();
    limits.stopGraceMs = testkit::milliseconds(limits.stopGraceMs);
    Echo echo(limits);
    std::vector<int> clients;
    for (int k = 0; k < 100; ++k) {
        clients.push_back(connectTo(echo.port()));
        ASSERT_TRUE(sendAll(clients.back(), request("/last/" + std::to_string(k))));
    }
    echo.server().stopServing();
    for (size_t k = 0; k < clients.size(); ++k) {
        const std::string reply = receive(clients[k]).bytes;
        close(clients[k]);
        EXPECT_EQ(statusOf(reply), 200) << k;
        EXPECT_EQ(bodyOf(reply), "target=/last/" + std::to_string(k) + " range= ranges= x=");
    }
}

// A client that does not read its reply holds a stopping server for the grace at most; then
// its reply is cut, and nothing is left open.
TEST(StandInServer, StoppingCutsAReplyNobodyReadsAfterTheGrace) {
    const size_t before = openDescriptorCount();
    stand_in::ServerLimits limits;
    limits.stopGraceMs = 100;
    int stuck = -1;
    {
        Paced paced(limits);
        stuck = connectTo(paced.port());
        ASSERT_TRUE(sendAll(stuck, request("/large")));
        receive(stuck, "\r\n\r\n");
        paced.server().stopServing();  // returns: a hang would end the test here
        const Received rest = receive(stuck);
        EXPECT_TRUE(rest.closed);
        EXPECT_LT(rest.bytes.size(), size_t(16) << 20);
    }
    close(stuck);
    EXPECT_EQ(openDescriptorCount(), before);
}

// A client that stops reading its reply holds its serving thread for one write wait at most,
// whatever send time-out the HTTP library put on the socket: the reply is then given up, and
// the thread serves the next client. Before, a send waited out the library's time-out first.
TEST(StandInServer, AReplyNobodyReadsIsGivenUpAfterTheWriteWait) {
    stand_in::ServerLimits limits;
    limits.maxServingThreads = 1;
    limits.ioTimeoutMs = 200;
    Paced paced(limits, std::chrono::hours(1));
    const int stuck = connectTo(paced.port());
    ASSERT_TRUE(sendAll(stuck, request("/large")));
    receive(stuck, "\r\n\r\n");  // the reply is under way; nothing more is read
    EXPECT_EQ(bodyOf(exchange(paced.port(), request("/now"))), "now");
    const Received rest = receive(stuck);
    close(stuck);
    EXPECT_TRUE(rest.closed);
    EXPECT_LT(rest.bytes.size(), size_t(16) << 20);
}

// A refusal the socket does not take at once arrives whole all the same, as the client reads,
// and the connection closes after it. In use, a refusal meets a socket still full of an earlier
// reply the client has not read; here the refusal itself is more than a socket takes at once
// (the Allow of a server that takes many methods). Before, the rest was lost: the client read
// part of a head, then the close.
TEST(StandInServer, ARefusalTheSocketCannotTakeAtOnceArrivesWhole) {
    stand_in::ServerLimits limits;
    limits.methods = {"GET"};
    std::string allow = "GET";
    for (int k = 0; k < 8192; ++k) {
        limits.methods.push_back("X" + std::to_string(k) + std::string(1000, 'X'));
        allow += ", " + limits.methods.back();
    }
    Echo echo(limits);
    const std::string reply = exchange(echo.port(), "PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(statusOf(reply), 405);
    EXPECT_TRUE(headerOf(reply, "Allow") == allow) << reply.size() << " bytes";
    EXPECT_TRUE(reply.ends_with("\r\n\r\n"));
}
