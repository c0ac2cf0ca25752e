// The program's settings: the home folder, the server addresses (content, resources, map), the anonymous token, the cipher
// keys of the properties file, the screen size and how to run (window, or headless with a tour). They come from the settings file
// "miravel.conf" in the home folder, then the command line, which wins.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/util/PropertiesFileReading.h"
#include "ui/Geometry.h"

namespace shell {

struct AppSettings {
    // Documents/, Library/ and tmp/ live here.
    std::filesystem::path home;
    // The content server's API root, ending in "/".
    std::string contentServerUrl = "http://127.0.0.1:8080/";
    // The resource server's base: scheme, host and port, no trailing "/" (page paths begin with
    // "/"). Unset, it is the content server's.
    std::string resourceServerUrl;
    // The stand-in map server every map request goes to: scheme, host and port, no trailing "/"
    // (the engine speaks plain http only).
    std::string mapServerUrl = "http://127.0.0.1:8003";
    // The token sent while no fresh login token is stored; empty keeps the built-in one.
    std::string defaultToken;
    ui::Size screenSize{320, 568};
    // Window pixels per point (--scale, 0.5 to 4: 1, 1.5, 2 ...), also of the tour's snapshots; 0
    // lets the window show the phone's 2x where the display has room for it, and the tour the
    // screen's scale.
    double windowScale = 0;
    // The texts the properties file's cipher keys are made from (built-in defaults unless set).
    PropertiesFileKeys cipherKeys;
    bool headless = false;
    // Where the headless tour writes its snapshots.
    std::optional<std::filesystem::path> tourFolder;

    // The settings of this run, for code that needs an address (the reader's resource base).
    static const AppSettings& current();
    static void setCurrent(AppSettings settings);
};

struct SettingsResult {
    std::optional<AppSettings> settings;
    // Why the settings could not be read (a usage line for the user); empty on success.
    std::string error;
    // --help was asked for.
    bool helpAsked = false;
};

// Reads the command line (without the program name) and the settings file of the chosen home
// (`defaultHome` unless --home is given; a missing file is fine). Unknown names, malformed values
// and a headless run without a tour folder are errors.
SettingsResult readSettings(const std::vector<std::string>& arguments, const std::filesystem::path& defaultHome);

// The usage text for --help.
const char* settingsUsage();

}  // namespace shell
