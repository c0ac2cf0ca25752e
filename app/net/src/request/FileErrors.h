// The request library's errors for a file it could not read or write (code 8), the file
// system's error underneath.
#pragma once

#include <string>
#include <system_error>

#include "net/request/HTTPRequestErrors.h"

namespace net {

inline Error fileWriteError(const std::string& path, const std::error_code& ec) {
    return requestError(HTTPRequestErrorKind::FileManagement, "Failed to write to file at path '" + path + "'",
                        errorFromFileSystem(ec, path));
}

inline Error fileReadError(const std::string& path, const std::error_code& ec) {
    return requestError(HTTPRequestErrorKind::FileManagement, "Failed to read file at path '" + path + "'",
                        errorFromFileSystem(ec, path));
}

}  // namespace net
