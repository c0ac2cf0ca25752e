/*
 * Checks reachabilityFlags, which derives reach bits for a target from a list of interface states,
 * and that currentInterfaces on the real host reports a loopback interface.
 */
#include <gtest/gtest.h>

#include "http/ReachabilityFlags.h"

using namespace http;

TEST(ReachabilityFlags, ComeFromTheInterfaces) {
    const InterfaceState lo{"lo", true, true, true, true};
    // eth0 and wwan0 carry the same flags and differ only in name, yet only wwan0 yields kIsWWAN,
    // so the name decides cellular.
    const InterfaceState eth{"eth0", true, false, true, false};
    const InterfaceState wwan{"wwan0", true, false, true, false};
    // Differs from eth0 only in the first flag, and the "nothing up" case gives 0, so that flag
    // marks the interface as up.
    const InterfaceState down{"eth1", false, false, true, false};
    ReachabilityTarget internet;
    internet.isAddress = true;
    ReachabilityTarget linkLocal = internet;
    linkLocal.ipv4 = 0xA9FE0000u;
    ReachabilityTarget loopback;
    // Given by host name rather than address; a loopback literal still yields local address and
    // direct.
    loopback.hostName = "127.0.0.1";
    struct Case {
        const char* what;
        ReachabilityTarget target;
        std::vector<InterfaceState> interfaces;
        uint32_t want;
    };
    const Case cases[] = {
        {"wired", internet, {lo, eth}, reach::kReachable},
        {"cellular only", internet, {lo, wwan}, reach::kReachable | reach::kIsWWAN},
        {"nothing up", internet, {lo, down}, 0},
        {"link local on wired", linkLocal, {lo, eth}, reach::kReachable | reach::kIsDirect},
        {"loopback host", loopback, {lo}, reach::kReachable | reach::kIsLocalAddress | reach::kIsDirect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reachabilityFlags(c.target, c.interfaces), c.want);
    }
    // The host has at least its loopback interface.
    auto now = currentInterfaces();
    EXPECT_TRUE(std::any_of(now.begin(), now.end(), [](const InterfaceState& s) { return s.loopback; }));
}
