// Paths into the SDK's resource bundle "vozori.bundle" inside the application's resource
// folder (QXSDKHost::mainBundlePath).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace sdk {

// The bundle's folder followed by the relative name; nothing when the bundle is missing or
// no name is given.
std::optional<std::filesystem::path> QXSDKResourcePath(std::string_view relativeName);
// "images/NAME@2x.png" in the bundle on a screen of scale above 1, else "images/NAME.png";
// nothing when the bundle is missing or no name is given.
std::optional<std::filesystem::path> QXSDKImagePath(std::string_view imageName);

}  // namespace sdk
