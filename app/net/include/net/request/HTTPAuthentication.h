// Credentials and the challenge of a 401 or 407 answer they are meant for: the
// request library's stand-in for the platform's HTTP authentication service.
// Basic is the one scheme spoken; any other scheme (NTLM, Digest, Negotiate)
// gives a challenge that credentials cannot be applied to.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace http {
class HeaderFields;
class RequestMessage;
}

namespace net {

inline constexpr char kAuthenticationSchemeBasic[] = "Basic";
inline constexpr char kAuthenticationSchemeNTLM[] = "NTLM";

// A user name and password, and the account domain for schemes that want one.
// Handed around as shared pointers: stores remove an entry by the identity of
// its credentials, not by their value.
struct Credentials {
    std::string username;
    std::string password;
    std::optional<std::string> domain;
};
using CredentialsRef = std::shared_ptr<const Credentials>;

// Whether credentials go to the server (401, "Authorization") or to the proxy
// (407, "Proxy-Authorization").
enum class AuthenticationTarget { Server, Proxy };

// Why credentials may not be applied, numbered as the platform numbers them.
enum class AuthenticationProblem { None = 0, SchemeUnsupported = -1000, BadUserName = -1001, BadPassword = -1002 };

// Immutable once made; shared by a request and the session store entries made
// from it, on any thread.
class HTTPAuthentication {
public:
    // From the challenges of an answer's WWW-Authenticate (server) or
    // Proxy-Authenticate (proxy) fields: Basic when it is offered, else the
    // first scheme named. Null when the answer names no scheme.
    static std::shared_ptr<HTTPAuthentication> fromResponse(const http::HeaderFields& headers, AuthenticationTarget target);

    // A Basic challenge whose credentials may not travel the way the request
    // goes (a server password over plain HTTP): unusable, with the reason.
    static std::shared_ptr<HTTPAuthentication> refused(const HTTPAuthentication& challenge, std::string reason);

    AuthenticationTarget target() const { return target_; }
    const std::string& scheme() const { return scheme_; }
    // The challenge's realm; none when it gave none.
    const std::optional<std::string>& realm() const { return realm_; }
    bool requiresAccountDomain() const { return schemeRequiresAccountDomain(scheme_); }
    // None, or SchemeUnsupported when credentials cannot be applied at all.
    AuthenticationProblem problem() const { return problem_; }
    const std::string& problemDescription() const { return problemDescription_; }

    // Puts the credentials on the message (the Basic header of the target);
    // false when this challenge cannot be answered.
    bool apply(const Credentials& credentials, http::RequestMessage& message) const;

    static bool schemeRequiresAccountDomain(const std::string& scheme) { return scheme == kAuthenticationSchemeNTLM; }
    // "Basic " and the Base64 of "user:password".
    static std::string basicHeaderValue(const std::string& username, const std::string& password);

private:
    HTTPAuthentication() = default;

    AuthenticationTarget target_ = AuthenticationTarget::Server;
    std::string scheme_;
    std::optional<std::string> realm_;
    AuthenticationProblem problem_ = AuthenticationProblem::None;
    std::string problemDescription_;
};

}  // namespace net
