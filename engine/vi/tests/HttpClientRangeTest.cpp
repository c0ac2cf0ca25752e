// Multi-socket range downloads: blocks fetched in parallel, delivered in order, and
// every block checked against the first answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <testkit/Patience.h>

#include "HttpClientTestSupport.h"
#include "vi/com/http/VHttpClient.h"

using namespace _tavin_vi;
using vitest::RecordingObserver;
using vitest::ScriptedServer;
using vitest::ServerConnection;
using vitest::Text;

namespace {

// 204800 bytes (200 KiB) is the block size the fixture passes to Init; block edges in the expected
// ranges are multiples of it.
constexpr int kBlock = 204800;

std::string Pattern(size_t size) {
    std::string s(size, '\0');
    // The i/1000 term shifts the letter cycle every 1000 bytes, so equal-length pieces taken from
    // different offsets differ and a block delivered in the wrong place fails the body check.
    for (size_t i = 0; i < size; ++i) s[i] = char('A' + (i / 1000 + i) % 26);
    return s;
}

// The "bytes=S-E" of a request; false without one.
bool RangeOf(const std::string& request, long* start, long* end) {
    // The match is case-sensitive and needs the header to follow a line break, so only a header
    // spelled exactly "Range: bytes=" is found.
    const size_t at = request.find("\r\nRange: bytes=");
    if (at == std::string::npos) return false;
    // 15 is the length of "\r\nRange: bytes=" (2 + 7 + 6), which leaves the parse at the first
    // digit; both numbers must parse for true.
    return std::sscanf(request.c_str() + at + 15, "%ld-%ld", start, end) == 2;
}

// The "S-E" ranges the server was asked for, sorted.
std::vector<std::string> AskedRanges(ScriptedServer& server) {
    std::vector<std::string> ranges;
    for (const std::string& r : server.Requests()) {
        long start = 0, end = 0;
        // A request without a Range header leaves start and end at 0 and is listed as "0-0".
        RangeOf(r, &start, &end);
        ranges.push_back(std::to_string(start) + "-" + std::to_string(end));
    }
    // The sort compares strings, not numbers, so expected vectors must be written in text order;
    // the tests' ranges happen to give the same order either way.
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

// A 206 answer for the asked range of file (clipped to its end).
std::string Partial(const std::string& file, long start, long end, const std::string& checkCode = "c1",
                    long total = -1) {
    // The client asks for whole blocks, so the last one overshoots the file; e.g. a 5000-byte file
    // asked for 0-204799 is answered with 0-4999/5000.
    if (end >= long(file.size())) end = long(file.size()) - 1;
    const std::string body = file.substr(size_t(start), size_t(end - start + 1));
    return "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nContent-Range: bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" +
           std::to_string(total < 0 ? long(file.size()) : total) + "\r\nCheckCode: " + checkCode + "\r\n\r\n" + body;
}

// Answers the range a request asks for, keeping the request.
void ServeRange(ServerConnection& c, const std::string& file, ScriptedServer& server) {
    const std::string request = c.ReadRequest();
    // Recorded before answering, so AskedRanges sees the request even if the answer is never read.
    server.Record(request);
    long start = 0, end = 0;
    ASSERT_TRUE(RangeOf(request, &start, &end));
    c.Send(Partial(file, start, end));
}

class HttpClientRangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vitest::HttpStarted());
        // Three sockets and kBlock-sized blocks: a file of three blocks can be fetched with one
        // request per socket at once.
        ASSERT_EQ(client_.Init(3, kBlock), 1);
        client_.AttachHttpEventObserver(&observer_);
    }
    void TearDown() override {
        // Cancelling before UnInit stops any request still running when a test ends early through
        // a failed assertion.
        client_.CancelRequest();
        client_.UnInit();
    }
    CVHttpClient client_;
    RecordingObserver observer_;
};

}  // namespace

TEST_F(HttpClientRangeTest, ThreeBlocksOverThreeSocketsArriveInOrderWhenTheThirdAnswersFirst) {
    const std::string file = Pattern(3 * kBlock);
    std::mutex lock;
    std::condition_variable changed;
    bool thirdSent = false;
    std::vector<long> asked;
    ScriptedServer server([&](ServerConnection& c, int) {
        long start = 0, end = 0;
        // Each server connection runs on its own thread, so asked is guarded by the same mutex as
        // thirdSent.
        ASSERT_TRUE(RangeOf(c.ReadRequest(), &start, &end));
        {
            std::lock_guard<std::mutex> hold(lock);
            asked.push_back(start);
        }
        if (start == kBlock) {  // the second block waits until the third is out
            std::unique_lock<std::mutex> hold(lock);
            // wait_for returns after testkit::duration() even if the third block never goes out,
            // so a client that never asks for it fails the test instead of hanging it.
            changed.wait_for(hold, testkit::duration(), [&] { return thirdSent; });
        }
        c.Send(Partial(file, start, end));
        if (start == 2 * kBlock) {
            std::lock_guard<std::mutex> hold(lock);
            thirdSent = true;
            changed.notify_all();
        }
    });
    // The second argument is the request id the client hands back with its events.
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/big.dat")), 21, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_EQ(observer_.Events().back(), 1003);
    // The third block arrives before the second, so equal bodies mean the client holds later
    // blocks back until the ones before them are delivered.
    EXPECT_EQ(observer_.Body(), file);  // in order, nothing twice
    EXPECT_EQ(server.Connections(), 3);
    EXPECT_EQ(client_.GetStatusCode(), 206);
    EXPECT_EQ(client_.GetTotalSize(), 3 * kBlock);
    std::lock_guard<std::mutex> hold(lock);
    // The first range asked for is block 0; the other sockets' requests follow it.
    EXPECT_EQ(asked.front(), 0);
}

TEST_F(HttpClientRangeTest, ABlockWhoseConnectionBreaksIsPutBackFromWhereItStopped) {
    // The second block's first connection ends after half its bytes: the range goes back
    // to the pending list from that point and another request fetches the rest.
    const std::string file = Pattern(3 * kBlock);
    std::atomic<bool> broken{false};
    ScriptedServer server([&](ServerConnection& c, int) {
        const std::string request = c.ReadRequest();
        server.Record(request);
        long start = 0, end = 0;
        ASSERT_TRUE(RangeOf(request, &start, &end));
        const std::string answer = Partial(file, start, end);
        // exchange makes only the first request for the second block break; the retry for the rest
        // is answered whole.
        if (start == kBlock && !broken.exchange(true)) {
            // Dropping kBlock/2 bytes from the end of the answer leaves the headers plus the first
            // 102400 body bytes, so the client stops at 204800 + 102400 = 307200.
            c.Send(answer.substr(0, answer.size() - kBlock / 2));
            return;  // closes
        }
        c.Send(answer);
    });
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/broken")), 28, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_EQ(observer_.Events().back(), 1003);
    EXPECT_EQ(observer_.Body(), file);
    // The broken range 204800-409599 is asked for once whole and once from 307200, while blocks 0
    // and 2 are asked for once each.
    EXPECT_EQ(AskedRanges(server),
              (std::vector<std::string>{"0-204799", "204800-409599", "307200-409599", "409600-614399"}));
    // The resumed request counts as one repeat in the statistics.
    EXPECT_EQ(client_.GetStatisticsBundle().GetInt(CVString("repeatcnt")), 1);
}

TEST_F(HttpClientRangeTest, ABlockFromAChangedResourceFailsTheDownload) {
    struct Case {
        const char* name;
        std::string checkCode;
        long total;
    };
    // The first case keeps the check code but claims 5 bytes more than the file; the second keeps
    // the size but changes the check code.
    const Case cases[] = {{"changed total", "c1", 3 * kBlock + 5}, {"changed check code", "c2", -1}};
    const std::string file = Pattern(3 * kBlock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The client and observer are reused across cases, so the record of the last case is
        // cleared first.
        observer_.Clear();
        ScriptedServer server([&](ServerConnection& connection, int) {
            long start = 0, end = 0;
            if (!RangeOf(connection.ReadRequest(), &start, &end)) return;
            // Only block 0 is answered truthfully, so the first answer sets the size and check
            // code that later blocks are compared against.
            connection.Send(start == 0 ? Partial(file, start, end) : Partial(file, start, end, c.checkCode, c.total));
        });
        ASSERT_EQ(client_.RequestGet(Text(server.Url("/f")), 22, 0, 1), 1);
        ASSERT_TRUE(observer_.WaitFor(kVHttpEventResourceChanged));
        const std::vector<int> events = observer_.Events();
        const auto at = std::find(events.begin(), events.end(), 1006);
        ASSERT_NE(at, events.end());
        // The failure 1006 is followed directly by 1009, and completion 1003 never comes.
        EXPECT_EQ(*(at + 1), 1009);
        EXPECT_EQ(std::count(events.begin(), events.end(), 1003), 0);
    }
}

TEST_F(HttpClientRangeTest, AServerThatIgnoresRangesIsReported) {
    ScriptedServer server([&](ServerConnection& c, int) {
        c.ReadRequest();
        // A 200 with the whole body answers the ranged request, and the expected shape ends with
        // 1008 after 1001 without any data event.
        c.Send(vitest::Reply(200, Pattern(1000)));
    });
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/plain")), 23, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_EQ(observer_.Shape(), (std::vector<int>{1000, 1001, 1008}));
}

TEST_F(HttpClientRangeTest, ASmallBodyCompletesOnTheFirstSocketAlone) {
    const std::string file = Pattern(5000);
    ScriptedServer server([&](ServerConnection& c, int) {
        long start = 0, end = 0;
        ASSERT_TRUE(RangeOf(c.ReadRequest(), &start, &end));
        // The first block's answer is clipped to 0-4999 and its total of 5000 fits in that block,
        // so no other socket is used.
        c.Send(Partial(file, start, end));
    });
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/small")), 24, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_EQ(observer_.Shape(), (std::vector<int>{1000, 1001, 1002, 1003}));
    EXPECT_EQ(observer_.Body(), file);
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(HttpClientRangeTest, ACallerRangeMovesTheBlockGrid) {
    const std::string file = Pattern(kBlock + 30000);
    ScriptedServer server([&](ServerConnection& c, int) { ServeRange(c, file, server); });
    // With a caller's range starting at 1000, blocks are counted from 1000: a file of 234800 bytes
    // gives 1000-205799 and 205800-234799.
    client_.AddRequestHeader(CVString("Range"), CVString("bytes=1000-"));
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/tail")), 25, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_EQ(observer_.Events().back(), 1003);
    EXPECT_EQ(observer_.Body(), file.substr(1000));
    EXPECT_EQ(AskedRanges(server), (std::vector<std::string>{"1000-205799", "205800-234799"}));
}

TEST_F(HttpClientRangeTest, ABlockSizeBelowOneIsRefusedAndTheGridKeepsItsBlocks) {
    // The range flag is switched off first, so a flag of 0 in the loop shows each refused call
    // changed nothing.
    client_.SetRangeDownload(0, kBlock);
    for (const int size : {0, -1, INT32_MIN}) {
        SCOPED_TRACE(size);
        // Zero and negative block sizes, down to INT32_MIN, are refused with 0, and the earlier
        // block size and flag stay.
        EXPECT_EQ(client_.SetRangeDownload(1, size), 0);
        EXPECT_EQ(client_.GetBlockSize(), kBlock);
        EXPECT_EQ(client_.GetRangeFlag(), 0);
    }
    ASSERT_EQ(client_.SetRangeDownload(1, kBlock), 1);
    const std::string file = Pattern(kBlock + 100);
    ScriptedServer server([&](ServerConnection& c, int) { ServeRange(c, file, server); });
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/grid")), 28, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_EQ(observer_.Events().back(), 1003);
    EXPECT_EQ(observer_.Body(), file);
    // A file of kBlock + 100 = 204900 bytes splits into one whole block and a 100-byte tail.
    EXPECT_EQ(AskedRanges(server), (std::vector<std::string>{"0-204799", "204800-204899"}));
}

TEST_F(HttpClientRangeTest, RangesGoThroughTheServiceProxyWhenItIsOn) {
    const std::string file = Pattern(kBlock + 100);
    ScriptedServer server([&](ServerConnection& c, int) { ServeRange(c, file, server); });
    // The proxy endpoint is set through the class, not the client, so it is set back once the
    // request has ended; the expectations come after that reset.
    CVHttpClient::SetProxyEndpoint(Text("http://127.0.0.1:" + std::to_string(server.Port())));
    client_.SetUseProxy(1);
    // The target host is never contacted: the client sends each ranged request to the proxy
    // endpoint, which is the scripted server.
    ASSERT_EQ(client_.RequestGet(CVString("http://map.example.test/d?x=1"), 26, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    CVHttpClient::SetProxyEndpoint(CVString(""));
    EXPECT_EQ(observer_.Events().back(), 1003);
    EXPECT_EQ(observer_.Body(), file);
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string& r : requests) {
        // Each request goes to the proxy's root with the whole target URL percent-encoded in the
        // query, one request per block.
        EXPECT_EQ(r.rfind("GET /?qt=rg&mmproxyver=1&url=http%3A%2F%2Fmap.example.test%2Fd%3Fx%3D1&rc=0 HTTP/1.1\r\n", 0),
                  0u)
            << r;
        // The Host header names the proxy, not the target host.
        EXPECT_NE(r.find("\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"), std::string::npos);
    }
}

TEST_F(HttpClientRangeTest, AServerGivenTotalBeyondTheBodyLimitFails) {
    const std::string file = Pattern(kBlock);
    ScriptedServer server([&](ServerConnection& c, int) {
        long start = 0, end = 0;
        if (!RangeOf(c.ReadRequest(), &start, &end)) return;
        // The total claimed is 2147483647 while a single block is sent; the client fails after the
        // status report and asks for no other block.
        c.Send(Partial(file, start, end, "c1", 2147483647L));
    });
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/huge")), 27, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_EQ(observer_.Shape(), (std::vector<int>{1000, 1001, 1006}));
    EXPECT_EQ(server.Connections(), 1);
}
