// What the session credential stores hold: credentials that worked, with the
// challenge they answered and where they were used. The stores themselves are
// class operations of HTTPRequest.
#pragma once

#include <foundation/Url.h>

#include <memory>
#include <optional>
#include <string>

#include "net/request/HTTPAuthentication.h"

namespace net {

struct SessionCredentialEntry {
    // Null for credentials sent as a Basic header before any challenge.
    std::shared_ptr<const HTTPAuthentication> authentication;
    CredentialsRef credentials;
    foundation::Url url;
    std::string scheme;
    std::optional<std::string> realm;   // only when the request had one
};

struct SessionProxyCredentialEntry {
    std::shared_ptr<const HTTPAuthentication> authentication;
    CredentialsRef credentials;
    std::string host;
    int port = 0;
    std::string scheme;
};

}  // namespace net
