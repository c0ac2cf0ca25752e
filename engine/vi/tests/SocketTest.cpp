// Sockets and the socket manager against loopback listeners.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <resolv.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <testkit/Patience.h>

#include "HttpTestServer.h"
#include "ViTestSupport.h"
#include "vi/com/http/VDNSCache.h"
#include "vi/com/http/VSocket.h"
#include "vi/com/http/VSocketMan.h"
#include "vi/vos/vbase/VTime.h"

using namespace _tavin_vi;

namespace {

// Records the states the worker reports, and drives the socket like the HTTP layer does:
// send once connected, read once data is there.
struct Driver {
    CVSocket* socket = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> reported;
    std::string received;
    bool sendOnConnect = true;

    static void OnState(void* self) {
        auto* d = static_cast<Driver*>(self);
        const int state = d->socket->GetState();
        if (state == kVSockConnected && d->sendOnConnect) d->socket->Send("GET / HTTP/1.1\r\n\r\n", 18);
        if (state == kVSockSent) {
            EXPECT_EQ(d->socket->Recv(nullptr, 0), -2);  // now waiting: 7
        }
        std::string got;
        if (state == kVSockDataReady) {
            char buffer[256];
            int n;
            while ((n = d->socket->Recv(buffer, sizeof(buffer))) > 0) got.append(buffer, size_t(n));
        }
        std::lock_guard<std::mutex> hold(d->lock);
        d->reported.push_back(state);
        d->received += got;
        d->changed.notify_all();
    }
    bool WaitFor(int state, int ms = vitest::kPatienceMs) {
        return vitest::WaitUntil(lock, changed, [&] {
            for (int s : reported)
                if (s == state) return true;
            return false;
        }, ms);
    }
    std::string Received() {
        std::lock_guard<std::mutex> hold(lock);
        return received;
    }
    std::vector<int> Reported() {
        std::lock_guard<std::mutex> hold(lock);
        return reported;
    }
};

// Polls a state the worker sets without reporting it.
bool WaitForState(CVSocket* socket, int state, int ms = vitest::kPatienceMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (socket->GetState() != state)
        if (std::chrono::steady_clock::now() > end) return false;
        else std::this_thread::yield();
    return true;
}

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vitest::EngineStarted());
        ASSERT_EQ(manager_.StartThread(), 1);
    }
    void TearDown() override {
        manager_.StopThread();
        VDNSResolver::SetLookup(nullptr);
    }
    CVSocket* Open(Driver& driver, const char* host, int port, int timeOut) {
        CVSocket* socket = nullptr;
        EXPECT_EQ(manager_.AcquireSocket(&socket, CVString(host)), 1);
        driver.socket = socket;
        socket->SetTimeOut(timeOut);
        socket->Create(0, &driver, Driver::OnState);
        socket->Connect(CVString(host), port);
        manager_.Wake();
        return socket;
    }
    // Connects, takes the first answer and leaves the connection idle for reuse (18).
    CVSocket* OpenIdleKeepAlive(int port) {
        Driver& driver = NewDriver();
        CVSocket* socket = Open(driver, "127.0.0.1", port, vitest::kPatienceMs);
        EXPECT_TRUE(driver.WaitFor(kVSockDataReady));
        socket->SetState(kVSockKeepAlive);
        manager_.ReleaseSocket(socket);
        return socket;
    }
    // Drivers outlive the worker: TearDown stops it before they go.
    Driver& NewDriver() { return drivers_.emplace_back(); }
    CVSocketMan manager_;
    std::deque<Driver> drivers_;
};

}  // namespace

TEST_F(SocketTest, ConnectsSendsAndReceivesThroughStatesFourFiveEightSix) {
    // Backlog 0 and one waiting connection: our connect stays in state 4 until the
    // queue is drained, so the state can be seen before the worker reports 5.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    const int filler = vitest::FillAcceptQueue(port);

    Driver& driver = NewDriver();
    CVSocket* socket = Open(driver, "127.0.0.1", port, vitest::kPatienceMs);
    ASSERT_TRUE(WaitForState(socket, kVSockConnecting));
    // Drain the queue; the kernel retries our SYN and the connection completes.
    close(accept(listener, nullptr, nullptr));
    close(filler);
    ASSERT_TRUE(driver.WaitFor(kVSockSent));
    const int served = accept(listener, nullptr, nullptr);
    ASSERT_GE(served, 0);
    char request[64];
    ASSERT_EQ(recv(served, request, sizeof(request), 0), 18);
    ASSERT_EQ(send(served, "hello", 5, 0), 5);
    ASSERT_TRUE(driver.WaitFor(kVSockDataReady));
    EXPECT_EQ(driver.Reported(), (std::vector<int>{kVSockConnected, kVSockSent, kVSockDataReady}));
    EXPECT_EQ(driver.Received(), "hello");
    close(served);
    close(listener);
    manager_.ReleaseSocket(socket);
}

TEST_F(SocketTest, RefusedConnectionsAndOverlongHostsReportStateTen) {
    struct Case {
        const char* name;
        std::string host;
    };
    const Case cases[] = {{"nobody listens", "127.0.0.1"}, {"host of 200 bytes", std::string(200, 'h')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driver& driver = NewDriver();
        Open(driver, c.host.c_str(), vitest::ClosedPort(), vitest::kPatienceMs);
        ASSERT_TRUE(driver.WaitFor(kVSockConnectFailed));
        EXPECT_EQ(driver.Reported(), std::vector<int>{kVSockConnectFailed});
    }
}

TEST_F(SocketTest, AFailedConnectDropsTheCachedAddress) {
    // The name was cached, the host has moved: the next connection must ask again.
    ASSERT_EQ(VDNSCache::GetInstance()->Set(CVString("moved.test"), htonl(INADDR_LOOPBACK)), 1);
    Driver& driver = NewDriver();
    Open(driver, "moved.test", vitest::ClosedPort(), vitest::kPatienceMs);
    ASSERT_TRUE(driver.WaitFor(kVSockConnectFailed));
    uint32_t address = 0;
    EXPECT_EQ(VDNSCache::GetInstance()->Get(CVString("moved.test"), &address), 0);
}

TEST_F(SocketTest, ServerThatDoesNotAcceptTimesOutWithStateElevenAfterHalfTheTimeOut) {
    // A backlog-0 listener whose one queue place is taken: further SYNs are dropped.
    uint16_t port = 0;
    const int listener = vitest::OpenLoopbackListener(0, &port);
    const int filler = vitest::FillAcceptQueue(port);
    Driver& driver = NewDriver();
    const auto start = std::chrono::steady_clock::now();
    Open(driver, "127.0.0.1", port, 200);
    ASSERT_TRUE(driver.WaitFor(kVSockConnectTimeout));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(100));
    EXPECT_EQ(driver.Reported(), std::vector<int>{kVSockConnectTimeout});
    close(filler);
    close(listener);
}

TEST_F(SocketTest, UnresolvableNameEndsInStateSeventeenAfterTheDnsWait) {
    static std::atomic<int> lookups{0};
    lookups = 0;
    VDNSResolver::SetLookup([](const char*, uint32_t*) {
        ++lookups;
        return 0;
    });
    Driver& driver = NewDriver();
    // The name is awaited for half of this: a second in which the state can be seen.
    CVSocket* socket = Open(driver, "no-such-host.test", 80, 2000);
    ASSERT_TRUE(WaitForState(socket, kVSockResolving));
    ASSERT_TRUE(driver.WaitFor(kVSockDnsTimeout));
    EXPECT_EQ(driver.Reported(), std::vector<int>{kVSockDnsTimeout});
    EXPECT_GE(lookups.load(), 1);
}

TEST_F(SocketTest, ResolvedNamesConnectWithTheSocketsOwnPort) {
    struct Case {
        const char* host;
        VDNSLookupFn lookup;  // null: the system resolver (getaddrinfo)
    };
    const Case cases[] = {
        {"map.example.test",
         [](const char*, uint32_t* address) {
             *address = htonl(INADDR_LOOPBACK);
             return 1;
         }},
        {"localhost", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        vitest::ScriptedServer server([](vitest::ServerConnection& connection, int) {
            connection.ReadRequest();
            connection.Send("ok");
        });
        VDNSResolver::SetLookup(c.lookup);
        // The table holds addresses only; the connection brings its own port.
        Driver& driver = NewDriver();
        CVSocket* socket = Open(driver, c.host, server.Port(), vitest::kPatienceMs);
        ASSERT_TRUE(driver.WaitFor(kVSockDataReady));
        EXPECT_EQ(driver.Received(), "ok");
        manager_.ReleaseSocket(socket);
    }
}

TEST_F(SocketTest, RecvBeforeDataWaitsAndTheNextReadinessReportsSix) {
    vitest::Flag asked;  // the byte goes out only once the early Recv has found nothing
    vitest::ScriptedServer server([&](vitest::ServerConnection& c, int) {
        if (!asked.Wait()) return;
        c.Send("x");
        c.StaySilent();
    });
    Driver& driver = NewDriver();
    driver.sendOnConnect = false;
    CVSocket* socket = Open(driver, "127.0.0.1", server.Port(), vitest::kPatienceMs);
    ASSERT_TRUE(driver.WaitFor(kVSockConnected));
    char byte;
    EXPECT_EQ(socket->Recv(&byte, 1), -2);
    EXPECT_EQ(socket->GetState(), kVSockWaitingData);
    asked.Raise();
    manager_.Wake();
    ASSERT_TRUE(driver.WaitFor(kVSockDataReady));
    EXPECT_EQ(driver.Received(), "x");
    manager_.ReleaseSocket(socket);
}

TEST_F(SocketTest, IdleKeepAliveConnectionSurvivesCloseAndIsReused) {
    vitest::ScriptedServer server([](vitest::ServerConnection& c, int) {
        for (int i = 0; i < 2; ++i) {
            if (c.ReadRequest().empty()) return;
            c.Send("r");
        }
        c.StaySilent();
    });
    CVSocket* socket = OpenIdleKeepAlive(server.Port());

    Driver& again = NewDriver();
    CVSocket* reused = nullptr;
    ASSERT_EQ(manager_.AcquireSocket(&reused, CVString("127.0.0.1")), 1);
    EXPECT_EQ(reused, socket);
    again.socket = reused;
    reused->Close();
    reused->Create(0, &again, Driver::OnState);
    reused->Connect(CVString("127.0.0.1"), server.Port());
    manager_.Wake();
    ASSERT_TRUE(again.WaitFor(kVSockDataReady));
    EXPECT_EQ(again.Received(), "r");
    EXPECT_EQ(server.Connections(), 1);
    manager_.ReleaseSocket(reused);
}

TEST_F(SocketTest, IdleKeepAliveConnectionIsDroppedWhenThePeerCloses) {
    vitest::Flag hangUp;
    vitest::ScriptedServer server([&](vitest::ServerConnection& c, int) {
        c.ReadRequest();
        c.Send("r");
        hangUp.Wait();
    });
    CVSocket* socket = OpenIdleKeepAlive(server.Port());
    EXPECT_EQ(socket->GetState(), kVSockKeepAlive);  // survives the close
    hangUp.Raise();
    ASSERT_TRUE(WaitForState(socket, kVSockIdle));
}

TEST_F(SocketTest, SendingToAResetPeerFailsWithoutKillingTheProcess) {
    // The reset waits until the worker has seen the connection: one that comes first fails
    // the connect itself (state 10) instead.
    vitest::Flag connected, reset;
    vitest::ScriptedServer server([&](vitest::ServerConnection& c, int) {
        if (!connected.Wait()) return;
        c.Reset();
        reset.Raise();
    });
    Driver& driver = NewDriver();
    driver.sendOnConnect = false;
    CVSocket* socket = Open(driver, "127.0.0.1", server.Port(), vitest::kPatienceMs);
    ASSERT_TRUE(driver.WaitFor(kVSockConnected));
    connected.Raise();
    ASSERT_TRUE(reset.Wait());
    // The first refusal may be the reset itself; the ones after it are EPIPE, which
    // raises SIGPIPE (and ends the process) unless the send asks it not to.
    char data[1000] = {};
    int failures = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(vitest::kPatienceMs);
    while (failures < 3 && std::chrono::steady_clock::now() < end) {
        socket->SetState(kVSockConnected);
        if (socket->Send(data, sizeof(data)) < 0) ++failures;
    }
    EXPECT_EQ(failures, 3);
    manager_.ReleaseSocket(socket);
}

TEST(SocketManager, StopThreadReturnsOnlyOnceTheWorkerHasLeft) {
    ASSERT_TRUE(vitest::EngineStarted());
    struct Probe {
        std::atomic<bool> entered{false};
        std::atomic<bool> left{false};
    };
    Probe probe;  // outlives the manager below
    CVSocketMan manager;
    manager.AddTaskProc(&probe, [](void* self) {
        auto* p = static_cast<Probe*>(self);
        if (p->entered.exchange(true)) return;
        // Long enough that a stop without a join would return first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        p->left = true;
    });
    ASSERT_EQ(manager.StartThread(), 1);
    while (!probe.entered) std::this_thread::yield();
    manager.StopThread();
    EXPECT_TRUE(probe.left);
    EXPECT_EQ(manager.StartThread(), 1);  // and it can start again
}

// A task that must wait (an HTTP retry's pause) asks for a pass at its time from inside every pass,
// as the client does: the worker sleeps until then rather than waking itself again and again.
TEST(SocketManager, ATimerAskedForFromEveryPassLetsTheWorkerSleepUntilIt) {
    ASSERT_TRUE(vitest::EngineStarted());
    struct Waiter {
        CVSocketMan* manager = nullptr;
        uint32_t due = 0;
        std::atomic<uint32_t> passesBefore{0};
        std::atomic<bool> reached{false};
    };
    Waiter waiter;  // outlives the manager below
    CVSocketMan manager;
    waiter.manager = &manager;
    manager.AddTaskProc(&waiter, [](void* self) {
        auto* w = static_cast<Waiter*>(self);
        if (w->reached) return;
        if (int32_t(V_GetTickCount() - w->due) >= 0) {
            w->reached = true;
            return;
        }
        ++w->passesBefore;
        w->manager->WakeAt(w->due);
    });
    waiter.due = V_GetTickCount() + 300;
    ASSERT_EQ(manager.StartThread(), 1);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(vitest::kPatienceMs);
    while (!waiter.reached && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    manager.StopThread();
    EXPECT_TRUE(waiter.reached);
    EXPECT_LE(waiter.passesBefore, 5u);
}

// The last socket's manager goes while its host's name server keeps silent: the lookup under way
// is left behind, never waited for, and what it ends with reaches nobody.
TEST(SocketManager, GoingNeverWaitsForALookupInProgress) {
    ASSERT_TRUE(vitest::EngineStarted());
    // A name server on loopback that reads nothing: every question stays unanswered.
    const int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    static sockaddr_in s_server;
    static std::atomic<int> s_ended;
    s_server = address;
    s_ended = 0;
    // The system's resolver on the lookup's thread, aimed at the silent server: one try, longer
    // than the test needs, so a manager that waits for it fails the check below.
    VDNSResolver::SetLookup([](const char* host, uint32_t*) {
        res_init();
        _res.nscount = 1;
        _res.nsaddr_list[0] = s_server;
        _res.retrans = int(std::clamp(testkit::seconds(5), 5.0, double(RES_MAXRETRANS)));
        _res.retry = 1;
        _res.options &= ~(RES_DNSRCH | RES_DEFNAMES);
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) == 0) freeaddrinfo(found);
        ++s_ended;
        return 0;
    });
    Driver driver;  // outlives the manager below
    {
        CVSocketMan manager;
        ASSERT_EQ(manager.StartThread(), 1);
        CVSocket* socket = nullptr;
        ASSERT_EQ(manager.AcquireSocket(&socket, CVString("silent.names.test")), 1);
        driver.socket = socket;
        socket->SetTimeOut(vitest::kPatienceMs);
        socket->Create(0, &driver, Driver::OnState);
        socket->Connect(CVString("silent.names.test"), 80);
        manager.Wake();
        pollfd question{silent, POLLIN, 0};
        ASSERT_EQ(poll(&question, 1, vitest::kPatienceMs), 1) << "the name was never asked for";
    }  // as the last socket's going does
    EXPECT_EQ(s_ended.load(), 0) << "the manager waited for the silent name server";
    VDNSResolver::SetLookup(nullptr);
    close(silent);  // the lookup left behind ends now (its server refuses), and is dropped
}
