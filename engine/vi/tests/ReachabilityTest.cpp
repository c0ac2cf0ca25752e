/*
 * Tests Tavin_Reachability watchers made by the factory, given a flag source and optionally an
 * event-descriptor source by the test. It covers how flags map to a status, the connection
 * questions, keys and equality, and the flags read from the host's interfaces. It also tests the
 * notify path: a change is posted to the main queue, goes to the host notifier, and passes through
 * CVNetworkStatusMonitor to the network-state observers. The last test covers when the descriptor
 * watch runs and ends, and these tests reset the shared notifier, monitor and observable before
 * they finish.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <testkit/Patience.h>

#include "ViTestSupport.h"
#include "vi/vos/vsi/posix/Tavin_Reachability.h"
#include "vi/vos/vsi/posix/VMainLoop.h"
#include "vi/vos/vsi/posix/VNetStateObservable.h"

using namespace _tavin_vi;

namespace {

// For each case the pure mapping networkStatusForFlags and the status read through the flag source
// must agree, and each boolean helper must follow from that status.
TEST(Reachability, StatusFollowsTheFlagTable) {
    struct Case {
        const char* key;
        uint32_t flags;
        int status;
    };
    // The key changes the rules: for a host name, 0x2 alone gives Wi-Fi, but for
    // LocalWiFiConnection it gives not reachable unless 0x20000 is also set.
    const Case cases[] = {
        {"example.org", 0, kVNotReachable},
        {"example.org", 0x40000, kVNotReachable},  // not reachable without 0x2
        {"example.org", 0x2 | 0x40000, kVReachableViaWWAN},
        {"example.org", 0x2, kVReachableViaWiFi},
        {"example.org", 0x2 | 0x1 | 0x4, kVNotReachable},
        {"example.org", 0x2 | 0x4, kVReachableViaWiFi},
        {"example.org", 0x2 | 0x8, kVNotReachable},
        {"example.org", 0x2 | 0x1 | 0x8, kVReachableViaWiFi},
        {"example.org", 0x2 | 0x10000 | 0x20000, kVReachableViaWiFi},
        {"LocalWiFiConnection", 0x2 | 0x20000, kVReachableViaWiFi},
        {"LocalWiFiConnection", 0x2, kVNotReachable},
        {"LocalWiFiConnection", 0x2 | 0x40000, kVNotReachable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " 0x" << std::hex << c.flags);
        // Returning true says the flags could be read; the lambda writes the case's flags.
        auto watcher = Tavin_Reachability::reachabilityWithHostName(c.key, [&](uint32_t& flags) {
            flags = c.flags;
            return true;
        });
        ASSERT_TRUE(watcher);
        EXPECT_EQ(watcher->networkStatusForFlags(c.flags), c.status);
        EXPECT_EQ(watcher->currentReachabilityStatus(), c.status);
        EXPECT_EQ(watcher->isReachable(), c.status != kVNotReachable);
        EXPECT_EQ(watcher->isReachableViaWWAN(), c.status == kVReachableViaWWAN);
        EXPECT_EQ(watcher->isReachableViaWiFi(), c.status == kVReachableViaWiFi);
    }
}

TEST(Reachability, ConnectionQuestionsAndUnreadableFlags) {
    // With these three bits set, all four connection questions below answer true.
    uint32_t current = 0x4 | 0x20 | 0x10;
    bool readable = true;
    auto watcher = Tavin_Reachability::reachabilityWithHostName("h", [&](uint32_t& flags) {
        flags = current;
        return readable;
    });
    // Both names give the same answer for the same flags.
    EXPECT_TRUE(watcher->isConnectionRequired());
    EXPECT_TRUE(watcher->connectionRequired());
    EXPECT_TRUE(watcher->isConnectionOnDemand());
    EXPECT_TRUE(watcher->isInterventionRequired());
    current = 0x20 | 0x10;  // on demand and intervention mean nothing without 0x4
    EXPECT_FALSE(watcher->isConnectionOnDemand());
    EXPECT_FALSE(watcher->isInterventionRequired());
    current = 0x2;
    readable = false;
    // When the source reports failure, the flags count as 0 whatever it wrote, and so the status
    // is not reachable.
    EXPECT_EQ(watcher->reachabilityFlags(), 0u);
    EXPECT_EQ(watcher->currentReachabilityStatus(), kVNotReachable);
    // An empty host name gives no watcher.
    EXPECT_FALSE(Tavin_Reachability::reachabilityWithHostName(""));
}

TEST(Reachability, KeysAndEquality) {
    in_addr address{};
    ASSERT_EQ(inet_pton(AF_INET, "192.168.1.2", &address), 1);
    // inet_pton yields the address in network byte order, and the key is its dotted text.
    EXPECT_EQ(vitest::U16(Tavin_Reachability::makeAddressKey(address.s_addr)), u"192.168.1.2");
    auto a = Tavin_Reachability::reachabilityWithHostName("map.example");
    auto b = Tavin_Reachability::reachabilityWithHostName("map.example");
    auto c = Tavin_Reachability::reachabilityWithHostName("other.example");
    // Watchers for the same host name compare equal even though they are separate objects.
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_FALSE(a->isEqual(*c));
}

TEST(Reachability, HostInterfacesGiveAConsistentAnswer) {
    // Starting with every bit set means a call that leaves flags alone fails the check below.
    uint32_t flags = 0xFFFFFFFF;
    ASSERT_TRUE(V_ReadInterfaceFlags(flags));
    // Either unreachable, or reachable through exactly one kind of link.
    const uint32_t kinds = flags & (kVReachIsDirect | kVReachIsWWAN);
    EXPECT_TRUE(flags == 0 || ((flags & kVReachReachable) && (kinds == kVReachIsDirect || kinds == kVReachIsWWAN)));
    // No bits other than these three may come from the interfaces.
    EXPECT_EQ(flags & ~(kVReachReachable | kVReachIsDirect | kVReachIsWWAN), 0u);
}

class CountingObserver : public CVNetStateObserver {
public:
    void OnNetStateChanged() override { ++changes; }
    int changes = 0;
};

// A change is posted to the main queue, handed to the host's notifier there, and the
// monitor relays it to the network-state observers.
TEST(Reachability, ChangesReachObserversOnTheMainThread) {
    ASSERT_TRUE(vitest::EngineStarted());
    // The flags at startNotifier form the baseline that checkForChange compares against.
    std::atomic<uint32_t> current{0x2 | 0x20000};
    auto watcher = Tavin_Reachability::reachabilityWithHostName("map.example", [&](uint32_t& flags) {
        flags = current.load();
        return true;
    });
    int notices = 0;
    V_SetReachabilityNotifier([&](const char* name, Tavin_Reachability* object) {
        EXPECT_STREQ(name, "TVQNetworkReachabilityChangedNotification");
        EXPECT_EQ(object, watcher.get());
        ++notices;
        // Relaying through the monitor is what brings the change to the observers.
        CVNetworkStatusMonitor::sharedInstance().reachabilityChanged(object);
    });
    CountingObserver observer;
    CVNetStateObservable::GetInstance()->AddObserver(&observer);
    // The monitor is given the watcher before any change is checked.
    CVNetworkStatusMonitor::sharedInstance().setReachability(watcher);

    ASSERT_TRUE(watcher->startNotifier());
    watcher->checkForChange();  // nothing changed since the start
    V_RunMainQueue();
    EXPECT_EQ(notices, 0);
    current = 0;
    watcher->checkForChange();
    V_RunMainQueue();
    // The change to 0 gives one notice, and only once the main queue runs.
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(observer.changes, 1);
    watcher->stopNotifier();

    // A change still queued when its watcher is gone is dropped.
    current = 0x2;
    watcher->checkForChange();
    // The monitor lets go and the watcher is destroyed while its notice is still queued, so
    // running the queue calls the notifier no more.
    CVNetworkStatusMonitor::sharedInstance().setReachability(nullptr);
    watcher.reset();
    V_RunMainQueue();
    EXPECT_EQ(notices, 1);

    // Both registrations are process-wide, so they are undone before the test ends.
    CVNetStateObservable::GetInstance()->RemoveObserver(&observer);
    V_SetReachabilityNotifier(nullptr);
}

// A watcher that cannot post is one nobody can make: only the factory makes them, shared.
TEST(Reachability, WatchersComeOnlyFromTheFactory) {
    // Neither the flag source alone nor both sources can build a watcher directly.
    EXPECT_FALSE((std::is_constructible_v<Tavin_Reachability, VReachabilityFlagSource>));
    EXPECT_FALSE((std::is_constructible_v<Tavin_Reachability, VReachabilityFlagSource, VReachabilityEventSource>));
}

// The watcher hears a descriptor of the test's making: data there means "look again";
// its end (as any failure) ends the watch instead of waking the poll for ever.
TEST(Reachability, AFailedEventDescriptorEndsTheWatchAfterALastLook) {
    ASSERT_TRUE(vitest::EngineStarted());
    std::atomic<uint32_t> current{0x2};
    // The test's end of the socket pair, used to wake or end the watch.
    int peer = -1;
    std::atomic<int> opened{0};
    auto watcher = Tavin_Reachability::reachabilityWithHostName(
        "map.example",
        [&](uint32_t& flags) {
            flags = current.load();
            return true;
        },
        [&] {
            int ends[2];
            // On failure the source returns -1 as its descriptor; otherwise the watcher gets
            // ends[0], and opened counts each call.
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
            peer = ends[1];
            ++opened;
            return ends[0];
        });
    std::vector<uint32_t> seen;
    // Records the flags at the time each notice is handled.
    V_SetReachabilityNotifier([&](const char*, Tavin_Reachability* object) { seen.push_back(object->reachabilityFlags()); });
    // Polls isWatching, yielding, until it has the wanted value or the testkit patience runs out.
    auto waitForWatch = [&](bool watching) {
        const auto end = std::chrono::steady_clock::now() + testkit::duration();
        while (watcher->isWatching() != watching && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        return watcher->isWatching() == watching;
    };

    ASSERT_TRUE(watcher->startNotifier());
    EXPECT_TRUE(watcher->isWatching());
    current = 0;
    ASSERT_EQ(send(peer, "x", 1, 0), 1);  // "look again": the change is posted
    current = 0x2 | 0x40000;
    close(peer);  // the end of the descriptor: a last look, then no more watching
    ASSERT_TRUE(waitForWatch(false));
    V_RunMainQueue();
    ASSERT_FALSE(seen.empty());
    // The last notice carries the flags set before the descriptor was closed.
    EXPECT_EQ(seen.back(), 0x2u | 0x40000u);

    // Starting again opens a new descriptor.
    ASSERT_TRUE(watcher->startNotifier());
    // A second start calls the event source again, so a new pair was made.
    EXPECT_EQ(opened.load(), 2);
    EXPECT_TRUE(watcher->isWatching());
    watcher->stopNotifier();
    EXPECT_FALSE(watcher->isWatching());
    // Closes the test's end of the second pair.
    close(peer);
    V_SetReachabilityNotifier(nullptr);
}

}  // namespace
