/*
 * Provides HTTP servers for tests that demand Basic credentials, plus the helper that builds a
 * Basic header value. TrustedTestCertificates creates test certificates and registers their CA
 * with the http layer for as long as it lives, so a BasicAuthServer built with it can serve TLS.
 * BasicAuthServer answers every GET with a greeting when the Authorization header matches exactly,
 * and otherwise with 401 and an optional challenge. It records each header it receives, and its
 * setters share one mutex with the handler. BasicAuthProxy does the same over a scripted
 * connection, using Proxy-Authorization, 407 and Proxy-Authenticate.
 */
#include "AuthTestServers.h"

#include <http/TlsSettings.h>

namespace testsupport {

namespace {

// Each 3 input bytes become 4 characters, with '=' for missing bytes. A 4-byte input becomes 8
// characters ending in "==".
std::string base64(const std::string& in) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        // Casting to uint8_t first stops bytes above 127 from sign-extending into the high bits.
        const uint32_t n = uint32_t(uint8_t(in[i])) << 16 | (i + 1 < in.size() ? uint32_t(uint8_t(in[i + 1])) << 8 : 0) |
                           (i + 2 < in.size() ? uint32_t(uint8_t(in[i + 2])) : 0);
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += i + 1 < in.size() ? alphabet[n >> 6 & 63] : '=';
        out += i + 2 < in.size() ? alphabet[n & 63] : '=';
    }
    return out;
}

}  // namespace

std::string basicAuthorization(const std::string& user, const std::string& password) {
    return "Basic " + base64(user + ":" + password);
}

TrustedTestCertificates::TrustedTestCertificates() : certificates_(TestCertificates::create()) {
    // The CA is registered only when the certificates were created.
    if (ok()) http::setAdditionalTrustedCaFile(certificates_.caCertFile);
}

TrustedTestCertificates::~TrustedTestCertificates() {
    // The trust setting is replaced before the certificate files are removed.
    http::setAdditionalTrustedCaFile("");
    certificates_.remove();
}

BasicAuthServer::BasicAuthServer(std::string realm, std::string user, std::string password)
    : realm_(std::move(realm)), user_(std::move(user)), password_(std::move(password)) {
    start();
}

BasicAuthServer::BasicAuthServer(std::string realm, std::string user, std::string password,
                                 const TrustedTestCertificates& tls)
    : server_(tls.files().serverCertFile, tls.files().serverKeyFile),
      realm_(std::move(realm)),
      user_(std::move(user)),
      password_(std::move(password)) {
    start();
}

void BasicAuthServer::start() {
    // A connection the client keeps would hold the server's stop for the whole keep-alive time.
    server_.server().set_keep_alive_timeout(1);
    challenge_ = "Basic realm=\"" + realm_ + "\"";
    // The ".*" pattern sends every GET path to this one handler.
    server_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string given = req.get_header_value("Authorization");
        // The lock covers the recorded headers, the challenge count, and password_ and challenge_,
        // which the setters change from the test thread.
        std::lock_guard lock(mutex_);
        authorizations_.push_back(given);
        // The header must match exactly, so any other user, password or scheme gets 401.
        if (given == basicAuthorization(user_, password_)) {
            res.set_content("hello " + user_, "text/plain");
            return;
        }
        ++challenges_;
        res.status = 401;
        // After setChallenge with an empty string, the 401 goes out with no WWW-Authenticate
        // header.
        if (!challenge_.empty()) res.set_header("WWW-Authenticate", challenge_);
        res.set_content("who are you?", "text/plain");
    });
    server_.start();
}

void BasicAuthServer::setChallenge(std::string challenge) {
    std::lock_guard lock(mutex_);
    challenge_ = std::move(challenge);
}

void BasicAuthServer::setPassword(std::string password) {
    std::lock_guard lock(mutex_);
    password_ = std::move(password);
}

std::string BasicAuthServer::urlWithCredentials(const std::string& user, const std::string& password,
                                                const std::string& path) const {
    std::string plain = url(path);
    return plain.insert(plain.find("://") + 3, user + ":" + password + "@");
}

std::vector<ReceivedRequest> BasicAuthProxy::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> BasicAuthServer::authorizations() const {
    std::lock_guard lock(mutex_);
    return authorizations_;
}

BasicAuthProxy::BasicAuthProxy(std::string realm, std::string user, std::string password)
    : realm_(std::move(realm)), expected_(basicAuthorization(user, password)) {
    server_ = std::make_unique<ScriptedServer>([this](Peer& peer) {
        // Keeps serving requests on the same connection until readRequest returns nothing.
        while (auto request = peer.readRequest()) {
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(*request);
            }
            if (request->header("proxy-authorization") == expected_) {
                peer.send(response(200, "proxied " + request->target));
                continue;
            }
            ++challenges_;
            // A wrong or missing header gets 407 with a Proxy-Authenticate challenge, and the
            // connection stays open for a retry.
            peer.send(response(407, "credentials, please", {"Proxy-Authenticate: Basic realm=\"" + realm_ + "\""}));
        }
    });
}

}  // namespace testsupport
