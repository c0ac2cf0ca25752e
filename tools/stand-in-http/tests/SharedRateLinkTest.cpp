// The slow link in front of a server: its connections share what it brings a step, and a step
// brings no more than it was granted.
#include "stand_in/SharedRateLink.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "RawClient.h"
#include "stand_in/StandInServer.h"

using namespace standintest;

namespace {

// Each connection asks for a body of 10,000 bytes: through a link paced 1,000 bytes a step, the
// two bring theirs together, step by step, and finish in the same step or the next.
TEST(SharedRateLink, ConnectionsShareEachStep) {
    stand_in::StandInServer server{stand_in::ServerLimits{}};
    server.Get(".*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(10000, 'x'), "application/octet-stream");
    });
    std::string error;
    const int port = server.bind("127.0.0.1", 0, error);
    ASSERT_GT(port, 0) << error;
    server.startServing();
    const auto link = stand_in::SharedRateLink::start(uint16_t(port), 0, error);
    ASSERT_TRUE(link) << error;

    int clients[2];
    for (int& fd : clients) {
        fd = connectTo(link->port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, "GET /b HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    }
    size_t received[2] = {0, 0};
    int finishedAt[2] = {-1, -1};
    uint64_t granted = 0;
    // A step of `bytes`: what each client received of it is counted.
    const auto step = [&](uint64_t bytes) {
        link->grant(bytes);
        granted += bytes;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        while (!link->isStepOver()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the step never ended";
            std::this_thread::yield();
        }
        for (int& fd : clients) {
            char buffer[4096];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) received[&fd - clients] += size_t(n);
        }
        ASSERT_LE(link->bytesBrought(), granted) << "a step brought more than it was granted";
    };
    // Both answers wait at the link before its first step.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (link->connectionsWaiting() < 2) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no answer came";
        std::this_thread::yield();
    }
    for (int i = 0; i < 200 && (finishedAt[0] < 0 || finishedAt[1] < 0); ++i) {
        ASSERT_NO_FATAL_FAILURE(step(1000));
        for (int c = 0; c < 2; ++c)
            if (finishedAt[c] < 0 && received[c] >= 10000) finishedAt[c] = i;
    }
    ASSERT_GE(finishedAt[0], 0);
    ASSERT_GE(finishedAt[1], 0);
    EXPECT_LE(std::abs(finishedAt[0] - finishedAt[1]), 1) << "one connection took the link first";
    EXPECT_GE(finishedAt[0], 19) << "20,000 bytes at 1,000 a step";
    EXPECT_EQ(link->mostSharingAtOnce(), 2);
    for (int fd : clients) ::close(fd);
}

}  // namespace
