/*
 * Derives reachability flags for a target from a snapshot of the network interfaces.
 * currentInterfaces merges the per-address entries of getifaddrs into one state per interface
 * name. reachabilityFlags then judges loopback targets by the loopback interfaces alone, and every
 * other target by the up, non-loopback interfaces that hold an address.
 */
#include "http/ReachabilityFlags.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>

namespace http {

std::vector<InterfaceState> currentInterfaces() {
    std::vector<InterfaceState> result;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return result;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        auto it = std::find_if(result.begin(), result.end(), [&](const InterfaceState& s) { return s.name == a->ifa_name; });
        if (it == result.end()) {
            result.push_back(InterfaceState{a->ifa_name});
            it = result.end() - 1;
        }
        // getifaddrs lists one entry per address, so flags are ORed across entries: a single entry
        // that is both up and running marks the whole interface up.
        it->up = it->up || ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING));
        it->loopback = it->loopback || (a->ifa_flags & IFF_LOOPBACK);
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET) it->hasIpv4 = true;
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET6) it->hasIpv6 = true;
    }
    ::freeifaddrs(list);
    return result;
}

namespace {

bool isCellularName(const std::string& name) {
    for (const char* prefix : {"wwan", "rmnet", "ppp", "pdp_ip"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

bool isLoopbackTarget(const ReachabilityTarget& t) {
    if (t.isAddress) return (t.ipv4 >> 24) == 127;
    return t.hostName == "localhost" || t.hostName.rfind("127.", 0) == 0 || t.hostName == "::1";
}

}  // namespace

uint32_t reachabilityFlags(const ReachabilityTarget& target, const std::vector<InterfaceState>& interfaces) {
    if (isLoopbackTarget(target)) {
        bool loopUp = std::any_of(interfaces.begin(), interfaces.end(), [](const InterfaceState& s) { return s.loopback && s.up; });
        return loopUp ? reach::kReachable | reach::kIsLocalAddress | reach::kIsDirect : 0;
    }
    bool anyUp = false;
    bool wired = false;
    for (const auto& s : interfaces) {
        if (s.loopback || !s.up || !(s.hasIpv4 || s.hasIpv6)) continue;
        anyUp = true;
        if (!isCellularName(s.name)) wired = true;
    }
    if (!anyUp) return 0;
    const bool linkLocal = target.isAddress && (target.ipv4 & 0xFFFF0000u) == 0xA9FE0000u;
    if (linkLocal) return wired ? reach::kReachable | reach::kIsDirect : reach::kReachable;
    // When every counted interface has a cellular name prefix, kIsWWAN is added.
    return wired ? reach::kReachable : reach::kReachable | reach::kIsWWAN;
}

}  // namespace http
