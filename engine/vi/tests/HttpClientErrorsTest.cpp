// How the HTTP client ends a request that cannot succeed, and the state it keeps once per
// process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "HttpClientTestSupport.h"
#include "vi/com/http/VDNSCache.h"
#include "vi/com/http/VHttpClient.h"
#include "vi/com/http/VHttpSocket.h"
#include "vi/com/http/VSocketMan.h"
#include "vi/vos/VErrorInfo.h"
#include "vi/vos/VMem.h"

using namespace _tavin_vi;
using vitest::RecordingObserver;
using vitest::ScriptedServer;
using vitest::ServerConnection;
using vitest::Text;

namespace {

class HttpClientErrorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vitest::HttpStarted());
        ASSERT_EQ(client_.Init(1, 204800), 1);
        client_.AttachHttpEventObserver(&observer_);
    }
    void TearDown() override {
        client_.CancelRequest();
        client_.UnInit();
        VDNSResolver::SetLookup(nullptr);
        CVMem::SetFailureFilter(nullptr);
    }
    CVHttpClient client_;
    RecordingObserver observer_;
};

// Raises a flag when it goes out of scope, e.g. to let server scripts end before their
// server is taken down.
struct RaiseOnExit {
    vitest::Flag& flag;
    ~RaiseOnExit() { flag.Raise(); }
};

}  // namespace

TEST_F(HttpClientErrorsTest, EachFailureEndsInItsOwnCodeWithDetailedCodesAndInTheCommonOneWithout) {
    vitest::Flag letGo;
    ScriptedServer silent([](ServerConnection& c, int) {
        c.ReadRequest();
        c.StaySilent();
    });
    ScriptedServer resetAfterRequest([](ServerConnection& c, int) {
        c.ReadRequest();
        c.Reset();
    });
    ScriptedServer resetWhileSending([](ServerConnection& c, int) {
        c.ReadHead();
        c.Reset();
    });
    ScriptedServer neverReads([&](ServerConnection&, int) { letGo.Wait(); });
    RaiseOnExit release{letGo};
    uint16_t fullPort = 0;
    const int fullListener = vitest::OpenLoopbackListener(0, &fullPort);
    const int filler = vitest::FillAcceptQueue(fullPort);

    // More than loopback buffers take in: a send to a peer that does not read stalls.
    const std::string blob(8 << 20, 'b');
    client_.AddPostPart(tag_PostDataInfo{CVString("blob"), CVString(), CVString(), uint32_t(blob.size()), blob.data()});
    client_.SetErrorWindow(100);

    enum Kind { kTimeOut, kError };
    struct Case {
        const char* name;
        std::string url;
        bool post;
        Kind kind;
        int detailed;
        int timeOut;
    };
    const Case cases[] = {
        {"connect time-out", "http://127.0.0.1:" + std::to_string(fullPort) + "/", false, kTimeOut, 1012, 200},
        {"send time-out", neverReads.Url("/up"), true, kTimeOut, 1013, 100},
        {"receive time-out", silent.Url("/slow"), false, kTimeOut, 1014, 100},
        {"DNS time-out", "http://no-such-host.test/", false, kTimeOut, 1016, 200},
        {"connect error", "http://127.0.0.1:" + std::to_string(vitest::ClosedPort()) + "/", false, kError, 1004,
         vitest::kPatienceMs},
        {"send error", resetWhileSending.Url("/up"), true, kError, 1005, vitest::kPatienceMs},
        {"receive error", resetAfterRequest.Url("/r"), false, kError, 1006, vitest::kPatienceMs},
    };
    VDNSResolver::SetLookup([](const char*, uint32_t*) { return 0; });
    for (const Case& c : cases) {
        // The first time-out fails the request here; 1011, the common code of time-outs,
        // and the count of three are shown elsewhere.
        client_.SetMaxTimeoutRetry(1);
        for (const int detailed : c.kind == kTimeOut ? std::vector<int>{1} : std::vector<int>{1, 0}) {
            SCOPED_TRACE(std::string(c.name) + (detailed ? " (detailed)" : ""));
            observer_.Clear();
            client_.SetDetailedErrorCodes(detailed);
            client_.SetTimeOut(c.timeOut);
            ASSERT_EQ(c.post ? client_.RequestPost(Text(c.url), 50, 1) : client_.RequestGet(Text(c.url), 50, 0, 1), 1);
            ASSERT_TRUE(observer_.WaitForEnd());
            const int expected = detailed ? c.detailed : c.kind == kTimeOut ? 1011 : 1004;
            const std::vector<int> events = observer_.Events();
            EXPECT_EQ(events.back(), expected);
            EXPECT_EQ(std::count_if(events.begin(), events.end(), [](int e) { return e >= 1003; }), 1);
            EXPECT_FALSE(client_.IsBusy());
        }
    }
    close(filler);
    close(fullListener);
}

TEST_F(HttpClientErrorsTest, ACompletedResponseResetsTheTimeOutCount) {
    // Two time-outs, then an answer, twice over: the second request starts counting
    // afresh, so it is not failed by its first time-out.
    ScriptedServer server([](ServerConnection& c, int number) {
        c.ReadRequest();
        if (number % 3 != 2) {
            c.StaySilent();
            return;
        }
        c.Send(vitest::Reply(200, "late but whole"));
    });
    // The silent attempts time out after 100 ms. The answered third one gets a long time-out
    // (set once the second has its connection, which keeps its own): a slow machine must not
    // turn the answer into a third time-out.
    int connections = 0;  // on the worker only
    observer_.onEvent = [&connections](CVHttpClient* client, int event) {
        if (event == kVHttpEventConnected && ++connections % 3 == 2) client->SetTimeOut(vitest::kPatienceMs);
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        client_.SetTimeOut(100);
        observer_.Clear();
        ASSERT_EQ(client_.RequestGet(Text(server.Url("/t")), 60 + round, 0, 1), 1);
        ASSERT_TRUE(observer_.WaitForEnd());
        EXPECT_EQ(observer_.Shape(), (std::vector<int>{1000, 1000, 1000, 1001, 1002, 1003}));
    }
    EXPECT_EQ(server.Connections(), 6);
}

TEST_F(HttpClientErrorsTest, RequestsQueuedBeforeTheWorkerRunsBecomeOneExchangeOfTheNewest) {
    ScriptedServer server([&](ServerConnection& c, int) {
        server.Record(c.ReadRequest());
        c.Send(vitest::Reply(200, "newest"));
    });
    CVSocketMan* manager = CVHttpSocket::SocketMan(false);
    ASSERT_NE(manager, nullptr);
    manager->LockWorker();
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(client_.RequestGet(Text(server.Url("/n" + std::to_string(i))), 70 + i, 0, 1), 1);
    manager->UnlockWorker();
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_EQ(observer_.Shape(), (std::vector<int>{1000, 1001, 1002, 1003}));
    for (int id : observer_.RequestIds()) EXPECT_EQ(id, 73);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].rfind("GET /n3 ", 0), 0u);
}

TEST_F(HttpClientErrorsTest, ACancelQueuedBehindARequestSendsNothing) {
    ScriptedServer server([&](ServerConnection& c, int) {
        c.ReadRequest();
        c.Send(vitest::Reply(200, "never asked"));
    });
    CVSocketMan* manager = CVHttpSocket::SocketMan(false);
    ASSERT_NE(manager, nullptr);
    manager->LockWorker();
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/c")), 80, 0, 1), 1);
    EXPECT_TRUE(client_.IsBusy());
    client_.CancelRequest();
    manager->UnlockWorker();
    // A request made after the cancel goes out: the worker has passed the marker.
    ASSERT_EQ(client_.RequestGet(Text(server.Url("/after")), 81, 0, 1), 1);
    ASSERT_TRUE(observer_.WaitForEnd());
    EXPECT_EQ(observer_.Shape(), (std::vector<int>{1000, 1001, 1002, 1003}));
    for (int id : observer_.RequestIds()) EXPECT_EQ(id, 81);
    EXPECT_EQ(server.Connections(), 1);
}

TEST(HttpClientProcess, TheFirstActivityIsAnnouncedOnceBeforeAnythingElse) {
    vitest::ExpectInFreshProcess([] {
        if (!vitest::HttpStarted()) return false;
        // Records every event with its data and length, 1100 included.
        struct Seen : CVHttpEventObserver {
            std::mutex lock;
            std::vector<std::string> lines;
            int Update(CVHttpClient*, int event, void* data, int length, const tagHttpEventInfo& info) override {
                std::lock_guard<std::mutex> hold(lock);
                lines.push_back(std::to_string(event) + " data=" + (data ? "set" : "null") +
                                " length=" + std::to_string(length) + " id=" + std::to_string(info.requestId));
                return 0;
            }
        };
        ScriptedServer server([](ServerConnection& c, int) {
            c.ReadRequest();
            c.Send(vitest::Reply(200, ""));
        });
        CVHttpClient first, second;
        Seen seen;
        RecordingObserver done;
        bool ok = true;
        for (CVHttpClient* client : {&first, &second}) {
            done.Clear();
            // Observers before Init: the worker may tick the new sockets at once, and the
            // first tick is the one that announces 1100.
            ok = ok && client->AttachHttpEventObserver(&seen) && client->AttachHttpEventObserver(&done) &&
                 client->Init(1, 204800) == 1 && client->RequestGet(Text(server.Url("/")), 9, 0, 1) == 1 &&
                 done.WaitForEnd();
        }
        const std::vector<std::string> expected = {"1100 data=null length=0 id=0", "1000 data=null length=9 id=9",
                                                   "1001 data=null length=9 id=9", "1003 data=null length=9 id=9",
                                                   "1000 data=null length=9 id=9", "1001 data=null length=9 id=9",
                                                   "1003 data=null length=9 id=9"};
        if (seen.lines != expected) {
            for (const std::string& line : seen.lines) fprintf(stderr, "%s\n", line.c_str());
            ok = false;
        }
        first.UnInit();
        second.UnInit();
        return ok;
    });
}

TEST(HttpClientProcess, ARequestQueuedAfterACancelIsNotDroppedByTheCancelsMarker) {
    // The client's tick comes from every pass of each of its sockets, also from one whose
    // queue the pass found empty: such a tick can take a request queued after a cancel
    // while the cancel's marker still waits in the socket's queue. The marker must then
    // leave the newer request alone. The first tick of the process is held in the
    // first-activity event, after the pass has taken the socket's (empty) queue.
    vitest::ExpectInFreshProcess([] {
        if (!vitest::HttpStarted()) return false;
        ScriptedServer server([](ServerConnection& c, int) {
            c.ReadRequest();
            c.Send(vitest::Reply(200, "after"));
        });
        struct HoldFirstTick : CVHttpEventObserver {
            vitest::Flag entered, release;
            int Update(CVHttpClient*, int event, void*, int, const tagHttpEventInfo&) override {
                if (event != kVHttpEventFirstActivity) return 0;
                entered.Raise();
                release.Wait();
                return 0;
            }
        } hold;
        RecordingObserver observer;
        CVHttpClient client;
        if (!client.AttachHttpEventObserver(&hold) || !client.AttachHttpEventObserver(&observer) ||
            client.Init(1, 204800) != 1)
            return false;
        CVHttpSocket::SocketMan(false)->Wake();
        if (!hold.entered.Wait()) return false;
        client.CancelRequest();
        const bool queued = client.RequestGet(Text(server.Url("/after")), 7, 0, 1) == 1;
        hold.release.Raise();
        const bool ended = queued && observer.WaitForEnd();
        const bool ok = ended && observer.Shape() == std::vector<int>{1000, 1001, 1002, 1003} && observer.Body() == "after";
        if (!ok)
            for (int e : observer.Events()) fprintf(stderr, "event %d\n", e);
        client.UnInit();
        return ok;
    });
}

TEST(HttpClientProcess, WithoutAResolverANamedHostFailsWithTheDnsErrorCode) {
    // The resolver is made once per process and kept; here its first allocation fails.
    vitest::ExpectInFreshProcess([] {
        if (!vitest::HttpStarted()) return false;
        CVHttpClient client;
        RecordingObserver observer;
        if (client.Init(1, 204800) != 1 || !client.AttachHttpEventObserver(&observer)) return false;
        client.SetErrorWindow(100);
        CVMem::SetFailureFilter(
            [](uint32_t, const char* file, int) { return std::strstr(file, "VDNSCache.cpp") != nullptr; });
        bool ok = true;
        for (const int detailed : {1, 0}) {
            observer.Clear();
            client.SetDetailedErrorCodes(detailed);
            if (client.RequestGet(CVString("http://no-resolver.test/"), 50, 0, 1) != 1 || !observer.WaitForEnd())
                return false;
            const std::vector<int> events = observer.Events();
            const int expected = detailed ? 1015 : 1004;
            if (events.back() != expected ||
                std::count_if(events.begin(), events.end(), [](int e) { return e >= 1003; }) != 1) {
                for (int e : events) fprintf(stderr, "detailed %d: event %d\n", detailed, e);
                ok = false;
            }
        }
        CVMem::SetFailureFilter(nullptr);
        client.UnInit();
        return ok;
    });
}

TEST(HttpClientProcess, NoSocketRegistersOnceTheManagerHolds256Connections) {
    vitest::ExpectInFreshProcess([] {
        static std::mutex lock;
        static std::vector<std::string> reports;
        CVErrorInfo::SetListener([](const char* message, const char* module) {
            std::lock_guard<std::mutex> hold(lock);
            reports.push_back(std::string(module) + ": " + message);
        });
        if (!vitest::HttpStarted()) return false;
        CVSocketMan* manager = CVHttpSocket::SocketMan(true);
        CVHttpClient holder;  // keeps the manager while the connections are taken
        if (holder.Init(1, 204800) != 1) return false;
        for (int i = 0; i < 256; ++i) {
            CVSocket* connection = nullptr;
            if (!manager->AcquireSocket(&connection, CVString("127.0.0.1"))) {
                fprintf(stderr, "connection %d refused\n", i);
                return false;
            }
        }
        CVHttpClient refused;
        const int result = refused.Init(2, 204800);
        const std::vector<std::string> expected = {"vi/vos/com/http: Error: socket counts exceeded 256",
                                                   "vi/vos/com/http: Error: socket counts exceeded 256",
                                                   "vi/vos/com/http: Error: iSocketCnt != m_iSocketCnt"};
        std::lock_guard<std::mutex> hold(lock);
        if (result != 0 || reports != expected) {
            fprintf(stderr, "Init gave %d\n", result);
            for (const std::string& r : reports) fprintf(stderr, "%s\n", r.c_str());
            return false;
        }
        return true;
    });
}
