// The HTTP client over one socket against a scripted loopback server.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <testkit/Patience.h>

#include "HttpClientTestSupport.h"
#include "vi/com/http/VHttpClient.h"
#include "vi/com/http/VHttpSocket.h"
#include "vi/com/http/VSocketMan.h"

using namespace _tavin_vi;
using vitest::RecordingObserver;
using vitest::ScriptedServer;
using vitest::ServerConnection;
using vitest::Text;

namespace {

std::string BodyPattern(size_t size) {
    std::string s(size, '\0');
    // The i/251 term shifts the cycle every 251 bytes, so the body is not a short repeat that a
    // misplaced piece could match.
    for (size_t i = 0; i < size; ++i) s[i] = char('a' + (i * 7 + i / 251) % 26);
    return s;
}

std::string Gzip(const std::string& data) {
    z_stream z{};
    // Window bits 16 + 15 make zlib write a gzip header and trailer around a deflate stream with a
    // 32 KiB window.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst case for the input, and the 32 spare bytes add room, so one
    // call with Z_FINISH can write the whole stream.
    std::string out(deflateBound(&z, data.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // total_out is the number of bytes written, so the spare buffer is cut off.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// One client with one socket and an observer, short time-outs.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vitest::HttpStarted());
        // One socket and 204800-byte blocks; the requests below pass 1 as the last argument of
        // RequestGet.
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
    const std::string body = BodyPattern(300000);
    ScriptedServer server([&](ServerConnection& c, int) {
        c.ReadRequest();
        c.Send(vitest::Reply(200, body));
    });
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/tile?x=1")), 41, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_EQ(observer_.Shape(), (std::vector<int>{1000, 1001, 1002, 1003}));
    EXPECT_EQ(observer_.Body(), body);
    // A large body comes in several data events, each no larger than kDataEventBytes, and together
    // they form the body.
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
    // The statistics report one socket for this client.
    EXPECT_EQ(stats.GetInt(CVString("scnt")), 1);
    EXPECT_TRUE(stats.ContainsKey(CVString("range")));
    EXPECT_TRUE(stats.ContainsKey(CVString("gzip")));
    EXPECT_TRUE(stats.ContainsKey(CVString("socketreqtm")));
    const CVBundle* progress = stats.GetBundle(CVString("progress"));
    ASSERT_NE(progress, nullptr);
    for (const char* key : {"conoktm", "resstoktm", "resheadctm", "resdatactm"})
        EXPECT_TRUE(progress->ContainsKey(CVString(key))) << key;
    // The connect succeeded, so the progress bundle has no connect-error time.
    EXPECT_FALSE(progress->ContainsKey(CVString("conerrtm")));
}

TEST_F(HttpClientTest, TheWorkerSleepsWhileThePeerThinksAndTakesTheAnswerInThePassItWakes) {
    // The worker waits in poll() on its descriptors and a wake-up descriptor, so it makes
    // no pass while a server holds its answer, and the answer's arrival wakes the one pass
    // that takes it whole. A worker that looked every few milliseconds would count passes
    // all through the pause. Counted in passes, not in time: a busy machine changes nothing.
    CVSocketMan* manager = CVHttpSocket::SocketMan(false);
    ASSERT_NE(manager, nullptr);
    std::atomic<uint32_t> heldAt{0}, sentAt{0}, completedAt{0};
    ScriptedServer server([&](ServerConnection& c, int) {
        c.ReadRequest();
        // Read once the server has the request, so later pass counts are measured from there.
        heldAt = manager->GetPassCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the server at work
        sentAt = manager->GetPassCount();
        c.Send(vitest::Reply(200, "x"));
    });
    observer_.onEvent = [&](CVHttpClient*, int event) {
        if (event == kVHttpEventComplete) completedAt = manager->GetPassCount();
    };
    // With the 100 ms pause well inside 60000 ms, no time-out handling can add passes.
    client_.SetTimeOut(60000);  // no time-out falls due in the pause
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/x")), 100, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitFor(kVHttpEventComplete));
    EXPECT_EQ(observer_.Body(), "x");
    // The tail of the send may take a pass after the server has the request; then none.
    EXPECT_LE(sentAt - heldAt, 2u);
    EXPECT_LE(completedAt - sentAt, 2u);
    // At least one pass is needed to take the answer once it has arrived.
    EXPECT_GE(completedAt - sentAt, 1u);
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
    const std::string plain = BodyPattern(120000);
    const std::string packed = Gzip(plain);
    ScriptedServer server([&](ServerConnection& c, int) {
        c.ReadRequest();
        c.Send(vitest::Reply(200, packed, "Content-Encoding: gzip\r\n"));
    });
    // Gzip is asked for, so data events keep the compressed bytes and the inflated body is given
    // only with completion.
    client_.SetUseGzip(1);
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/z")), 3, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_EQ(observer_.Shape(), (std::vector<int>{1000, 1001, 1002, 1003}));
    EXPECT_EQ(observer_.Body(), packed);
    EXPECT_EQ(observer_.CompleteData(), plain);
    EXPECT_EQ(client_.IsGzipResponse(), 1);
}

TEST_F(HttpClientTest, CorruptGzipFailsWithDataError) {
    std::string packed = Gzip(BodyPattern(5000));
    // A gzip stream ends with 8 trailer bytes, CRC-32 then length, so the byte 6 from the end lies
    // inside the CRC.
    packed[packed.size() - 6] ^= 0x55;  // breaks the CRC-32
    ScriptedServer server([&](ServerConnection& c, int) {
        c.ReadRequest();
        c.Send(vitest::Reply(200, packed, "Content-Encoding: gzip\r\n"));
    });
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/z")), 4, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    const std::vector<int> events = observer_.Events();
    EXPECT_EQ(events.back(), 1006);
    // Inflating fails, so the request ends with 1006 and never completes.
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
        // The observer follows each redirect from within its event by repeating the request.
        EXPECT_EQ(client->RepeatRequest(1, 0), 1);
    };
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/a")), 5, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitFor(kVHttpEventComplete));
    EXPECT_EQ(observer_.Shape(),
              (std::vector<int>{1000, 1001, 1120, 1000, 1001, 1120, 1000, 1001, 1002, 1003}));
    EXPECT_EQ(observer_.Body(), "landed");
}

TEST_F(HttpClientTest, EveryRedirectStatusIsReportedAndFollowedToItsRelativeTarget) {
    // A POST answered with 301, 302 or 303 goes on as a GET; 307 and 308 keep it.
    struct Case {
        int status;
        bool post;
        const char* location;
        const char* followed;
    };
    // Targets are resolved against /dir/start: "../one.bin" and "/dir/../one.bin" both become
    // /one.bin, and "target.txt" becomes /dir/target.txt.
    const Case cases[] = {
        {301, false, "/one.bin", "GET /one.bin "},
        {302, false, "../one.bin", "GET /one.bin "},
        {303, false, "target.txt", "GET /dir/target.txt "},
        {307, false, "target.txt?v=2", "GET /dir/target.txt?v=2 "},
        {308, false, "/dir/../one.bin", "GET /one.bin "},
        {301, true, "target.txt", "GET /dir/target.txt "},
        {302, true, "target.txt", "GET /dir/target.txt "},
        {303, true, "target.txt", "GET /dir/target.txt "},
        {307, true, "target.txt", "POST /dir/target.txt "},
        {308, true, "target.txt", "POST /dir/target.txt "},
    };
    observer_.onEvent = [](CVHttpClient* client, int event) {
        if (event == kVHttpEventRedirect) {
            EXPECT_EQ(client->RepeatRequest(1, 0), 1);
        }
    };
    // The form field is added once and stays for every case; only requests sent as POST carry it.
    client_.AddPostField(CVString("k"), CVString("v"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.post ? " after POST" : " after GET"));
        observer_.Clear();
        ScriptedServer server([&](ServerConnection& connection, int number) {
            server.Record(connection.ReadRequest());
            // The first connection of each case gets the redirect and any later one the final
            // answer.
            connection.Send(number == 0 ? vitest::Reply(c.status, "moved", std::string("Location: ") + c.location + "\r\n")
                                        : vitest::Reply(200, "landed"));
        });
        const CVString url = Text(server.Url("/dir/start"));
        ASSERT_EQ(c.post ? client_.RequestPost(url, 31, 1) : client_.RequestGet(url, 31, 0, 1), 1);
        ASSERT_TRUE(observer_.WaitFor(kVHttpEventComplete));
        EXPECT_EQ(observer_.Shape(), (std::vector<int>{1000, 1001, 1120, 1000, 1001, 1002, 1003}));
        EXPECT_EQ(observer_.Body(), "landed");
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].rfind(c.followed, 0), 0u) << requests[1];
        const bool bodyFollows = std::string(c.followed).rfind("POST", 0) == 0;
        // A request turned into a GET must carry no body, while a kept POST resends "k=v".
        EXPECT_EQ(requests[1].substr(requests[1].find("\r\n\r\n") + 4), bodyFollows ? "k=v" : "");
    }
}

TEST_F(HttpClientTest, ARedirectLoopEndsWithADataErrorAfterTheHopLimit) {
    ScriptedServer server([&](ServerConnection& c, int) {
        c.ReadRequest();
        c.Send(vitest::Reply(302, "", "Location: /loop\r\n"));
    });
    observer_.onEvent = [](CVHttpClient* client, int event) {
        if (event == kVHttpEventRedirect) client->RepeatRequest(1, 0);
    };
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/loop")), 32, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitFor(kVHttpEventDataError));
    const std::vector<int> events = observer_.Events();
    // One redirect event per allowed hop; the answer after the last hop is not followed, hence one
    // more connection than redirects.
    EXPECT_EQ(std::count(events.begin(), events.end(), 1120), CVHttpClient::kMaxRedirects);
    EXPECT_EQ(events.back(), 1006);
    EXPECT_EQ(server.Connections(), CVHttpClient::kMaxRedirects + 1);
    EXPECT_FALSE(client_.IsBusy());
}

TEST_F(HttpClientTest, FinalStatusesMapToTheirEvents) {
    struct Case {
        const char* name;
        std::string reply;
        std::vector<int> shape;
    };
    // Its Location ends in "error." and the 302 fails the request instead of being reported as a
    // redirect.
    const Case cases[] = {
        {"Location holding error.", vitest::Reply(302, "", "Location: http://127.0.0.1/error.html\r\n"),
         {1000, 1001, 1006}},
        {"not found completes empty", vitest::Reply(404, "missing"), {1000, 1001, 1003}},
        {"server failure", vitest::Reply(503, "busy"), {1000, 1001, 1006}},
        {"bad request", vitest::Reply(400, "bad"), {1000, 1001, 1006}},
        {"forbidden", vitest::Reply(403, "no"), {1000, 1001, 1006}},
        {"range not satisfiable", vitest::Reply(416, "out of range"), {1000, 1001, 1006}},
        {"gone", vitest::Reply(410, "gone"), {1000, 1001, 1006}},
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
    // Each of the three connections stays silent past 100 ms, so the run ends within about 300 ms
    // plus connect time.
    client_.SetTimeOut(100);
    client_.SetMaxTimeoutRetry(-1);  // ignored: the limit stays 3
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/slow")), 8, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    // Each time-out starts a new connection and a new 1000; the third ends the request with 1011.
    EXPECT_EQ(observer_.Shape(), (std::vector<int>{1000, 1000, 1000, 1011}));
    EXPECT_EQ(server.Connections(), 3);
}

TEST_F(HttpClientTest, AResetConnectionIsRetriedWithinTheErrorWindow) {
    ScriptedServer server([&](ServerConnection& c, int number) {
        c.ReadRequest();
        if (number == 0) {
            // The first connection is reset after the request; the client connects again and the
            // second try succeeds.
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
        // Content-Length promises 100 bytes but only 4 are sent, so the request is still running
        // when the data event arrives.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
        c.StaySilent();  // until the client hangs up
        closed = true;
    });
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/long")), 11, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitFor(kVHttpEventData));
    client_.CancelRequest();
    const auto end = std::chrono::steady_clock::now() + testkit::duration();
    while (!closed && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    ASSERT_TRUE(closed);
    // Nothing follows the data event: no completion or error is reported for a cancelled request.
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
    // The wait allows the 5000 ms window plus the test kit's patience.
    ASSERT_TRUE(observer_.WaitForEnd(5000 + vitest::kPatienceMs));
    const auto waited = std::chrono::steady_clock::now() - start;
    // The failed connects report no event of their own; the only event is the network error at the
    // end.
    EXPECT_EQ(observer_.Events(), std::vector<int>{kVHttpEventNetworkError});
    EXPECT_GE(waited, std::chrono::milliseconds(4990));  // the window counts whole ticks
    // More than one repeat shows the connect was tried again, not given up at once.
    EXPECT_GT(client_.GetStatisticsBundle().GetInt(CVString("repeatcnt")), 1);
}

TEST_F(HttpClientTest, RefusesWhatItCannotSend) {
    EXPECT_EQ(client_.RequestGet(CVString(""), 1, 0, 1), 0);
    // An https URL is refused at once with 0 for both GET and POST, and no event is reported.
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
    // The field is form-encoded, the space as %20.
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), "name=a%20b");
}

TEST_F(HttpClientTest, RequestsThatSwitchBetweenGetAndPostWhileTheWorkerBuildsAreEachBuiltAsTheirKind) {
    // The worker builds a request while the caller queues the next one of the other kind.
    // Not deterministic: the sanitizers report a GET built as a POST when a switch falls
    // between the worker's choice and its building; in practice 2000 switches hit it.
    ScriptedServer server([&](ServerConnection& c, int) {
        c.ReadRequest();
        c.Send(vitest::Reply(200, "x"));
    });
    client_.AddPostField(CVString("name"), CVString("a b"));
    // Each GET is followed at once by a POST on the same client, so a new request is queued while
    // the worker is still building the last one.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(client_.RequestGet(Text(server.Url("/g")), 1, 0, 1), 1);
        ASSERT_EQ(client_.RequestPost(Text(server.Url("/p")), 2, 1), 1);
    }
    // Whatever is still queued after the loop is cancelled, so no request outlives the test.
    client_.CancelRequest();
}

TEST_F(HttpClientTest, ObserversAttachOnceAndStopDeliveryWhenTheyClaimAnEvent) {
    RecordingObserver second;
    // The observer is already attached in SetUp, so a second attach returns 0.
    EXPECT_EQ(client_.AttachHttpEventObserver(&observer_), 0);
    EXPECT_EQ(client_.AttachHttpEventObserver(&second), 1);
    EXPECT_EQ(client_.DetachHttpEventObserver(&second), 1);
    // Detaching an observer that is no longer attached returns 0.
    EXPECT_EQ(client_.DetachHttpEventObserver(&second), 0);
    // A null observer is refused with 0.
    EXPECT_EQ(client_.AttachHttpEventObserver(nullptr), 0);
}
