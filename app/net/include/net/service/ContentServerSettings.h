// Where the content-server calls go, which token an anonymous client sends and which version
// the application reports. All are settings: the application sets them at start from its settings file and command line.
#pragma once

#include <string>

namespace net {

// Process-wide; safe to read and change from any thread.
class ContentServerSettings {
public:
    // The API root: an absolute URL ending in "/", to which the call paths are appended.
    static std::string baseUrl();
    static void setBaseUrl(std::string url);

    // The token sent whenever no fresh login token is stored. Never logged.
    static std::string defaultToken();
    static void setDefaultToken(std::string token);

    // The application's short version text, sent by the version check.
    static std::string shortVersionString();
    static void setShortVersionString(std::string version);
};

}  // namespace net
