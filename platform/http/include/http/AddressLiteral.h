// Whether a host is written as an address (IPv4 dotted or IPv6) rather than a name.
#pragma once

#include <string>

namespace http {

bool isAddressLiteral(const std::string& host);

}  // namespace http
