// The request library's error codes and its fixed errors, all in the domain
// "HTTPRequestErrorDomain".
#pragma once

#include <string>

#include "net/Error.h"

namespace http {
struct StreamError;
}

namespace net {

enum class HTTPRequestErrorKind : int {
    ConnectionFailure = 1,
    RequestTimedOut = 2,
    Authentication = 3,
    RequestCancelled = 4,
    UnableToCreateRequest = 5,
    InternalErrorWhileBuildingRequest = 6,
    InternalErrorWhileApplyingCredentials = 7,
    FileManagement = 8,
    TooMuchRedirection = 9,
    Unhandled = 10,
    Compression = 11,
};

// The five shared errors (codes 2, 3, 4, 5, 9).
const Error& requestTimedOutError();        // "The request timed out"
const Error& authenticationError();         // "Authentication needed"
const Error& requestCancelledError();       // "The request was cancelled"
const Error& unableToCreateRequestError();  // "Unable to create request (bad url?)"
const Error& tooMuchRedirectionError();     // "The request failed because it redirected too many times"

Error requestError(HTTPRequestErrorKind kind, std::string description, std::shared_ptr<const Error> underlying = nullptr);
// The stream's error as an underlying error.
std::shared_ptr<const Error> errorFromStream(const http::StreamError& error);
// A file-system failure as an underlying error.
std::shared_ptr<const Error> errorFromFileSystem(const std::error_code& code, const std::string& path);

}  // namespace net
