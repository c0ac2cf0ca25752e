// The content-server settings, with their built-in defaults.
#include "net/service/ContentServerSettings.h"

#include <mutex>

namespace net {
namespace {

struct Settings {
    std::mutex mutex;
    std::string baseUrl = "http://127.0.0.1:8080/";
    // The anonymous client's token as the server knows it; a settings file may replace it.
    std::string defaultToken = "7k3p9q2w8m1x6v4b0n5c7z2r9t3y6u1h";
    std::string shortVersionString = "1.0.0";
};

Settings& settings() {
    static Settings* const shared = new Settings;   // read by request code until the process ends
    return *shared;
}

}  // namespace

std::string ContentServerSettings::baseUrl() {
    std::lock_guard lock(settings().mutex);
    return settings().baseUrl;
}

void ContentServerSettings::setBaseUrl(std::string url) {
    std::lock_guard lock(settings().mutex);
    settings().baseUrl = std::move(url);
}

std::string ContentServerSettings::defaultToken() {
    std::lock_guard lock(settings().mutex);
    return settings().defaultToken;
}

void ContentServerSettings::setDefaultToken(std::string token) {
    std::lock_guard lock(settings().mutex);
    settings().defaultToken = std::move(token);
}

std::string ContentServerSettings::shortVersionString() {
    std::lock_guard lock(settings().mutex);
    return settings().shortVersionString;
}

void ContentServerSettings::setShortVersionString(std::string version) {
    std::lock_guard lock(settings().mutex);
    settings().shortVersionString = std::move(version);
}

}  // namespace net
