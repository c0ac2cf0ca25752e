/*
 * Maps error domains to their names and Linux errno values to the codes reported in the Posix
 * domain, and builds a Posix StreamError whose message is the given context plus the system's text
 * for the error.
 */
#include "http/StreamError.h"

#include <cerrno>
#include <cstring>

namespace http {

const char* domainName(ErrorDomain domain) {
    switch (domain) {
    case ErrorDomain::None: return "";
    case ErrorDomain::Posix: return "NSPOSIXErrorDomain";
    case ErrorDomain::Network: return "kCFErrorDomainCFNetwork";
    case ErrorDomain::OSStatus: return "NSOSStatusErrorDomain";
    }
    return "";
}

// Values not listed are passed through unchanged.
int posix::fromErrno(int e) {
    switch (e) {
    case ENOTCONN: return kNotConnected;
    case ECONNRESET: return kConnectionReset;
    case ECONNREFUSED: return kConnectionRefused;
    case ETIMEDOUT: return kTimedOut;
    case EHOSTUNREACH: return 65;
    case ENETUNREACH: return 51;
    case ENETDOWN: return 50;
    case ECONNABORTED: return 53;
    default: return e;   // EPIPE and the low numbers agree
    }
}

// The message uses the Linux errno, so strerror describes the original error while the code is the
// mapped one.
StreamError posixError(int linuxErrno, const std::string& what) {
    return {ErrorDomain::Posix, posix::fromErrno(linuxErrno), what + ": " + std::strerror(linuxErrno)};
}

}  // namespace http
