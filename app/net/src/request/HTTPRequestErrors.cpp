/*
 * Builds the library's Error values. requestError fills in the domain, the code (the kind's
 * integer value), the description and an optional underlying cause. Each of the five accessors
 * below returns one shared static made from requestError. errorFromStream and errorFromFileSystem
 * wrap a failure from the HTTP stream layer or from the file system in a new shared Error, keeping
 * its code and message, and the path for files.
 */
#include "net/request/HTTPRequestErrors.h"

#include <http/StreamError.h>

#include <system_error>

namespace net {

// The code is the enum's integer value, so it stays fixed only as long as the numbering of
// HTTPRequestErrorKind does.
Error requestError(HTTPRequestErrorKind kind, std::string description, std::shared_ptr<const Error> underlying) {
    Error e;
    e.domain = kHTTPRequestErrorDomain;
    e.code = static_cast<int>(kind);
    e.description = std::move(description);
    e.underlying = std::move(underlying);
    return e;
}

// Built on the first call (function-local statics are initialised thread-safely) and returned by
// reference for the rest of the program.
const Error& requestTimedOutError() {
    static const Error e = requestError(HTTPRequestErrorKind::RequestTimedOut, "The request timed out");
    return e;
}
const Error& authenticationError() {
    static const Error e = requestError(HTTPRequestErrorKind::Authentication, "Authentication needed");
    return e;
}
const Error& requestCancelledError() {
    static const Error e = requestError(HTTPRequestErrorKind::RequestCancelled, "The request was cancelled");
    return e;
}
const Error& unableToCreateRequestError() {
    static const Error e = requestError(HTTPRequestErrorKind::UnableToCreateRequest, "Unable to create request (bad url?)");
    return e;
}
const Error& tooMuchRedirectionError() {
    static const Error e =
        requestError(HTTPRequestErrorKind::TooMuchRedirection, "The request failed because it redirected too many times");
    return e;
}

std::shared_ptr<const Error> errorFromStream(const http::StreamError& error) {
    Error e;
    e.domain = http::domainName(error.domain);
    e.code = error.code;
    e.description = error.message;
    return std::make_shared<const Error>(std::move(e));
}

std::shared_ptr<const Error> errorFromFileSystem(const std::error_code& code, const std::string& path) {
    Error e;
    // Every file-system error carries this one fixed domain, whatever category the std::error_code
    // came from.
    e.domain = "NSCocoaErrorDomain";
    e.code = code.value();
    e.description = code.message();
    e.filePath = path;
    return std::make_shared<const Error>(std::move(e));
}

}  // namespace net
