// A request cancelled and the next one asked for at once, as the tile stores do for every new
// view: whatever the worker is doing when the cancel comes (connecting, sending, reading the
// reply, or not yet started), the new request reaches the server and ends.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <string>

#include "HttpClientTestSupport.h"
#include "vi/com/http/VHttpClient.h"

using namespace _tavin_vi;
using vitest::ScriptedServer;
using vitest::ServerConnection;
using vitest::Text;

namespace {

// Keeps the last end event (completion or failure) and the body of every request id.
class RequestEnds : public CVHttpEventObserver {
public:
    int Update(CVHttpClient*, int event, void* data, int length, const tagHttpEventInfo& info) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (event == kVHttpEventData && data) bodies_[info.requestId].append(static_cast<const char*>(data), size_t(length));
        if (event == kVHttpEventComplete || (event >= kVHttpEventNetworkError && event <= kVHttpEventDnsTimeOut)) {
            ends_[info.requestId] = event;
            changed_.notify_all();
        }
        return 0;
    }
    // The end event of a request, 0 when none came in time.
    int WaitForEnd(int requestId) {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait_for(hold, std::chrono::milliseconds(vitest::kPatienceMs), [&] { return ends_.count(requestId) > 0; });
        return ends_.count(requestId) ? ends_[requestId] : 0;
    }
    std::string Body(int requestId) {
        std::lock_guard<std::mutex> hold(lock_);
        return bodies_[requestId];
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::map<int, int> ends_;
    std::map<int, std::string> bodies_;
};

// Answers every request with its own path, in one piece or as the range asked for.
void AnswerWithPath(ServerConnection& c, int) {
    const std::string request = c.ReadRequest();
    if (request.empty()) return;
    const size_t start = request.find(' ') + 1;
    const std::string body = request.substr(start, request.find(' ', start) - start);
    if (request.find("Range: bytes=") == std::string::npos) {
        c.Send(vitest::Reply(200, body));
        return;
    }
    const std::string size = std::to_string(body.size());
    c.Send(vitest::Reply(206, body, "Content-Range: bytes 0-" + std::to_string(body.size() - 1) + "/" + size + "\r\n"));
}

struct CancelCase {
    const char* name;
    int sockets;
};

class HttpClientCancelTest : public ::testing::TestWithParam<CancelCase> {};

}  // namespace

TEST_P(HttpClientCancelTest, ARequestAskedRightAfterACancelAlwaysReachesTheServerAndEnds) {
    ASSERT_TRUE(vitest::HttpStarted());
    ScriptedServer server(AnswerWithPath, 256);
    CVHttpClient client;
    RequestEnds ends;
    ASSERT_EQ(client.Init(GetParam().sockets, 204800), 1);
    client.AttachHttpEventObserver(&ends);
    std::mt19937 random(7);
    for (int i = 0; i < 500; ++i) {  // twice, one case per socket layout
        SCOPED_TRACE(i);
        const int oldId = 2 * i + 1, newId = 2 * i + 2;
        ASSERT_EQ(client.RequestGet(Text(server.Url("/old" + std::to_string(i))), oldId, 0, 1), 1);
        // The cancel lands anywhere between the hand-over and the end of the old exchange.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 1500);
        while (std::chrono::steady_clock::now() < until) {
        }
        client.CancelRequest();
        const std::string path = "/new" + std::to_string(i);
        ASSERT_EQ(client.RequestGet(Text(server.Url(path)), newId, 0, 1), 1);
        ASSERT_EQ(ends.WaitForEnd(newId), kVHttpEventComplete);
        ASSERT_EQ(ends.Body(newId), path);
    }
    client.DetachHttpEventObserver(&ends);
    client.CancelRequest();
    client.UnInit();
}

INSTANTIATE_TEST_SUITE_P(Sockets, HttpClientCancelTest,
                         ::testing::Values(CancelCase{"OneSocket", 1}, CancelCase{"ThreeSocketsInRanges", 3}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });
