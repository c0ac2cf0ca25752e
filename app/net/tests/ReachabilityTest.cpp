/*
 * Tests how Reachability turns flag words into a network status, how instances compare and are
 * keyed, how its questions read flags from an injected reader, and how its notifier polls on a
 * virtual clock and posts a notification only when the flags change.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <foundation/Clock.h>
#include <foundation/MainLoop.h>
#include <foundation/NotificationCenter.h>

#include "net/request/Reachability.h"

using namespace net;
using namespace http::reach;

TEST(Reachability, FlagsBecomeAStatus) {
    auto internet = Reachability::reachabilityForInternetConnection();
    auto wifi = Reachability::reachabilityForLocalWiFi();
    struct Case {
        Reachability* target;
        uint32_t flags;
        NetworkStatus want;
    };
    // For the internet target, reachable alone means WiFi and kIsWWAN means WWAN. A needed
    // connection that is transient, or one made on traffic, counts as not reachable, and without
    // kReachable nothing is. The WiFi target also needs kIsDirect.
    const Case cases[] = {
        {internet.get(), kReachable | kIsWWAN, NetworkStatus::ReachableViaWWAN},
        {internet.get(), kReachable, NetworkStatus::ReachableViaWiFi},
        {internet.get(), kReachable | kTransientConnection | kConnectionRequired, NetworkStatus::NotReachable},
        {internet.get(), kReachable | kConnectionOnTraffic, NetworkStatus::NotReachable},
        {internet.get(), kIsWWAN | kIsDirect, NetworkStatus::NotReachable},
        {wifi.get(), kReachable | kIsDirect, NetworkStatus::ReachableViaWiFi},
        {wifi.get(), kReachable, NetworkStatus::NotReachable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(c.target->networkStatusForFlags(c.flags), c.want);
    }
}

TEST(Reachability, KeysNameTheTarget) {
    // Two instances for the same target compare equal, and an empty host name gives no instance.
    EXPECT_EQ(*Reachability::reachabilityForInternetConnection(), *Reachability::reachabilityForInternetConnection());
    EXPECT_EQ(*Reachability::reachabilityWithHostName("example.org"), *Reachability::reachabilityWithHostName("example.org"));
    // The address key is the dotted form of a network-order address.
    EXPECT_EQ(Reachability::makeAddressKey(htonl(0xC0A80114)), "192.168.1.20");
    EXPECT_FALSE(Reachability::reachabilityWithHostName(""));
}

TEST(Reachability, QuestionsReadTheFlags) {
    uint32_t flags = kReachable | kConnectionRequired | kConnectionOnDemand | kInterventionRequired;
    // The third argument supplies the flags on each read, so a test can change them between calls.
    Reachability r("probe", {}, [&]() -> std::optional<uint32_t> { return flags; });
    EXPECT_TRUE(r.isConnectionRequired());
    EXPECT_TRUE(r.isConnectionOnDemand());
    EXPECT_TRUE(r.isInterventionRequired());
    EXPECT_TRUE(r.isReachableViaWiFi());
    // A reader that returns no flags makes every question false, and the flags read as 0.
    Reachability unreadable("none", {}, [] { return std::optional<uint32_t>(); });
    EXPECT_FALSE(unreadable.isReachable());
    EXPECT_FALSE(unreadable.isConnectionRequired());
    EXPECT_EQ(unreadable.reachabilityFlags(), 0u);
}

TEST(Reachability, NotifierPostsOnEveryChangeUntilStopped) {
    foundation::VirtualClock clock;
    // The virtual clock drives the main loop, so each advance by kPollInterval runs a poll without
    // real waiting.
    foundation::MainLoop main(clock);
    uint32_t flags = kReachable;
    Reachability r("probe", {}, [&]() -> std::optional<uint32_t> { return flags; });
    int posted = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        kReachabilityChangedNotification, nullptr, [&](const foundation::Notification& n) {
            // Only notifications sent by this instance are counted, because the default center is
            // shared.
            if (n.sender == &r) ++posted;
        });
    ASSERT_TRUE(r.startNotifier());
    clock.advance(Reachability::kPollInterval);
    EXPECT_EQ(posted, 0) << "no change, no notification";
    flags = kReachable | kIsWWAN;
    clock.advance(Reachability::kPollInterval);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(r.currentReachabilityStatus(), NetworkStatus::ReachableViaWWAN);
    // After stopNotifier, a change of flags followed by a further interval posts nothing.
    r.stopNotifier();
    flags = 0;
    clock.advance(Reachability::kPollInterval);
    EXPECT_EQ(posted, 1);
}
