// The HTTP client over one socket against a scripted loopback server.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "HttpClientTestSupport.h"
#include "vi/com/http/VHttpClient.h"

using namespace _tavin_vi;
using vitest::RecordingObserver;
using vitest::ScriptedServer;
using vitest::ServerConnection;
using vitest::Text;

namespace {

std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = char('a' + (i * 7 + i / 251) % 26);
    return s;
}

std::string Gzip(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// One client with one socket and an observer, short time-outs.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vitest::HttpStarted());
        ASSERT_EQ(client_.Init(1, 204800), 1);
        client_.SetRequestType(7);
        client_.AttachHttpEventObserver(&observer_);
    }
    void TearDown() override {
        client_.CancelRequest();
        client_.UnInit();
    }
    CVHttpClient client_;
    RecordingObserver observer_;
};

}  // namespace

TEST_F(HttpClientTest, PlainGetReportsConnectStatusDataThenComplete) {
    const std::string body = Pattern(300000);
    ScriptedServer server([&](ServerConnection& c, int) {
        c.ReadRequest();
        c.Send(vitest::Reply(200, body));
    });
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/tile?x=1")), 41, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_EQ(observer_.Shape(), (std::vector<int>{1000, 1001, 1002, 1003}));
    EXPECT_EQ(observer_.Body(), body);
    for (const std::string& piece : observer_.Pieces()) EXPECT_LE(piece.size(), size_t(CVHttpClient::kDataEventBytes));
    for (int id : observer_.RequestIds()) EXPECT_EQ(id, 41);
    EXPECT_EQ(client_.GetStatusCode(), 200);
    EXPECT_FALSE(client_.IsBusy());

    CVBundle stats = client_.GetStatisticsBundle();
    EXPECT_EQ(stats.GetInt(CVString("ver")), 1);
    EXPECT_EQ(stats.GetInt(CVString("httpcode")), 200);
    EXPECT_EQ(stats.GetInt(CVString("dosize")), 300000);
    EXPECT_EQ(stats.GetInt(CVString("repeatcnt")), 0);
    EXPECT_EQ(stats.GetInt(CVString("neterrorcode")), 7);
    EXPECT_EQ(stats.GetInt(CVString("scnt")), 1);
    EXPECT_TRUE(stats.ContainsKey(CVString("range")));
    EXPECT_TRUE(stats.ContainsKey(CVString("gzip")));
    EXPECT_TRUE(stats.ContainsKey(CVString("socketreqtm")));
    const CVBundle* progress = stats.GetBundle(CVString("progress"));
    ASSERT_NE(progress, nullptr);
    for (const char* key : {"conoktm", "resstoktm", "resheadctm", "resdatactm"})
        EXPECT_TRUE(progress->ContainsKey(CVString(key))) << key;
    EXPECT_FALSE(progress->ContainsKey(CVString("conerrtm")));
}

TEST_F(HttpClientTest, AnAnswerIsTakenWhenItArrivesNotAtAPollingPass) {
    // The worker sleeps in poll() on its descriptors and a wake-up descriptor. A worker
    // that looked every 10 ms, and 100 ms after a pass that found nothing ready, would
    // see an answer that comes 30 ms after the request up to 100 ms late.
    using Clock = std::chrono::steady_clock;
    std::atomic<int64_t> sentAt{0};
    std::atomic<int64_t> completedAt{0};
    auto micros = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
    };
    ScriptedServer server([&](ServerConnection& c, int) {
        c.ReadRequest();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the server at work
        sentAt = micros();
        c.Send(vitest::Reply(200, "x"));
    });
    observer_.onEvent = [&](CVHttpClient*, int event) {
        if (event == kVHttpEventComplete) completedAt = micros();
    };
    std::vector<double> lagMs;
    for (int i = 0; i < 5; ++i) {
        observer_.Clear();
        ASSERT_EQ(client_.RequestGet(Text(server.Url("/x")), 100 + i, 0, 1), 1);
        ASSERT_TRUE(observer_.WaitFor(kVHttpEventComplete));
        lagMs.push_back(double(completedAt - sentAt) / 1000.0);
    }
    std::sort(lagMs.begin(), lagMs.end());
    EXPECT_LT(lagMs[lagMs.size() / 2], 10.0);
}

TEST_F(HttpClientTest, ChunkedBodiesAndBodiesUntilCloseArriveWhole) {
    struct Case {
        const char* name;
        std::string reply;
        std::string body;
    };
    const Case cases[] = {
        {"chunked with trailers",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n3;x=y\r\nefg\r\n0\r\nX-T: 1\r\n\r\n",
         "abcdefg"},
        {"until close", "HTTP/1.1 200 OK\r\n\r\nread to the end", "read to the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observer_.Clear();
        ScriptedServer server([&](ServerConnection& connection, int) {
            connection.ReadRequest();
            connection.Send(c.reply);
        });
        ASSERT_EQ(client_.RequestGet(Text(server.Url("/c")), 2, 0, 1), 1);
        ASSERT_TRUE(observer_.WaitForEnd());
        EXPECT_EQ(observer_.Shape(), (std::vector<int>{1000, 1001, 1002, 1003}));
        EXPECT_EQ(observer_.Body(), c.body);
    }
}

TEST_F(HttpClientTest, GzipBodyComesAsRawPiecesThenInflatedWhole) {
    const std::string plain = Pattern(120000);
    const std::string packed = Gzip(plain);
    ScriptedServer server([&](ServerConnection& c, int) {
        c.ReadRequest();
        c.Send(vitest::Reply(200, packed, "Content-Encoding: gzip\r\n"));
    });
    client_.SetUseGzip(1);
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/z")), 3, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_EQ(observer_.Shape(), (std::vector<int>{1000, 1001, 1002, 1003}));
    EXPECT_EQ(observer_.Body(), packed);
    EXPECT_EQ(observer_.CompleteData(), plain);
    EXPECT_EQ(client_.IsGzipResponse(), 1);
}

TEST_F(HttpClientTest, CorruptGzipFailsWithDataError) {
    std::string packed = Gzip(Pattern(5000));
    packed[packed.size() - 6] ^= 0x55;  // breaks the CRC-32
    ScriptedServer server([&](ServerConnection& c, int) {
        c.ReadRequest();
        c.Send(vitest::Reply(200, packed, "Content-Encoding: gzip\r\n"));
    });
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/z")), 4, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    const std::vector<int> events = observer_.Events();
    EXPECT_EQ(events.back(), 1006);
    EXPECT_EQ(std::count(events.begin(), events.end(), 1003), 0);
}

TEST_F(HttpClientTest, RedirectChainIsReportedAndFollowedByTheObserver) {
    ScriptedServer server([&](ServerConnection& c, int) {
        const std::string request = c.ReadRequest();
        if (request.rfind("GET /a ", 0) == 0) c.Send(vitest::Reply(302, "", "Location: " + server.Url("/b") + "\r\n"));
        if (request.rfind("GET /b ", 0) == 0) c.Send(vitest::Reply(302, "", "Location: " + server.Url("/c") + "\r\n"));
        if (request.rfind("GET /c ", 0) == 0) c.Send(vitest::Reply(200, "landed"));
    });
    observer_.onEvent = [](CVHttpClient* client, int event) {
        if (event != kVHttpEventRedirect) return;
        EXPECT_EQ(client->RepeatRequest(1, 0), 1);
    };
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/a")), 5, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitFor(kVHttpEventComplete));
    EXPECT_EQ(observer_.Shape(),
              (std::vector<int>{1000, 1001, 1120, 1000, 1001, 1120, 1000, 1001, 1002, 1003}));
    EXPECT_EQ(observer_.Body(), "landed");
}

TEST_F(HttpClientTest, FinalStatusesMapToTheirEvents) {
    struct Case {
        const char* name;
        std::string reply;
        std::vector<int> shape;
    };
    const Case cases[] = {
        {"Location holding error.", vitest::Reply(302, "", "Location: http://127.0.0.1/error.html\r\n"),
         {1000, 1001, 1006}},
        {"not found completes empty", vitest::Reply(404, "missing"), {1000, 1001, 1003}},
        {"server failure", vitest::Reply(503, "busy"), {1000, 1001, 1006}},
        {"garbage status line", "NOPE\r\n\r\n", {1000, 1006}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observer_.Clear();
        ScriptedServer server([&](ServerConnection& connection, int) {
            connection.ReadRequest();
            connection.Send(c.reply);
        });
        ASSERT_EQ(client_.RequestGet(Text(server.Url("/s")), 6, 0, 1), 1);
        ASSERT_TRUE(observer_.WaitForEnd());
        EXPECT_EQ(observer_.Shape(), c.shape);
        EXPECT_EQ(observer_.Body(), "");
    }
}

TEST_F(HttpClientTest, TheThirdTimeOutFailsTheRequest) {
    ScriptedServer server([&](ServerConnection& c, int) {
        c.ReadRequest();
        c.StaySilent();
    });
    client_.SetTimeOut(100);
    client_.SetMaxTimeoutRetry(-1);  // ignored: the limit stays 3
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/slow")), 8, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_EQ(observer_.Shape(), (std::vector<int>{1000, 1000, 1000, 1011}));
    EXPECT_EQ(server.Connections(), 3);
}

TEST_F(HttpClientTest, AResetConnectionIsRetriedWithinTheErrorWindow) {
    ScriptedServer server([&](ServerConnection& c, int number) {
        c.ReadRequest();
        if (number == 0) {
            c.Reset();
            return;
        }
        c.Send(vitest::Reply(200, "second try"));
    });
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/r")), 9, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitFor(kVHttpEventComplete));
    EXPECT_EQ(observer_.Shape(), (std::vector<int>{1000, 1000, 1001, 1002, 1003}));
    EXPECT_EQ(observer_.Body(), "second try");
    EXPECT_EQ(client_.GetStatisticsBundle().GetInt(CVString("repeatcnt")), 1);
}

TEST_F(HttpClientTest, CancelClosesTheConnectionAndNothingMoreIsReported) {
    std::atomic<bool> closed{false};
    ScriptedServer server([&](ServerConnection& c, int) {
        c.ReadRequest();
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
        c.StaySilent();  // until the client hangs up
        closed = true;
    });
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/long")), 11, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitFor(kVHttpEventData));
    client_.CancelRequest();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!closed && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    ASSERT_TRUE(closed);
    EXPECT_EQ(observer_.Shape(), (std::vector<int>{1000, 1001, 1002}));
    EXPECT_EQ(observer_.Body(), "part");
    EXPECT_FALSE(client_.IsBusy());
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(HttpClientTest, ConnectErrorsAreRetriedUntilTheErrorWindowRunsOut) {
    // Nothing listens: every connect fails at once and is tried again until 5000 ms have
    // passed without progress, then the request fails with 1004.
    const auto start = std::chrono::steady_clock::now();
    const std::string url = "http://127.0.0.1:" + std::to_string(vitest::ClosedPort()) + "/";
    ASSERT_EQ(client_.RequestGet(Text(url), 12, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd(10000));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(observer_.Events(), std::vector<int>{kVHttpEventNetworkError});
    EXPECT_GE(waited, std::chrono::milliseconds(4990));  // the window counts whole ticks
    EXPECT_GT(client_.GetStatisticsBundle().GetInt(CVString("repeatcnt")), 1);
}

TEST_F(HttpClientTest, RefusesWhatItCannotSend) {
    EXPECT_EQ(client_.RequestGet(CVString(""), 1, 0, 1), 0);
    EXPECT_EQ(client_.RequestGet(CVString("https://127.0.0.1/secret"), 1, 0, 1), 0);
    EXPECT_EQ(client_.RequestPost(CVString("https://127.0.0.1/secret"), 1, 1), 0);
    EXPECT_FALSE(client_.IsBusy());
    EXPECT_TRUE(observer_.Events().empty());
}

TEST_F(HttpClientTest, PostSendsItsFormFields) {
    ScriptedServer server([&](ServerConnection& c, int) {
        server.Record(c.ReadRequest());
        c.Send(vitest::Reply(200, "stored"));
    });
    client_.AddPostField(CVString("name"), CVString("a b"));
    ASSERT_EQ(client_.RequestPost(Text(server.Url("/form")), 10, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_EQ(observer_.Body(), "stored");
    const std::string request = server.Requests().at(0);
    EXPECT_EQ(request.rfind("POST /form HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), "name=a%20b");
}

TEST_F(HttpClientTest, ObserversAttachOnceAndStopDeliveryWhenTheyClaimAnEvent) {
    RecordingObserver second;
    EXPECT_EQ(client_.AttachHttpEventObserver(&observer_), 0);
    EXPECT_EQ(client_.AttachHttpEventObserver(&second), 1);
    EXPECT_EQ(client_.DetachHttpEventObserver(&second), 1);
    EXPECT_EQ(client_.DetachHttpEventObserver(&second), 0);
    EXPECT_EQ(client_.AttachHttpEventObserver(nullptr), 0);
}
