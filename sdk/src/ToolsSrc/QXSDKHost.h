// What the application tells the SDK about itself and its servers: the folder its bundled
// resources live in, its identifier and the stand-in map server. Set once at start-up,
// before the map manager is made; read on the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace sdk {

struct QXSDKHostSettings {
    // The application's resource folder ("vozori.bundle" and the "channel" file are found
    // there); empty means the running program's folder.
    std::filesystem::path mainBundlePath;
    std::string bundleIdentifier = "org.miravel.Miravel";
    // "http://host[:port]" of every map data server and of the network probe; its host is
    // the one the reachability watches. No other host is ever asked.
    std::string mapServerUrl = "http://127.0.0.1:8003";
    // Reachability flags for tests; empty reads the host's interfaces.
    std::function<std::optional<uint32_t>()> reachabilityFlags;
};

class QXSDKHost {
public:
    static const QXSDKHostSettings& settings();
    static void setSettings(QXSDKHostSettings settings);

    // The resource folder, resolved.
    static std::filesystem::path mainBundlePath();
    // The file that stands in for the SDK's keychain items: private to the user (0600), in
    // the application's data folder, outside Documents.
    static std::filesystem::path keychainFile();
};

}  // namespace sdk
