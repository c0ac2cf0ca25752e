// The device's IP addresses, by interface and family.
#include "net/service/CommUtils.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace net {

// Walks the getifaddrs list and keeps interfaces that are up and not loopback, with IPv4 and IPv6
// addresses keyed "name/ipv4" or "name/ipv6". When an interface lists several addresses of one
// family, the last one wins. Failure, or no address found, gives nullopt.
std::optional<CommUtils::AddressMap> CommUtils::getIPAddresses() {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return std::nullopt;
    AddressMap addresses;
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        const int family = entry->ifa_addr->sa_family;
        // INET6_ADDRSTRLEN is long enough for the text of either family.
        char text[INET6_ADDRSTRLEN] = {};
        const char* written = nullptr;
        if (family == AF_INET)
            written = inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
                                sizeof text);
        else if (family == AF_INET6)
            written = inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr, text,
                                sizeof text);
        else
            continue;
        if (!written) continue;
        addresses[std::string(entry->ifa_name) + (family == AF_INET ? "/ipv4" : "/ipv6")] = text;
    }
    // Freed only after the loop; the map holds its own string copies.
    freeifaddrs(interfaces);
    if (addresses.empty()) return std::nullopt;
    return addresses;
}

std::string CommUtils::preferredAddress(const AddressMap& addresses, bool preferIPv4) {
    static const char* const ipv4First[] = {"en0/ipv4", "en0/ipv6", "pdp_ip0/ipv4", "pdp_ip0/ipv6"};
    static const char* const ipv6First[] = {"en0/ipv6", "en0/ipv4", "pdp_ip0/ipv6", "pdp_ip0/ipv4"};
    for (const char* key : preferIPv4 ? ipv4First : ipv6First) {
        const auto found = addresses.find(key);
        if (found != addresses.end()) return found->second;
    }
    return "0.0.0.0";
}

std::string CommUtils::getIPAddress(bool preferIPv4) {
    return preferredAddress(getIPAddresses().value_or(AddressMap()), preferIPv4);
}

}  // namespace net
