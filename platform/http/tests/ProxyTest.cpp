/*
 * Checks proxyForTarget, which picks proxy settings for a target from proxy environment variables
 * read through a lookup function. Each case supplies its own variable map instead of the process
 * environment, so the cases are independent.
 */
#include <gtest/gtest.h>

#include <map>

#include "http/Proxy.h"

using namespace http;

TEST(Proxy, EnvironmentChoosesByScheme) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        Target target;
        // nullopt means the target is reached directly, with no proxy.
        std::optional<ProxySettings> want;
    };
    const Case cases[] = {
        {"none", {}, {"http", "a.com", 0, "/"}, std::nullopt},
        {"http", {{"http_proxy", "http://p:3128/"}}, {"http", "a.com", 0, "/"}, ProxySettings{"p", 3128, ProxyKind::Http}},
        {"upper case", {{"HTTP_PROXY", "p:8080"}}, {"http", "a.com", 0, "/"}, ProxySettings{"p", 8080, ProxyKind::Http}},
        {"https uses https_proxy", {{"http_proxy", "p:1"}, {"https_proxy", "q:2"}}, {"https", "a.com", 0, "/"}, ProxySettings{"q", 2, ProxyKind::Http}},
        {"user info dropped", {{"http_proxy", "http://u:pw@p:3128"}}, {"http", "a.com", 0, "/"}, ProxySettings{"p", 3128, ProxyKind::Http}},
        {"socks", {{"http_proxy", "socks5://s"}}, {"http", "a.com", 0, "/"}, ProxySettings{"s", 1080, ProxyKind::Socks}},
        {"no_proxy suffix", {{"http_proxy", "p:1"}, {"no_proxy", "x.org,.a.com"}}, {"http", "www.a.com", 0, "/"}, std::nullopt},
        {"no_proxy not a suffix match", {{"http_proxy", "p:1"}, {"no_proxy", "a.com"}}, {"http", "ba.com", 0, "/"}, ProxySettings{"p", 1, ProxyKind::Http}},
        {"no_proxy star", {{"http_proxy", "p:1"}, {"no_proxy", "*"}}, {"http", "a.com", 0, "/"}, std::nullopt},
        {"bad port", {{"http_proxy", "p:99999"}}, {"http", "a.com", 0, "/"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stands in for the environment: a name missing from the case's map reads as unset.
        auto env = [&](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            return it == c.env.end() ? std::nullopt : std::optional(it->second);
        };
        EXPECT_EQ(proxyForTarget(c.target, env), c.want);
    }
}
