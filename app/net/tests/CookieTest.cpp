// Set-Cookie values read for the address that sent them: which domain a cookie may claim.
#include "net/request/Cookie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The domain a cookie from `url` ends with, "" when it is refused, and whether it stays
// with that exact host.
struct CookieDomainCase {
    const char* url;
    const char* setCookie;
    const char* domain;
    bool hostOnly;
};

}  // namespace

TEST(Cookie, ADomainMustCoverTheHostAndAnAddressCoversOnlyItself) {
    const CookieDomainCase cases[] = {
        {"http://a.example.com/", "id=1", "a.example.com", true},
        {"http://a.example.com/", "id=1; Domain=.Example.com", "example.com", false},
        {"http://a.example.com/", "id=1; Domain=other.org", "", false},
        {"http://127.0.0.1:8080/", "id=1; Domain=127.0.0.1", "127.0.0.1", false},
        // The last labels of an address are not a domain above it.
        {"http://127.0.0.1/", "id=1; Domain=0.0.1", "", false},
        {"http://127.0.0.1/", "id=1; Domain=.1", "", false},
        {"http://[::1]/", "id=1; Domain=1", "", false},
    };
    const foundation::Date now(1.7e9);
    for (const CookieDomainCase& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.setCookie);
        const auto cookies = net::cookiesFromSetCookieValues({c.setCookie}, *foundation::Url::parse(c.url), now);
        if (!*c.domain) {
            EXPECT_TRUE(cookies.empty());
            continue;
        }
        ASSERT_EQ(cookies.size(), 1u);
        EXPECT_EQ(cookies[0].domain, c.domain);
        EXPECT_EQ(cookies[0].hostOnly, c.hostOnly);
    }
}

// A cookie that one address sets is never sent to another.
TEST(Cookie, StorageSendsAnAddressItsOwnCookiesOnly) {
    const foundation::Date now(1.7e9);
    net::CookieStorage storage;
    storage.setCookies(net::cookiesFromSetCookieValues({"id=1; Domain=127.0.0.1"},
                                                       *foundation::Url::parse("http://127.0.0.1/"), now),
                       now);
    EXPECT_EQ(storage.cookiesForURL(*foundation::Url::parse("http://127.0.0.1/x"), now).size(), 1u);
    EXPECT_TRUE(storage.cookiesForURL(*foundation::Url::parse("http://a.127.0.0.1/x"), now).empty());
    EXPECT_TRUE(storage.cookiesForURL(*foundation::Url::parse("http://10.0.0.1/x"), now).empty());
}
