/*
 * Picks a proxy for a request from environment variables. proxyForTarget returns nothing for an
 * empty host or a host that no_proxy excludes. Otherwise it reads https_proxy for secure targets
 * and http_proxy for the rest, and parses that text into a kind, a host and a port. Variables are
 * read through the EnvironmentLookup passed in: processEnvironment reads the real environment, and
 * a caller may pass any other lookup.
 */
#include "http/Proxy.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace http {

// An empty variable counts as unset, so either() then goes on to the upper-case name.
EnvironmentLookup processEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (!v || !*v) return std::nullopt;
        return std::string(v);
    };
}

namespace {

// The lower-case name wins, and the upper-case name is read only when the lower-case one is unset
// or empty.
std::optional<std::string> either(const EnvironmentLookup& env, const char* lower, const char* upper) {
    if (auto v = env(lower)) return v;
    return env(upper);
}

std::string lowered(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The list is comma separated and each entry is trimmed of spaces and tabs. "*" excludes every
// host. Matching ignores case and drops a leading dot, so ".example.com" excludes "example.com"
// and "a.example.com" but not "badexample.com".
bool excluded(const std::string& host, const std::string& noProxy) {
    std::stringstream list(noProxy);
    std::string entry;
    const std::string h = lowered(host);
    while (std::getline(list, entry, ',')) {
        entry.erase(0, entry.find_first_not_of(" \t"));
        entry.erase(entry.find_last_not_of(" \t") + 1);
        if (entry.empty()) continue;
        if (entry == "*") return true;
        entry = lowered(entry);
        if (entry.front() == '.') entry.erase(0, 1);
        if (h == entry) return true;
        if (h.size() > entry.size() && h.compare(h.size() - entry.size(), entry.size(), entry) == 0 &&
            h[h.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

// "http://user@host:3128/", "host:3128", "socks5://host:1080".
std::optional<ProxySettings> parseProxy(const std::string& text) {
    ProxySettings p;
    std::string rest = text;
    // Any scheme starting with "socks" gives Socks and "https" gives Https; any other scheme
    // leaves the default kind. The path and any credentials up to the last '@' are dropped.
    if (auto s = rest.find("://"); s != std::string::npos) {
        std::string scheme = lowered(rest.substr(0, s));
        rest.erase(0, s + 3);
        if (scheme.rfind("socks", 0) == 0) p.kind = ProxyKind::Socks;
        else if (scheme == "https") p.kind = ProxyKind::Https;
    }
    if (auto slash = rest.find('/'); slash != std::string::npos) rest.erase(slash);
    if (auto at = rest.rfind('@'); at != std::string::npos) rest.erase(0, at + 1);
    std::string portText;
    // A bracketed literal is split at ']': "[::1]:8080" gives host "::1" and port "8080". Without
    // brackets the split is at the last colon.
    if (!rest.empty() && rest.front() == '[') {
        auto close = rest.find(']');
        if (close == std::string::npos) return std::nullopt;
        p.host = rest.substr(1, close - 1);
        if (close + 1 < rest.size() && rest[close + 1] == ':') portText = rest.substr(close + 2);
    } else if (auto colon = rest.rfind(':'); colon != std::string::npos) {
        p.host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
    } else {
        p.host = rest;
    }
    if (p.host.empty()) return std::nullopt;
    // "host:" also ends up here, with an empty port text: SOCKS gets 1080, and every other kind,
    // https included, gets 80.
    if (portText.empty()) {
        p.port = p.kind == ProxyKind::Socks ? 1080 : 80;
        return p;
    }
    // Checking for at most five digits first keeps stoul from throwing. "70000" passes this check
    // but is then rejected as above 65535.
    if (portText.find_first_not_of("0123456789") != std::string::npos || portText.size() > 5) return std::nullopt;
    unsigned long port = std::stoul(portText);
    if (port == 0 || port > 65535) return std::nullopt;
    p.port = static_cast<uint16_t>(port);
    return p;
}

}  // namespace

std::optional<ProxySettings> proxyForTarget(const Target& target, const EnvironmentLookup& env) {
    if (target.host.empty()) return std::nullopt;
    if (auto noProxy = either(env, "no_proxy", "NO_PROXY"); noProxy && excluded(target.host, *noProxy)) return std::nullopt;
    auto text = target.isSecure() ? either(env, "https_proxy", "HTTPS_PROXY") : either(env, "http_proxy", "HTTP_PROXY");
    if (!text) return std::nullopt;
    return parseProxy(*text);
}

}  // namespace http
