// A throw-away certificate authority and a server certificate for 127.0.0.1
// and localhost, written as PEM files into a fresh temporary folder.
#pragma once

#include <string>

namespace testsupport {

struct TestCertificates {
    std::string folder;
    std::string caCertFile;       // trust this to accept the server
    std::string serverCertFile;
    std::string serverKeyFile;

    // Makes new keys and certificates; empty paths when OpenSSL refuses.
    static TestCertificates create();
    void remove() const;
};

}  // namespace testsupport
