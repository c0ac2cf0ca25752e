// Loopback servers that ask for credentials, for the authentication tests of
// the request library and of its login dialog: a server that wants Basic
// credentials for a realm (plain or over TLS with a certificate made for the
// test), and a proxy that wants them too.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "ScriptedServer.h"
#include "TestCertificates.h"

namespace testsupport {

// A certificate authority made for the test and trusted by every stream of
// the process while this lives.
class TrustedTestCertificates {
public:
    TrustedTestCertificates();
    ~TrustedTestCertificates();
    const TestCertificates& files() const { return certificates_; }
    bool ok() const { return !certificates_.serverCertFile.empty(); }

private:
    TestCertificates certificates_;
};

// Answers every GET with 200 "hello <user>" once the Authorization header
// carries Basic credentials for `user` and `password`; otherwise 401 with
// WWW-Authenticate: Basic realm="<realm>" (or the challenge set with
// setChallenge, empty for none).
class BasicAuthServer {
public:
    BasicAuthServer(std::string realm, std::string user, std::string password);
    // Over TLS with the test certificate.
    BasicAuthServer(std::string realm, std::string user, std::string password, const TrustedTestCertificates& tls);

    void setChallenge(std::string challenge);
    void setPassword(std::string password);
    std::string url(const std::string& path = "/") const { return server_.url(path); }
    // "user:password@" put into the URL after the scheme.
    std::string urlWithCredentials(const std::string& user, const std::string& password, const std::string& path) const;
    uint16_t port() const { return server_.port(); }
    // The Authorization header of every request, in order ("" when absent).
    std::vector<std::string> authorizations() const;
    int challenges() const { return challenges_.load(); }

private:
    void start();

    LoopbackServer server_;
    std::string realm_;
    std::string user_;
    mutable std::mutex mutex_;
    std::string password_;
    std::string challenge_;
    std::vector<std::string> authorizations_;
    std::atomic<int> challenges_{0};
};

// A plain HTTP proxy that answers requests itself ("proxied <target>") once
// Proxy-Authorization carries Basic credentials for `user` and `password`;
// otherwise 407 with Proxy-Authenticate: Basic realm="<realm>".
class BasicAuthProxy {
public:
    BasicAuthProxy(std::string realm, std::string user, std::string password);
    uint16_t port() const { return server_->port(); }
    // Every request the proxy read, in order.
    std::vector<ReceivedRequest> requests() const;
    int challenges() const { return challenges_.load(); }

private:
    std::string realm_;
    std::string expected_;
    std::atomic<int> challenges_{0};
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::unique_ptr<ScriptedServer> server_;   // last: its threads stop before the rest goes
};

// "Basic " and the Base64 of "user:password", as a client sends it.
std::string basicAuthorization(const std::string& user, const std::string& password);

}  // namespace testsupport
