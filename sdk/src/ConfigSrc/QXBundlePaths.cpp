/*
 * Builds paths into the SDK's resource bundle, checking only that the bundle folder exists, not
 * the file.
 */
#include "ConfigSrc/QXBundlePaths.h"

#include <foundation/Files.h>

#include <string>

#include "DeviceSrc/QXSDKDeviceInfo.h"
#include "ToolsSrc/QXSDKHost.h"

namespace sdk {

std::optional<std::filesystem::path> QXSDKResourcePath(std::string_view relativeName) {
    const std::filesystem::path bundle = QXSDKHost::mainBundlePath() / "vozori.bundle";
    if (relativeName.empty() || !foundation::Files::isDirectory(bundle)) return std::nullopt;
    return bundle / relativeName;
}

std::optional<std::filesystem::path> QXSDKImagePath(std::string_view imageName) {
    if (imageName.empty()) return std::nullopt;
    const char* suffix = QXSDKDeviceInfo::retinaScreenScale() > 1.0 ? "@2x.png" : ".png";
    return QXSDKResourcePath("images/" + std::string(imageName) + suffix);
}

}  // namespace sdk
