// The SDK's persistent client identifier, sent to the map servers as "cuid".
#pragma once

#include <filesystem>
#include <string>

#include "ToolsSrc/QXSDKHost.h"

namespace sdk {

// Main thread. The identifier is 128 bits from the system's secure random source, written
// as 32 lower-case hexadecimal characters, made on the first call and kept in the SDK's
// private item file (mode 0600) under the item "tavinMapSDKUUID"; every later call, in this
// run or the next, returns the kept one. Nothing about the device goes into it, and it is
// never logged.
class QXSDKUDID {
public:
    static constexpr const char* kKeychainItem = "tavinMapSDKUUID";

    // Empty only when the random source fails. When the file cannot be written the new
    // identifier is still returned, and another is made on the next call.
    static std::string identifier(const std::filesystem::path& keychainFile = QXSDKHost::keychainFile());
};

}  // namespace sdk
