// One HTTP socket's exchange over the socket manager, as numbered events.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "HttpClientTestSupport.h"
#include "vi/com/http/VHttpRequest.h"
#include "vi/com/http/VHttpSocket.h"

using namespace _tavin_vi;
using vitest::ScriptedServer;
using vitest::ServerConnection;

namespace {

// Plays the client: hands over its request at the first tick and records the events.
struct Player {
    CVHttpSocket socket;
    CVHttpGet request;
    // Run sets armed only after the URL is in place, and the exchange on handed lets exactly one
    // tick send the request.
    std::atomic<bool> armed{false};  // the request is ready to go
    std::atomic<bool> handed{false};
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> events;

    static void OnSocket(void* self, CVHttpSocket* socket, int flag) {
        auto* p = static_cast<Player*>(self);
        // Any non-zero flag records the socket's state under the lock and wakes WaitForEnd.
        if (flag == 0) {  // ticks come every pass, also before the test is ready
            if (p->armed && !p->handed.exchange(true)) socket->SendRequest(p->request);
            return;
        }
        std::lock_guard<std::mutex> hold(p->lock);
        p->events.push_back(socket->GetState());
        p->changed.notify_all();
    }
    bool WaitForEnd() {
        // Treats any recorded state at or above kVHttpComplete as the end of the exchange, so
        // success and errors both end the wait.
        return vitest::WaitUntil(lock, changed, [&] { return !events.empty() && events.back() >= kVHttpComplete; });
    }
};

class HttpSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vitest::HttpStarted());
        player_.socket.SetCallback(Player::OnSocket, &player_);
        player_.socket.SetTimeOut(2000);
        // Init must return 1 before a URL is queued.
        ASSERT_EQ(player_.socket.Init(), 1);
    }
    void Run(const std::string& url) {
        ASSERT_EQ(player_.request.SetUrl(vitest::Text(url)), 1);
        // Setting armed after SetUrl keeps the tick from sending a half-built request. QueueUrl
        // then starts the connection.
        player_.armed = true;
        player_.socket.QueueUrl(vitest::Text(url));
        ASSERT_TRUE(player_.WaitForEnd());
    }
    Player player_;
};

}  // namespace

TEST_F(HttpSocketTest, AnAnswerInOneReadGivesStatusHeadersAndCompleteWithoutData) {
    ScriptedServer server([](ServerConnection& c, int) {
        c.ReadRequest();
        c.Send(vitest::Reply(200, "tiny"));
    });
    Run(server.Url("/one"));
    // The whole reply arrives in one read, so no data event comes. The 4 bytes of "tiny" are still
    // waiting in the response for ReadBody.
    EXPECT_EQ(player_.events, (std::vector<int>{kVHttpConnected, kVHttpStatusLine, kVHttpHeaders, kVHttpComplete}));
    char body[8];
    EXPECT_EQ(player_.socket.GetResponse().ReadBody(body, sizeof(body)), 4);
    EXPECT_FALSE(player_.socket.IsBusy() && player_.socket.GetState() != kVHttpComplete);
}

TEST_F(HttpSocketTest, ARangedRequestAnsweredWholeReportsRangeUnsupported) {
    ScriptedServer server([](ServerConnection& c, int) {
        c.ReadRequest();
        c.Send(vitest::Reply(200, "whole body"));
    });
    player_.request.AddHeader(CVString("Range"), CVString("bytes=0-3"));
    Run(server.Url("/ranged"));
    // A 200 answer to a request with a Range header ends the exchange right after the status line,
    // with no headers event.
    EXPECT_EQ(player_.events, (std::vector<int>{kVHttpConnected, kVHttpStatusLine, kVHttpRangeUnsupported}));
}

TEST_F(HttpSocketTest, AMalformedAnswerIsADataErrorAndAResetAReceiveError) {
    struct Case {
        const char* name;
        bool reset;
        int last;
    };
    const Case cases[] = {{"malformed", false, kVHttpDataError}, {"reset", true, kVHttpRecvError}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same socket serves both cases, so the flags and the recorded events are reset before
        // each run.
        player_.armed = false;
        player_.handed = false;
        {
            std::lock_guard<std::mutex> hold(player_.lock);
            player_.events.clear();
        }
        ScriptedServer server([&](ServerConnection& connection, int) {
            connection.ReadRequest();
            if (c.reset) {
                // A reset connection ends in a receive error, while an unreadable Content-Length
                // ends in a data error.
                connection.Reset();
                return;
            }
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: nope\r\n\r\n");
        });
        Run(server.Url("/bad"));
        EXPECT_EQ(player_.events.front(), kVHttpConnected);
        EXPECT_EQ(player_.events.back(), c.last);
    }
}
