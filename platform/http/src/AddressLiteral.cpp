/*
 * Parses the text with inet_pton as IPv4, then IPv6; one in6_addr buffer fits either.
 */
#include "http/AddressLiteral.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace http {

bool isAddressLiteral(const std::string& host) {
    in6_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 || inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

}  // namespace http
