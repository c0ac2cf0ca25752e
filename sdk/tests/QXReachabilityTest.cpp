// The map server host's reachability: the status rules, and the change notices on the private
// centre as the run loop's clock moves.
#include "ManagerSrc/QXReachability.h"

#include <foundation/MainLoop.h>
#include <gtest/gtest.h>

#include "ManagerSrc/TVQNotificationCenter.h"

using namespace sdk;
namespace reach = http::reach;

namespace {

// Each row pairs a flag word with the two statuses it must give. The network rule needs
// kReachable. With kConnectionRequired it still gives 1 when kIsWWAN or kConnectionOnDemand is
// set, but 0 once kInterventionRequired is added. The local Wi-Fi rule gives 1 only for kReachable
// together with kIsDirect.
TEST(QXReachability, StatusRules) {
    struct Case { uint32_t flags; int network; int localWiFi; };
    const Case cases[] = {
        {0, 0, 0},
        {reach::kReachable, 1, 0},
        {reach::kReachable | reach::kIsDirect, 1, 1},
        {reach::kReachable | reach::kIsWWAN, 1, 0},                                // cellular only
        {reach::kReachable | reach::kConnectionRequired, 0, 0},
        {reach::kReachable | reach::kConnectionRequired | reach::kIsWWAN, 1, 0},
        {reach::kReachable | reach::kConnectionRequired | reach::kConnectionOnDemand, 1, 0},
        {reach::kReachable | reach::kConnectionRequired | reach::kConnectionOnTraffic |
             reach::kInterventionRequired, 0, 0},
        {reach::kIsDirect | reach::kIsWWAN, 0, 0},                                 // not reachable
    };
    for (const Case& c : cases) {
        // The flag word is printed with any failure, so the failing row can be found.
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(QXReachability::networkStatusForFlags(c.flags), c.network);
        EXPECT_EQ(QXReachability::localWiFiStatusForFlags(c.flags), c.localWiFi);
    }
}

TEST(QXReachability, CurrentStatusUsesTheRuleOfItsKind) {
    uint32_t flags = reach::kReachable;
    // The lambda captures flags by reference, so each status query rereads whatever the test last
    // stored.
    auto source = [&] { return std::optional<uint32_t>(flags); };
    auto host = QXReachability::reachabilityWithHostName("127.0.0.1", source);
    auto wifi = QXReachability::reachabilityForLocalWiFi(source);
    EXPECT_EQ(host->currentReachabilityStatus(), 1);
    EXPECT_EQ(wifi->currentReachabilityStatus(), 0);
    // Now the host rule gives 0, because a connection is required and neither kIsWWAN nor
    // on-demand is set. The Wi-Fi rule gives 1, because the flags are reachable and direct.
    flags |= reach::kIsDirect | reach::kConnectionRequired;
    EXPECT_EQ(host->currentReachabilityStatus(), 0);
    EXPECT_EQ(wifi->currentReachabilityStatus(), 1);
    EXPECT_TRUE(host->connectionRequired());
    // A source that returns an empty optional counts as not reachable.
    auto unreadable = QXReachability::reachabilityForInternetConnection([] { return std::optional<uint32_t>(); });
    EXPECT_EQ(unreadable->currentReachabilityStatus(), 0);
    // An empty host name yields no object at all, so the returned pointer tests false.
    EXPECT_FALSE(QXReachability::reachabilityWithHostName(""));
    // Without a source the host's own interfaces answer; loopback is always there.
    EXPECT_EQ(QXReachability::reachabilityWithHostName("127.0.0.1")->currentReachabilityStatus(), 1);
}

TEST(QXReachability, PostsTheFirstReadAndEveryChangeWhileWatching) {
    foundation::VirtualClock clock;
    foundation::MainLoop loop(clock);
    uint32_t flags = reach::kReachable;
    auto watched = QXReachability::reachabilityWithHostName("127.0.0.1", [&] { return std::optional<uint32_t>(flags); });
    int notices = 0;
    // The observer filters on watched.get() as sender, so only this object's notices are counted.
    const auto token = TVQNotificationCenter::sharedInstance().defaultCenter().addObserver(
        kTVQNetworkReachabilityChangedNotification, watched.get(), [&](const foundation::Notification&) { ++notices; });

    // Starting posts the first read once the loop runs, even though nothing has changed yet.
    EXPECT_TRUE(watched->startNotifer());
    loop.loop().runUntilIdle();
    EXPECT_EQ(notices, 1);
    // Three polls that read the same flags post nothing.
    clock.advance(QXReachability::kPollInterval * 3);
    EXPECT_EQ(notices, 1);  // nothing changed
    flags = 0;
    // Each poll that sees a change posts once: first reachable to 0, then 0 to reachable over
    // WWAN.
    clock.advance(QXReachability::kPollInterval);
    EXPECT_EQ(notices, 2);
    flags = reach::kReachable | reach::kIsWWAN;
    clock.advance(QXReachability::kPollInterval);
    EXPECT_EQ(notices, 3);

    // After stopping, changed flags post nothing, however many poll intervals pass.
    watched->stopNotifer();
    flags = 0;
    clock.advance(QXReachability::kPollInterval * 2);
    EXPECT_EQ(notices, 3);
}

}  // namespace
