// Network reachability flags, synthesised from the host's interfaces as the
// desktop stand-in for the phone's reachability service.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace http {

namespace reach {
inline constexpr uint32_t kTransientConnection = 1;
inline constexpr uint32_t kReachable = 2;
inline constexpr uint32_t kConnectionRequired = 4;
inline constexpr uint32_t kConnectionOnTraffic = 8;
inline constexpr uint32_t kInterventionRequired = 16;
inline constexpr uint32_t kConnectionOnDemand = 32;
inline constexpr uint32_t kIsLocalAddress = 65536;
inline constexpr uint32_t kIsDirect = 131072;
inline constexpr uint32_t kIsWWAN = 262144;
}  // namespace reach

// One interface as the flags see it.
struct InterfaceState {
    std::string name;
    bool up = false;
    bool loopback = false;
    bool hasIpv4 = false;
    bool hasIpv6 = false;
};

// What is reachable: a host name, or an IPv4 address in host byte order
// (0.0.0.0 means "the internet", 169.254.0.0 "the local link").
struct ReachabilityTarget {
    std::string hostName;
    uint32_t ipv4 = 0;
    bool isAddress = false;
};

// The interfaces now (getifaddrs); empty when they cannot be read.
std::vector<InterfaceState> currentInterfaces();

// Flags for a target given the interfaces. Any running non-loopback interface
// with an address makes the internet reachable; cellular-style names (wwan*,
// rmnet*, ppp*) mark it WWAN. A loopback target is local and direct.
uint32_t reachabilityFlags(const ReachabilityTarget& target, const std::vector<InterfaceState>& interfaces);

}  // namespace http
