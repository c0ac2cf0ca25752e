/*
 * Reads the program's settings from its command-line arguments and from an optional "name = value"
 * file in the home folder, checks each value, and fills an AppSettings that one process-wide
 * instance holds. readSettings first scans the arguments: --home and --tour take effect at once,
 * and the other options are collected. It then reads the file in the chosen home, lets
 * command-line values override file values, and parses each merged value into its field, stopping
 * at the first error. AppSettings::setCurrent stores the result where AppSettings::current returns
 * it.
 */
#include "shell/AppSettings.h"

#include <foundation/Url.h>

#include <charconv>
#include <fstream>
#include <map>

namespace shell {
namespace {

// Looked up in the home folder, which --home may change before the file is read.
const char* const kSettingsFileName = "miravel.conf";

// Names a settings file and the command line share (the command line spells them --name).
const char* const kSettingNames[] = {"content-server",         "resource-server",        "map-server",
                                     "default-token",
                                     "screen",                 "scale",
                                     "cipher-value-key-format", "cipher-value-key-piece",
                                     "cipher-line-key-format", "cipher-line-key-piece"};

// The setting that holds each text of the cipher keys.
std::string* cipherKeyText(AppSettings& settings, const std::string& name) {
    // Returns a pointer to the matching field so the caller can assign through it; any other name
    // gives nullptr, which lets readSettings fall through to its remaining branches.
    PropertiesFileKeys& keys = settings.cipherKeys;
    if (name == "cipher-value-key-format") return &keys.valueKeyFormat;
    if (name == "cipher-value-key-piece") return &keys.valueKeyPiece;
    if (name == "cipher-line-key-format") return &keys.lineKeyFormat;
    if (name == "cipher-line-key-piece") return &keys.lineKeyPiece;
    return nullptr;
}

// A linear search; the empty name that readSettings makes for an argument without a leading "--"
// never matches.
bool isSettingName(const std::string& name) {
    for (const char* known : kSettingNames)
        if (name == known) return true;
    return false;
}

// Strips spaces, tabs and carriage returns at both ends, so " a b\r" gives "a b" and an all-blank
// line gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// "name = value" lines; blank lines and lines starting with "#" are skipped.
bool readSettingsFile(const std::filesystem::path& file, std::map<std::string, std::string>& values,
                      std::string& error) {
    std::ifstream in(file);
    // Only a file that cannot be opened is taken as absent; a file that exists but is malformed
    // fails below.
    if (!in) return true;  // no file: the defaults hold
    std::string line;
    // The count includes skipped lines, so an error names the line as an editor numbers it.
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#') continue;
        const auto equals = text.find('=');
        // Without "=", the whole text stands as the name only so that the check below rejects the
        // line.
        const std::string name = equals == std::string::npos ? text : trimmed(text.substr(0, equals));
        if (equals == std::string::npos || !isSettingName(name)) {
            error = file.string() + ":" + std::to_string(number) + ": expected \"name = value\" with a name that "
                    "miravel --help lists";
            return false;
        }
        // A later line for the same name overwrites an earlier one, and the value may be empty.
        values[name] = trimmed(text.substr(equals + 1));
    }
    return true;
}

// For "1024x768" the text before the first 'x' gives 1024 and the rest gives 768; each part must
// be read whole, so "1024x768px" fails, and each side must lie between 100 and 2048.
std::optional<ui::Size> parseScreenSize(const std::string& text) {
    const auto x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    int width = 0, height = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto w = std::from_chars(begin, begin + x, width);
    auto h = std::from_chars(begin + x + 1, end, height);
    if (w.ec != std::errc() || w.ptr != begin + x || h.ec != std::errc() || h.ptr != end) return std::nullopt;
    if (width < 100 || width > 2048 || height < 100 || height > 2048) return std::nullopt;
    return ui::Size{double(width), double(height)};
}

// Window pixels per point: whole, as 1 and 2, or between, as desktops scale (1.25, 1.5).
std::optional<double> parseWindowScale(const std::string& text) {
    double scale = 0;
    const char* end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, scale);
    // The negated range test also rejects NaN, and read.ptr must reach the end, so "1.5x" fails.
    if (read.ec != std::errc() || read.ptr != end || !(scale >= 0.5 && scale <= 4)) return std::nullopt;
    return scale;
}

// An absolute http(s) URL; the content server's root gains its closing "/".
std::optional<std::string> parseServerUrl(std::string text, bool asRoot) {
    auto url = foundation::Url::parse(text);
    if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->host().empty()) return std::nullopt;
    if (asRoot && text.back() != '/') text += '/';
    if (!asRoot)
        while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// scheme://authority of the content server, where its resource files live too.
std::string originOf(const std::string& url) {
    auto parsed = foundation::Url::parse(url);
    // Text that does not parse as a URL comes back unchanged.
    if (!parsed) return url;
    return parsed->scheme() + "://" + parsed->authority();
}

// A function-local static, made on first use and shared by current and setCurrent.
AppSettings& currentSettings() {
    static AppSettings settings;
    return settings;
}

}  // namespace

const AppSettings& AppSettings::current() { return currentSettings(); }
void AppSettings::setCurrent(AppSettings settings) { currentSettings() = std::move(settings); }

const char* settingsUsage() {
    return "usage: miravel [--home DIR] [--content-server URL] [--resource-server URL] [--map-server URL]\n"
           "               [--screen WxH] [--scale 1|1.5|2] [--default-token TOKEN] [--cipher-value-key-format TEXT] [--cipher-value-key-piece TEXT]\n"
           "               [--cipher-line-key-format TEXT] [--cipher-line-key-piece TEXT] [--headless --tour DIR]\n"
           "  Settings may also stand in DIR/miravel.conf as \"name = value\" lines (the command line wins).\n"
           "  It opens a window, and without a display it stops with an error; with --headless --tour DIR the\n"
           "  tour walks every screen instead and writes PNGs into DIR.\n";
}

SettingsResult readSettings(const std::vector<std::string>& arguments, const std::filesystem::path& defaultHome) {
    SettingsResult result;
    AppSettings settings;
    settings.home = defaultHome;
    std::map<std::string, std::string> fromCommandLine;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Returns at once, ignoring later arguments; a bad option before it has already returned
        // with an error.
        if (option == "--help" || option == "-h") {
            result.helpAsked = true;
            return result;
        }
        if (option == "--headless") {
            settings.headless = true;
            continue;
        }
        // rfind at position 0 tests for a "--" prefix.
        const std::string name = option.rfind("--", 0) == 0 ? option.substr(2) : std::string();
        if (name != "home" && name != "tour" && !isSettingName(name)) {
            result.error = "unknown option " + option;
            return result;
        }
        // Every other accepted option takes the next argument as its value, even one starting with
        // "--".
        if (i + 1 >= arguments.size()) {
            result.error = option + " needs a value";
            return result;
        }
        const std::string& value = arguments[++i];
        if (name == "home") settings.home = value;
        else if (name == "tour") settings.tourFolder = std::filesystem::path(value);
        else fromCommandLine[name] = value;
    }

    std::map<std::string, std::string> values;
    // The file is read only after all arguments, so --home anywhere on the line decides which file
    // is read.
    if (!readSettingsFile(settings.home / kSettingsFileName, values, result.error)) return result;
    // Command-line values override file values of the same name.
    for (auto& [name, value] : fromCommandLine) values[name] = value;

    // The std::map applies names in sorted order, so when several values are bad, the first in
    // that order is reported.
    for (const auto& [name, value] : values) {
        if (name == "screen") {
            auto size = parseScreenSize(value);
            if (!size) {
                result.error = "screen size \"" + value + "\" is not WIDTHxHEIGHT (100 to 2048 points each)";
                return result;
            }
            settings.screenSize = *size;
        } else if (name == "scale") {
            auto scale = parseWindowScale(value);
            if (!scale) {
                result.error = "scale \"" + value + "\" is not a number from 0.5 to 4 (window pixels per point)";
                return result;
            }
            settings.windowScale = *scale;
        } else if (name == "default-token") {
            settings.defaultToken = value;
        } else if (std::string* key = cipherKeyText(settings, name)) {
            *key = value;
        } else if (name == "map-server") {
            auto url = parseServerUrl(value, false);
            // Although parseServerUrl allows https, the map server must use plain http.
            if (!url || url->rfind("http://", 0) != 0) {
                result.error = "map-server \"" + value + "\" is not an absolute http address";
                return result;
            }
            settings.mapServerUrl = *url;
        } else {
            // Only content-server and resource-server reach here; only the content server is kept
            // as a root with a closing "/".
            const bool isContentServer = name == "content-server";
            auto url = parseServerUrl(value, isContentServer);
            if (!url) {
                result.error = name + " \"" + value + "\" is not an absolute http or https address";
                return result;
            }
            (isContentServer ? settings.contentServerUrl : settings.resourceServerUrl) = *url;
        }
    }
    if (settings.resourceServerUrl.empty()) settings.resourceServerUrl = originOf(settings.contentServerUrl);
    // --tour implies headless mode, while --headless without --tour is an error.
    if (settings.tourFolder) settings.headless = true;
    if (settings.headless && !settings.tourFolder) {
        result.error = "--headless needs --tour DIR";
        return result;
    }
    // Set only on success; every error path leaves settings empty, which applicationMain checks.
    result.settings = std::move(settings);
    return result;
}

}  // namespace shell
