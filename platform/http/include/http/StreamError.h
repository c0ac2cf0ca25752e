// Errors of the HTTP streams, in the domains the request library tells apart.
#pragma once

#include <string>

namespace http {

enum class ErrorDomain {
    None,
    Posix,      // socket errors, with BSD numbering (57 not connected, 32 broken pipe, 54 reset)
    Network,    // HTTP-level transport errors (-1005 connection lost, -1003 no such host, ...)
    OSStatus,   // TLS failures, -9818 ... -9800
};

// Names the request library shows as the underlying error's domain.
const char* domainName(ErrorDomain domain);

struct StreamError {
    ErrorDomain domain = ErrorDomain::None;
    int code = 0;
    std::string message;

    explicit operator bool() const { return domain != ErrorDomain::None; }
};

namespace posix {
inline constexpr int kBrokenPipe = 32;
inline constexpr int kConnectionReset = 54;
inline constexpr int kNotConnected = 57;
inline constexpr int kTimedOut = 60;
inline constexpr int kConnectionRefused = 61;
// BSD number of a Linux errno (the platform the library was written for).
int fromErrno(int linuxErrno);
}  // namespace posix

namespace network {
inline constexpr int kCannotFindHost = -1003;
inline constexpr int kCannotConnectToHost = -1004;
inline constexpr int kConnectionLost = -1005;
inline constexpr int kBadServerResponse = -1011;
inline constexpr int kResponseTooLarge = -1103;
}  // namespace network

namespace tls {
inline constexpr int kProtocolError = -9800;
inline constexpr int kClosedAbort = -9806;
inline constexpr int kCertificateChainInvalid = -9807;
}  // namespace tls

StreamError posixError(int linuxErrno, const std::string& what);

}  // namespace http
