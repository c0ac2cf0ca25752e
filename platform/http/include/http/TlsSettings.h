// TLS choices of one stream.
#pragma once

#include <string>

namespace http {

struct TlsSettings {
    // Check the chain against the system store (plus extraCaFile) and the host
    // name. Off only when a caller turns it off explicitly.
    bool validatesCertificateChain = true;
    // PEM file of further trusted roots (tests add their own CA this way).
    std::string extraCaFile;

    friend bool operator==(const TlsSettings&, const TlsSettings&) = default;
};

// Process-wide extra roots added to every validating stream (tests use it to
// trust a CA they made). Empty clears it.
void setAdditionalTrustedCaFile(const std::string& pemPath);

}  // namespace http
