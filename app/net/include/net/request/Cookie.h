// HTTP cookies and the process's cookie storage (the stand-in for the
// platform's shared cookie storage): parsed from Set-Cookie, chosen by URL.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <foundation/Date.h>
#include <foundation/Url.h>

namespace net {

struct Cookie {
    std::string name;
    std::string value;
    std::string domain;   // lower case, without a leading dot
    std::string path = "/";
    std::optional<foundation::Date> expires;   // none: a session cookie
    bool hostOnly = true;  // no Domain attribute: only the exact host
    bool secure = false;
    bool httpOnly = false;

    // Same cookie for storage purposes: name, domain and path.
    bool sameIdentity(const Cookie& other) const {
        return name == other.name && domain == other.domain && path == other.path;
    }
};

// Cookies of the Set-Cookie values of a response for `url` (RFC 6265 rules:
// a Domain attribute must cover the host; a missing Path takes the URL's
// folder). Malformed values are skipped.
std::vector<Cookie> cookiesFromSetCookieValues(const std::vector<std::string>& values, const foundation::Url& url,
                                               foundation::Date now);

// Thread-safe store. Expired cookies are dropped as they are found.
class CookieStorage {
public:
    static CookieStorage& shared();

    void setCookies(const std::vector<Cookie>& cookies, foundation::Date now);
    void deleteCookie(const Cookie& cookie);
    // Cookies to send to `url`, longer paths first, then in storage order.
    std::vector<Cookie> cookiesForURL(const foundation::Url& url, foundation::Date now);
    std::vector<Cookie> allCookies();
    void clear();

private:
    std::mutex mutex_;
    std::vector<Cookie> cookies_;
};

}  // namespace net
