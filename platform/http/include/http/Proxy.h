// Proxies from the environment (http_proxy, https_proxy, no_proxy), the
// desktop stand-in for the device's proxy settings. No PAC scripts are run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "http/Message.h"

namespace http {

enum class ProxyKind { Http, Https, Socks };

struct ProxySettings {
    std::string host;
    uint16_t port = 0;
    ProxyKind kind = ProxyKind::Http;
    friend bool operator==(const ProxySettings&, const ProxySettings&) = default;
};

// Reads a variable; tests hand in their own table.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
EnvironmentLookup processEnvironment();

// The proxy the environment names for a target, or nothing (direct). Upper-
// and lower-case variable names are both honoured, lower case first;
// no_proxy holds host suffixes separated by commas, "*" meaning every host.
std::optional<ProxySettings> proxyForTarget(const Target& target, const EnvironmentLookup& env = processEnvironment());

}  // namespace http
