/*
 * Parses Set-Cookie header values into Cookie records, judged against the URL that sent them, and
 * keeps them in one process-wide store that picks the cookies to send with a URL.
 * cookiesFromSetCookieValues parses each value on its own and drops those that fail. setCookies
 * then stores them, replacing cookies of the same identity and leaving out expired ones.
 * cookiesForURL purges expired cookies and filters the rest by host, path and scheme, longest path
 * first. Store access is under mutex_.
 */
#include "net/request/Cookie.h"

#include <algorithm>
#include <cctype>

#include "http/AddressLiteral.h"
#include "net/request/RequestHelpers.h"

namespace net {

namespace {

std::string lowered(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Trims only spaces and tabs; an all-blank view gives an empty string.
std::string trimmed(std::string_view s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t");
    return std::string(s.substr(a, b - a + 1));
}

// RFC 6265 domain matching: the host itself, or a name below the domain. Addresses have no
// names below or above them ("0.0.1" does not cover both "127.0.0.1" and "10.0.0.1").
bool domainMatches(const std::string& host, const std::string& domain) {
    if (host == domain) return true;
    if (http::isAddressLiteral(host) || http::isAddressLiteral(domain)) return false;
    return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

bool pathMatches(const std::string& requestPath, const std::string& cookiePath) {
    if (requestPath == cookiePath) return true;
    if (requestPath.rfind(cookiePath, 0) != 0) return false;
    // A prefix counts only at a segment boundary: "/docs" matches "/docs/a" but not "/docsx".
    // Indexing at cookiePath.size() stays in range because the paths differ and one is a prefix of
    // the other.
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// The default is the URL path up to its last slash: "/a/b/c" gives "/a/b", "/a" gives "/", and an
// empty or relative path gives "/".
std::string defaultPath(const foundation::Url& url) {
    const std::string& path = url.path();
    if (path.empty() || path[0] != '/') return "/";
    size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<Cookie> parseOne(const std::string& text, const foundation::Url& url, foundation::Date now) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Splitting with <= keeps a trailing empty part and always yields at least one part, so
    // parts[0] exists even for empty text: "a=1;" gives {"a=1", ""}.
    while (start <= text.size()) {
        size_t semi = text.find(';', start);
        if (semi == std::string::npos) semi = text.size();
        parts.push_back(text.substr(start, semi - start));
        start = semi + 1;
    }
    const size_t eq = parts[0].find('=');
    // The first part must be name=value; the value may be empty, the name may not.
    if (eq == std::string::npos) return std::nullopt;
    Cookie c;
    c.name = trimmed(std::string_view(parts[0]).substr(0, eq));
    c.value = trimmed(std::string_view(parts[0]).substr(eq + 1));
    if (c.name.empty()) return std::nullopt;
    const std::string host = lowered(url.host());
    // Domain and path default to the sending URL's host and directory unless attributes set them.
    c.domain = host;
    c.path = defaultPath(url);
    std::optional<double> maxAge;
    for (size_t i = 1; i < parts.size(); ++i) {
        const size_t aeq = parts[i].find('=');
        // An attribute without '=' keeps its whole text as the name and gets an empty value, which
        // is how flags like Secure come through.
        const std::string name = lowered(trimmed(std::string_view(parts[i]).substr(0, aeq)));
        const std::string value = aeq == std::string::npos ? std::string() : trimmed(std::string_view(parts[i]).substr(aeq + 1));
        if (name == "domain" && !value.empty()) {
            std::string d = lowered(value);
            // A leading dot is dropped, so ".example.com" and "example.com" name the same domain.
            if (d.front() == '.') d.erase(0, 1);
            // A server may only set cookies for itself or a domain above it.
            if (!domainMatches(host, d)) return std::nullopt;
            c.domain = d;
            c.hostOnly = false;
        } else if (name == "path" && !value.empty() && value[0] == '/') {
            c.path = value;
        } else if (name == "expires") {
            if (auto d = dateFromRFC1123String(value)) c.expires = *d;
        } else if (name == "max-age") {
            char* end = nullptr;
            long seconds = std::strtol(value.c_str(), &end, 10);
            // Max-Age counts only when its whole value is an integer, so "60s" is ignored.
            if (end && *end == '\0' && !value.empty()) maxAge = static_cast<double>(seconds);
        } else if (name == "secure") {
            c.secure = true;
        } else if (name == "httponly") {
            c.httpOnly = true;
        }
    }
    // Max-Age is applied after the loop, so it beats Expires whatever their order. Zero or a
    // negative value gives an expiry at or before now, which setCookies treats as a delete.
    if (maxAge) c.expires = now.addingSeconds(*maxAge);
    return c;
}

// A cookie without an expiry never counts as expired here.
bool expired(const Cookie& c, foundation::Date now) { return c.expires && *c.expires <= now; }

}  // namespace

std::vector<Cookie> cookiesFromSetCookieValues(const std::vector<std::string>& values, const foundation::Url& url,
                                               foundation::Date now) {
    std::vector<Cookie> cookies;
    for (const auto& v : values)
        if (auto c = parseOne(v, url, now)) cookies.push_back(std::move(*c));
    return cookies;
}

CookieStorage& CookieStorage::shared() {
    // Never destroyed: the request thread may still read it while the process exits.
    static CookieStorage* storage = new CookieStorage;
    return *storage;
}

void CookieStorage::setCookies(const std::vector<Cookie>& cookies, foundation::Date now) {
    std::lock_guard lock(mutex_);
    for (const auto& c : cookies) {
        // A cookie removes any stored one with the same identity before its expiry is checked, so
        // an expired cookie still deletes its match.
        cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(), [&](const Cookie& o) { return o.sameIdentity(c); }),
                       cookies_.end());
        // An expiry in the past is how a server deletes a cookie.
        if (!expired(c, now)) cookies_.push_back(c);
    }
}

void CookieStorage::deleteCookie(const Cookie& cookie) {
    std::lock_guard lock(mutex_);
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(), [&](const Cookie& o) { return o.sameIdentity(cookie); }),
                   cookies_.end());
}

std::vector<Cookie> CookieStorage::cookiesForURL(const foundation::Url& url, foundation::Date now) {
    std::lock_guard lock(mutex_);
    // Expired cookies are purged from the store itself on every lookup.
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) { return expired(c, now); }),
                   cookies_.end());
    const std::string host = lowered(url.host());
    const std::string path = url.path().empty() ? "/" : url.path();
    // Secure cookies go only to https URLs.
    const bool secure = lowered(url.scheme()) == "https";
    std::vector<Cookie> matching;
    for (const auto& c : cookies_) {
        // Host-only cookies need the exact host; the others use domain matching.
        const bool hostOk = c.hostOnly ? host == c.domain : domainMatches(host, c.domain);
        if (hostOk && pathMatches(path, c.path) && (!c.secure || secure)) matching.push_back(c);
    }
    // Longer paths come first. Stable sorting keeps store order for equal lengths, and a replaced
    // cookie moves to the end of that order.
    std::stable_sort(matching.begin(), matching.end(), [](const Cookie& a, const Cookie& b) { return a.path.size() > b.path.size(); });
    return matching;
}

std::vector<Cookie> CookieStorage::allCookies() {
    std::lock_guard lock(mutex_);
    return cookies_;
}

void CookieStorage::clear() {
    std::lock_guard lock(mutex_);
    cookies_.clear();
}

}  // namespace net
