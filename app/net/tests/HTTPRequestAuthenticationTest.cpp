// Answers to 401 and 407: where credentials come from and in which order, the
// session stores, the delegate's question, proxies that want credentials, and
// the rule that a server password travels as Basic only over TLS.
#include <gtest/gtest.h>

#include <http/Message.h>
#include <store/SecretStore.h>

#include <cstdlib>
#include <filesystem>

#include "AuthTestServers.h"
#include "RequestTestSupport.h"
#include "TempDir.h"

using namespace net;
using namespace testsupport;

namespace {

// Realm that every test server here announces; tests compare the reported realm against it, and
// the credential store test uses it as part of the key for saved pairs.
constexpr const char* kRealm = "Miravel staff";

// A delegate that answers the credential questions through `answer`.
struct AnsweringDelegate : Recorder {
    // Called from both credential callbacks with the asking request. It answers by setting a pair
    // and calling retryUsingSuppliedCredentials, or by calling cancelAuthentication. When it is
    // empty, the delegate only counts the question.
    std::function<void(HTTPRequest&)> answer;
    int asked = 0;
    int proxyAsked = 0;
    // Both report true, so the tests expect the question to reach this delegate: asked or
    // proxyAsked becomes 1.
    bool answersAuthentication() const override { return true; }
    bool answersProxyAuthentication() const override { return true; }
    // The count goes up before `answer` runs, so a test can check the question came exactly once
    // even when `answer` is unset or re-enters the request.
    void authenticationNeededForRequest(HTTPRequest& r) override {
        ++asked;
        if (answer) answer(r);
    }
    void proxyAuthenticationNeededForRequest(HTTPRequest& r) override {
        ++proxyAsked;
        if (answer) answer(r);
    }
};

struct AuthenticationHarness : RequestHarness {
    // The session store is process-wide. It is cleared both on entry and on exit, so a pair stored
    // by one test is never sent ahead of the first request in another. Tests that expect an
    // unauthenticated first try (an empty first entry in authorizations) depend on this.
    AuthenticationHarness() { HTTPRequest::clearSession(); }
    ~AuthenticationHarness() { HTTPRequest::clearSession(); }
};

}  // namespace

// Parses challenge header fields without any network. Each case lists one or more WWW-Authenticate
// values, the scheme and realm expected, and whether the challenge should come back with no
// problem.
TEST(HTTPRequestAuthentication, ChallengesAreReadFromTheAnswer) {
    struct Case {
        std::vector<std::string> fields;
        const char* scheme;
        std::optional<std::string> realm;
        bool usable;
    };
    // Worked case: in "Negotiate abc==, Basic realm=\"a, b\"" the comma inside the quotes does not
    // split the challenge, so the realm is "a, b" and the scheme reported is Basic, not the
    // earlier Negotiate. When only NTLM or Negotiate is offered, a challenge is still returned,
    // with no realm and a problem set.
    const Case cases[] = {
        {{"Basic realm=\"Miravel\""}, "Basic", "Miravel", true},
        {{"basic realm=\"quo\\\"ted\""}, "Basic", "quo\"ted", true},
        {{"Negotiate abc==, Basic realm=\"a, b\""}, "Basic", "a, b", true},
        {{"Digest realm=\"d\", qop=\"auth\"", "Basic realm=\"b\""}, "Basic", "b", true},
        {{"NTLM"}, "NTLM", std::nullopt, false},
        {{"Negotiate, NTLM"}, "Negotiate", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields.front());
        http::HeaderFields fields;
        for (const auto& f : c.fields) fields.add("WWW-Authenticate", f);
        // Read with the Server target, so the WWW-Authenticate fields are used.
        auto challenge = HTTPAuthentication::fromResponse(fields, AuthenticationTarget::Server);
        ASSERT_TRUE(challenge);
        EXPECT_EQ(challenge->scheme(), c.scheme);
        EXPECT_EQ(challenge->realm(), c.realm);
        EXPECT_EQ(challenge->problem() == AuthenticationProblem::None, c.usable);
    }
    http::HeaderFields none;
    none.add("WWW-Authenticate", "Basic realm=\"server\"");
    // The same field read with the Proxy target gives no challenge, so a server's header is never
    // taken as a proxy's.
    EXPECT_FALSE(HTTPAuthentication::fromResponse(none, AuthenticationTarget::Proxy));
}

// No credentials are set anywhere, and the harness's Recorder is the delegate. The request ends
// after a single challenge with code 3, but it still records the realm the server announced.
TEST(HTTPRequestAuthentication, AChallengeNobodyAnswersFailsWithCode3) {
    AuthenticationHarness h;
    TrustedTestCertificates tls;
    ASSERT_TRUE(tls.ok());
    BasicAuthServer server(kRealm, "ann", "right", tls);
    auto r = h.make(server.url("/private"));
    ASSERT_TRUE(h.run(r));
    EXPECT_EQ(h.recorder->failed, 1);
    EXPECT_EQ(errorCode(*r), 3);
    EXPECT_EQ(r->error()->description, "Authentication needed");
    EXPECT_EQ(r->authenticationRealm(), kRealm);
    EXPECT_EQ(server.challenges(), 1);
}

TEST(HTTPRequestAuthentication, CredentialsInTheURLComeFirst) {
    AuthenticationHarness h;
    TrustedTestCertificates tls;
    ASSERT_TRUE(tls.ok());
    BasicAuthServer server(kRealm, "ann", "right", tls);
    struct Case {
        const char* urlPassword;
        const char* ownPassword;
        int wantCode;
    };
    // The URL's pair is used even when the request's own pair is the right one.
    for (const Case c : {Case{"right", "wrong", 0}, Case{"wrong", "right", 3}}) {
        SCOPED_TRACE(c.urlPassword);
        // Cleared per case, so the pair stored by the successful first case does not go out before
        // the second case's URL pair.
        HTTPRequest::clearSession();
        h.recorder = std::make_shared<Recorder>();
        auto r = h.make(server.urlWithCredentials("ann", c.urlPassword, "/private"));
        r->setUsername("ann");
        r->setPassword(c.ownPassword);
        ASSERT_TRUE(h.run(r));
        EXPECT_EQ(errorCode(*r), c.wantCode);
        if (c.wantCode == 0) {
            EXPECT_EQ(r->responseString(), "hello ann");
        }
    }
    // Each try: first unasked, then the URL's pair; a refused pair is not sent again.
    const std::vector<std::string> want = {"", basicAuthorization("ann", "right"), "", basicAuthorization("ann", "wrong")};
    EXPECT_EQ(server.authorizations(), want);
}

TEST(HTTPRequestAuthentication, SessionLookupPrefersTheExactURL) {
    AuthenticationHarness h;
    // Builds a Basic session entry for `url` holding the given pair. Its first and last fields are
    // left empty.
    auto entry = [](const std::string& url, const std::string& user, const std::string& password) {
        return SessionCredentialEntry{nullptr, std::make_shared<const Credentials>(Credentials{user, password, std::nullopt}),
                                      *foundation::Url::parse(url), kAuthenticationSchemeBasic, std::nullopt};
    };
    // Store order matters: "first" is stored before "exact" for the same server, so the fallback
    // case shows the earliest stored entry wins when no URL matches exactly. The 8443 entry counts
    // as a different server.
    HTTPRequest::storeAuthenticationCredentialsInSessionStore(entry("https://h.test/a", "first", "p1"));
    HTTPRequest::storeAuthenticationCredentialsInSessionStore(entry("https://h.test/b", "exact", "p2"));
    HTTPRequest::storeAuthenticationCredentialsInSessionStore(entry("https://h.test:8443/b", "port", "p3"));
    struct Case {
        const char* url;
        std::optional<std::string> user, password;
        const char* want;   // "" for none
    };
    const Case cases[] = {
        {"https://h.test/b", {}, {}, "exact"},               // exact, though it comes second
        {"https://h.test/c", {}, {}, "first"},               // no exact one: the first for the server
        {"http://h.test/b", {}, {}, ""},                     // another scheme is another server
        {"https://h.test:8443/z", {}, {}, "port"},
        {"https://h.test/b", "first", "p1", "first"},        // own credentials skip entries that differ
        {"https://h.test/b", "exact", "other", ""},
    };
    // The last two cases show the request's own pair acting as a filter. "first"/"p1" matches only
    // the first entry. "exact" with a different password matches neither entry, so nothing is
    // found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto r = HTTPRequest::requestWithURL(foundation::Url::parse(c.url));
        r->setUsername(c.user);
        r->setPassword(c.password);
        auto found = r->findSessionAuthenticationCredentials();
        // A missing result is mapped to "" so it can be compared with `want`.
        EXPECT_EQ(found ? found->credentials->username : "", c.want);
    }
}

// The first request answers the challenge with its own pair. The second request sets no pair, yet
// the server counts one challenge in total, and its last Authorization is ann's pair. So the
// stored entry was sent before any challenge.
TEST(HTTPRequestAuthentication, SessionCredentialsGoOutBeforeAChallenge) {
    AuthenticationHarness h;
    TrustedTestCertificates tls;
    ASSERT_TRUE(tls.ok());
    BasicAuthServer server(kRealm, "ann", "right", tls);
    auto first = h.make(server.url("/one"));
    first->setUsername("ann");
    first->setPassword("right");
    ASSERT_TRUE(h.run(first));
    EXPECT_EQ(first->responseString(), "hello ann");
    // The next request to that address needs no challenge.
    h.recorder = std::make_shared<Recorder>();
    auto second = h.make(server.url("/one"));
    ASSERT_TRUE(h.run(second));
    EXPECT_EQ(second->responseString(), "hello ann");
    EXPECT_EQ(server.challenges(), 1);
    EXPECT_EQ(server.authorizations().back(), basicAuthorization("ann", "right"));
}

TEST(HTTPRequestAuthentication, ARefusedPasswordLeavesTheSessionStoreBeforeTheDelegateIsAsked) {
    AuthenticationHarness h;
    TrustedTestCertificates tls;
    ASSERT_TRUE(tls.ok());
    BasicAuthServer server(kRealm, "ann", "old", tls);
    auto first = h.make(server.url("/private"));
    first->setUsername("ann");
    first->setPassword("old");
    ASSERT_TRUE(h.run(first));
    // Exactly one entry after the successful answer; this is the entry that the password change
    // below makes stale.
    ASSERT_EQ(HTTPRequest::sessionCredentialsStore().size(), 1u);

    // The password changes: the stored one goes out, is refused, and leaves the store.
    server.setPassword("new");
    auto delegate = std::make_shared<AnsweringDelegate>();
    // Set to 99 so that, if the delegate were never asked, the zero check below fails visibly.
    size_t entriesWhenAsked = 99;
    delegate->answer = [&](HTTPRequest& asked) {
        // Read at the moment of the question. Zero means the refused stored pair was removed
        // before the delegate ran.
        entriesWhenAsked = HTTPRequest::sessionCredentialsStore().size();
        asked.setUsername("ann");
        asked.setPassword("new");
        asked.retryUsingSuppliedCredentials();
    };
    // Built with requestWithURL and given the answering delegate, then run with startAsynchronous.
    // The main loop is pumped until the delegate reports done.
    auto again = HTTPRequest::requestWithURL(foundation::Url::parse(server.url("/private")));
    again->setDelegate(delegate);
    again->startAsynchronous();
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return delegate->done(); }));
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_EQ(entriesWhenAsked, 0u);
    EXPECT_EQ(delegate->offMainThread.load(), 0);
    EXPECT_EQ(again->responseString(), "hello ann");
    const auto store = HTTPRequest::sessionCredentialsStore();
    // Still one entry, now holding "new": the accepted pair replaced the stale one rather than
    // being added beside it.
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0].credentials->password, "new");
}

TEST(HTTPRequestAuthentication, ADelegateThatDeclinesEndsTheRequestWithCode3) {
    AuthenticationHarness h;
    TrustedTestCertificates tls;
    ASSERT_TRUE(tls.ok());
    BasicAuthServer server(kRealm, "ann", "right", tls);
    auto delegate = std::make_shared<AnsweringDelegate>();
    // Declining a question is done by cancelling, which must fail the request with code 3 after
    // one question.
    delegate->answer = [](HTTPRequest& asked) { asked.cancelAuthentication(); };
    auto r = HTTPRequest::requestWithURL(foundation::Url::parse(server.url("/private")));
    r->setDelegate(delegate);
    r->startAsynchronous();
    ASSERT_TRUE(pumpUntil(h.main.loop(), [&] { return delegate->done(); }));
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_EQ(delegate->failed, 1);
    EXPECT_EQ(errorCode(*r), 3);
}

TEST(HTTPRequestAuthentication, AServerPasswordTravelsAsBasicOnlyOverTLS) {
    AuthenticationHarness h;
    // No TLS certificates are passed, so the server speaks plain HTTP.
    BasicAuthServer server(kRealm, "ann", "right");
    auto plain = h.make(server.urlWithCredentials("ann", "right", "/private"));
    plain->setUsername("ann");
    plain->setPassword("right");
    // Even with Basic chosen up front and a pair given twice (in the URL and on the request), the
    // server sees a single request with no Authorization. The request fails with code 3, and the
    // underlying error mentions https.
    plain->setAuthenticationScheme(kAuthenticationSchemeBasic);   // would go out before a challenge
    ASSERT_TRUE(h.run(plain));
    EXPECT_EQ(errorCode(*plain), 3);
    ASSERT_TRUE(plain->error()->underlying);
    EXPECT_NE(plain->error()->underlying->description.find("https"), std::string::npos);
    EXPECT_EQ(server.authorizations(), std::vector<std::string>{""});

    h.recorder = std::make_shared<Recorder>();
    auto allowed = h.make(server.urlWithCredentials("ann", "right", "/private"));
    // Opting in lets the URL's pair go out over plain HTTP after the challenge.
    allowed->setAllowBasicAuthenticationOverPlainHTTP(true);
    ASSERT_TRUE(h.run(allowed));
    EXPECT_EQ(allowed->responseString(), "hello ann");
}

TEST(HTTPRequestAuthentication, ChallengesThatCannotBeAnswered) {
    AuthenticationHarness h;
    TrustedTestCertificates tls;
    ASSERT_TRUE(tls.ok());
    BasicAuthServer server(kRealm, "ann", "right", tls);
    struct Case {
        const char* challenge;
        int code;
        const char* description;
    };
    // Both cases set a correct pair on the request, so each failure comes from the challenge
    // alone. An unanswerable scheme gives code 3, while the second case gives code 7 with its own
    // description.
    for (const Case c : {Case{"NTLM", 3, "Authentication needed"},
                         Case{"", 7, "Failed to get authentication object from response headers"}}) {
        SCOPED_TRACE(c.challenge);
        server.setChallenge(c.challenge);
        h.recorder = std::make_shared<Recorder>();
        auto r = h.make(server.url("/private"));
        r->setUsername("ann");
        r->setPassword("right");
        ASSERT_TRUE(h.run(r));
        EXPECT_EQ(errorCode(*r), c.code);
        EXPECT_EQ(r->error()->description, c.description);
    }
}

TEST(HTTPRequestAuthentication, AProxyAskingForBasicGetsTheProxyCredentials) {
    AuthenticationHarness h;
    BasicAuthProxy proxy("gateway", "pat", "pass");
    // Each call uses a fresh recorder and a host that resolves only through the proxy. A proxy
    // password is set only when a user is given, so passing nullopt sends a request with no proxy
    // pair of its own.
    auto through = [&](std::optional<std::string> user) {
        h.recorder = std::make_shared<Recorder>();
        auto r = h.make("http://example.invalid/page");
        r->setProxy("127.0.0.1", proxy.port());
        r->setProxyUsername(user);
        r->setProxyPassword(user ? std::optional<std::string>("pass") : std::nullopt);
        EXPECT_TRUE(h.run(r));
        return r;
    };
    auto r = through("pat");
    EXPECT_EQ(r->responseString(), "proxied http://example.invalid/page");
    EXPECT_EQ(r->proxyAuthenticationRealm(), "gateway");
    EXPECT_EQ(proxy.challenges(), 1);
    // The proxy's entry in the session store goes out with the next request at once.
    auto next = through(std::nullopt);
    EXPECT_EQ(next->responseString(), "proxied http://example.invalid/page");
    EXPECT_EQ(proxy.challenges(), 1);
    EXPECT_EQ(proxy.requests().back().header("proxy-authorization"), basicAuthorization("pat", "pass"));
}

TEST(HTTPRequestAuthentication, AProxyChallengeNobodyAnswersFailsWithCode3) {
    AuthenticationHarness h;
    BasicAuthProxy proxy("gateway", "pat", "pass");
    auto r = h.make("http://example.invalid/page");
    r->setProxy("127.0.0.1", proxy.port());
    ASSERT_TRUE(h.run(r));
    EXPECT_EQ(errorCode(*r), 3);
    // The 407 status stays readable on the failed request.
    EXPECT_EQ(r->responseStatusCode(), 407);
}

namespace {
// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    // The old value is saved before each change, and a null `value` unsets the variable. Setting
    // one name twice saves two records: first the original, then the first replacement.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        // Restoring in reverse order makes the oldest record for a name win. Example: http_proxy
        // is saved as X, then as unset. Undoing applies unset and then X, so X is what remains.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
}  // namespace

TEST(HTTPRequestAuthentication, TheEnvironmentsProxyIsUsedAndAScriptIsNot) {
    AuthenticationHarness h;
    BasicAuthProxy proxy("gateway", "pat", "pass");
    BasicAuthServer direct(kRealm, "ann", "right");
    ScopedEnvironment env;
    // Both spellings are cleared first so that the machine's own settings cannot choose another
    // proxy. Each one is recorded, so the destructor restores it.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"}) env.set(name, nullptr);
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
    env.set("http_proxy", proxyUrl.c_str());
    env.set("no_proxy", "localhost");

    auto r = h.make("http://example.invalid/env");
    r->setProxyUsername("pat");
    r->setProxyPassword("pass");
    ASSERT_TRUE(h.run(r));
    EXPECT_EQ(r->responseString(), "proxied http://example.invalid/env");
    // The proxy host reported is the one read from http_proxy.
    EXPECT_EQ(r->proxyHost(), "127.0.0.1");

    // A script that would choose a proxy is never fetched, and the environment is not asked
    // either: the request goes direct.
    h.recorder = std::make_shared<Recorder>();
    auto scripted = h.make(direct.urlWithCredentials("ann", "right", "/private"));
    // The script's URL points at the proxy server itself. Had it been fetched, the proxy's request
    // count would show it.
    scripted->setPACurl(foundation::Url::parse(proxyUrl + "/proxy.pac"));
    scripted->setAllowBasicAuthenticationOverPlainHTTP(true);
    ASSERT_TRUE(h.run(scripted));
    EXPECT_EQ(scripted->responseString(), "hello ann");
    // No proxy host is reported, so neither the script nor http_proxy routed this request.
    EXPECT_EQ(scripted->proxyHost(), "");
    EXPECT_EQ(proxy.requests().size(), 2u);   // the challenge and the answer of the first request only
}

TEST(HTTPRequestAuthentication, TheCredentialStoreIsUsedOnlyWhenInstalledAndAskedFor) {
    AuthenticationHarness h;
    TrustedTestCertificates tls;
    ASSERT_TRUE(tls.ok());
    BasicAuthServer server(kRealm, "ann", "right", tls);
    TempDir dir;
    auto secrets = std::make_shared<store::SecretStore>(dir / "secrets");
    // Each attempt clears the session, so any pair used comes from the URL or from the installed
    // credential store. The attempt returns the error code (0 on success).
    auto attempt = [&](const std::string& url, bool keychain) {
        HTTPRequest::clearSession();
        h.recorder = std::make_shared<Recorder>();
        auto r = h.make(url);
        r->setUseKeychainPersistence(keychain);
        EXPECT_TRUE(h.run(r));
        return errorCode(*r);
    };
    const std::string withPair = server.urlWithCredentials("ann", "right", "/private");
    EXPECT_EQ(attempt(withPair, true), 0);   // no store installed: nothing kept
    // Succeeds only if the earlier success left a pair somewhere; code 3 shows nothing was kept
    // without a store.
    EXPECT_EQ(attempt(server.url("/private"), true), 3);

    HTTPRequest::setCredentialStore(secrets);
    EXPECT_EQ(attempt(withPair, false), 0);   // not asked for: nothing kept
    EXPECT_FALSE(HTTPRequest::savedCredentialsForHost("127.0.0.1", server.port(), "https", kRealm));
    EXPECT_EQ(attempt(withPair, true), 0);
    auto saved = HTTPRequest::savedCredentialsForHost("127.0.0.1", server.port(), "https", kRealm);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->password, "right");
    // With no URL pair and an empty session, only the store can have supplied the pair. The next
    // line shows the store is read only when persistence is asked for.
    EXPECT_EQ(attempt(server.url("/private"), true), 0);
    EXPECT_EQ(attempt(server.url("/private"), false), 3);
    HTTPRequest::removeCredentialsForHost("127.0.0.1", server.port(), "https", kRealm);
    EXPECT_EQ(attempt(server.url("/private"), true), 3);
    // The store is a process-wide setting, so it is removed here to keep it from reaching later
    // tests.
    HTTPRequest::setCredentialStore(nullptr);
}

TEST(HTTPRequestAuthentication, AccountDomainsForSchemesThatWantThem) {
    struct Case {
        const char* user;
        std::optional<std::string> domain, proxyDomain;
        const char* wantUser;
        const char* wantDomain;
        const char* wantProxyDomain;
    };
    // A single backslash splits the user into a domain and a name. A name with two backslashes
    // stays whole, with an empty domain. An explicit domain is used as given. A proxy domain falls
    // back to the server's domain unless it is set itself.
    const Case cases[] = {
        {"CORP\\bob", {}, {}, "bob", "CORP", "CORP"},
        {"bob", {}, {}, "bob", "", ""},
        {"bob", "SRV", {}, "bob", "SRV", "SRV"},   // the proxy falls back to the server's domain
        {"bob", "SRV", "PRX", "bob", "SRV", "PRX"},
        {"a\\b\\c", {}, {}, "a\\b\\c", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        auto r = HTTPRequest::requestWithURL(foundation::Url::parse("https://h.test/"));
        r->setAuthenticationScheme(kAuthenticationSchemeNTLM);
        r->setProxyAuthenticationScheme(kAuthenticationSchemeNTLM);
        r->setUsername(c.user);
        r->setPassword("pw");
        r->setDomain(c.domain);
        r->setProxyDomain(c.proxyDomain);
        auto server = r->findCredentials();
        ASSERT_TRUE(server);
        EXPECT_EQ(server->username, c.wantUser);
        EXPECT_EQ(server->domain, c.wantDomain);
        auto proxy = r->findProxyCredentials();   // NTLM takes the server pair when there is no proxy pair
        ASSERT_TRUE(proxy);
        EXPECT_EQ(proxy->domain, c.wantProxyDomain);
    }
    // Without NTLM set as the scheme, the backslash is not split and no domain is set. No proxy
    // pair is found either, because the server pair is not borrowed.
    auto basic = HTTPRequest::requestWithURL(foundation::Url::parse("https://h.test/"));
    basic->setUsername("CORP\\bob");
    basic->setPassword("pw");
    EXPECT_EQ(basic->findCredentials()->domain, std::nullopt);
    EXPECT_FALSE(basic->findProxyCredentials());
}
