// Held connections do not hold up a new client: 200 idle and 20 slow clients stay connected
// while new clients come and are answered. Bounded in count (ten rounds) and time.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <testkit/Patience.h>

#include "ServerFixture.h"

using maptest::connectTo;

TEST(ServerLoad, ANewClientIsAnsweredWhileIdleAndSlowClientsHoldConnections) {
    auto server = maptest::startServer();
    std::vector<int> idle, slow;
    for (int k = 0; k < 200; ++k) idle.push_back(connectTo(server->port()));
    // Slow clients send their request a byte at a time: one more byte each round.
    const std::string crawl = "GET /low/?qt=vVer&p=map HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: crawler\r\n";
    for (int k = 0; k < 20; ++k) slow.push_back(connectTo(server->port()));

    std::vector<double> milliseconds;
    for (size_t round = 0; round < 10; ++round) {
        for (int fd : slow) send(fd, crawl.data() + round, 1, MSG_NOSIGNAL);
        const auto begin = std::chrono::steady_clock::now();
        const auto reply = maptest::get(server->port(), "/rchksdk.dat");
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        ASSERT_EQ(reply.status, 200) << "round " << round;
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const double median = milliseconds[milliseconds.size() / 2];
    std::printf("new client answered in %.2f ms (median of 10; slowest %.2f ms) with 200 idle and 20 slow clients\n",
                median, milliseconds.back());
    // Before, the first few rounds waited ten seconds and more for a thread that a held
    // connection let go of: 100 ms on an idle machine, scaled as the tests' patience is.
    EXPECT_LT(median, testkit::seconds(0.1) * 1000);

    // The held connections are still open: nothing was answered or closed for them.
    for (int fd : slow) {
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 0), 0);
    }
    for (int fd : idle) close(fd);
    for (int fd : slow) close(fd);
}
