/*
 * Maps the machine name of a device to a platform type and a printable name. It tries exact names
 * first, then prefix rules, then a simulator test on the screen width.
 */
#include "DeviceSrc/HardwareInfo.h"

#include "DeviceSrc/QXSDKDeviceInfo.h"
#include "ui/Screen.h"

namespace sdk {
namespace {

bool beginsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

int HardwareInfo::platformType(std::string_view platform, double screenWidthPoints) {
    // Exact names go first: "iPhone1,1" would otherwise match the "iPhone" family prefix and read
    // as an unknown iPhone.
    if (platform == "iFPGA") return QXPlatformIFPGA;
    if (platform == "iPhone1,1") return QXPlatformIPhone1G;
    if (platform == "iPhone1,2") return QXPlatformIPhone3G;
    struct Prefix {
        const char* text;
        int type;
    };
    // Generations first, then the families they belong to.
    static const Prefix kPrefixes[] = {
        {"iPhone2", QXPlatformIPhone3GS},   {"iPhone3", QXPlatformIPhone4},      {"iPhone4", QXPlatformIPhone4S},
        {"iPhone5", QXPlatformIPhone5},     {"iPod1", QXPlatformIPod1G},         {"iPod2", QXPlatformIPod2G},
        {"iPod3", QXPlatformIPod3G},        {"iPod4", QXPlatformIPod4G},         {"iPad1", QXPlatformIPad1G},
        {"iPad2", QXPlatformIPad2G},        {"iPad3", QXPlatformIPad3G},         {"iPad4", QXPlatformIPad4G},
        {"AppleTV2", QXPlatformAppleTV2G},  {"AppleTV3", QXPlatformAppleTV3G},   {"iPhone", QXPlatformUnknownIPhone},
        {"iPod", QXPlatformUnknownIPod},    {"iPad", QXPlatformUnknownIPad},     {"AppleTV", QXPlatformUnknownAppleTV}};
    // The first match wins, so "iPhone5,2" hits "iPhone5" before the broader "iPhone"; a new entry
    // must go above the family it belongs to.
    for (const Prefix& prefix : kPrefixes)
        if (beginsWith(platform, prefix.text)) return prefix.type;
    // A name ending in "86", such as "i386", or exactly "x86_64" is taken as the simulator.
    const bool endsIn86 = platform.size() >= 2 && platform.substr(platform.size() - 2) == "86";
    // The split is at 768 points: a 320-point-wide screen gives the phone simulator, and a
    // 768-point one the pad simulator.
    if (endsIn86 || platform == "x86_64")
        return screenWidthPoints < 768 ? QXPlatformIPhoneSimulatorIPhone : QXPlatformIPhoneSimulatorIPad;
    return QXPlatformUnknown;
}

// The width is the main screen's bounds in points, the same unit the 768 split expects.
int HardwareInfo::platformType() { return platformType(QXSDKDeviceInfo::platform(), ui::Screen::main().bounds().width); }

std::string HardwareInfo::platformString(int type) {
    switch (type) {
        // Codes 1 and 2 both print as "iPhone Simulator"; platformType never returns code 1.
        case QXPlatformIPhoneSimulator: return "iPhone Simulator";
        case QXPlatformIPhoneSimulatorIPhone: return "iPhone Simulator";
        case QXPlatformIPhoneSimulatorIPad: return "iPad Simulator";
        case QXPlatformAppleTVSimulator: return "Apple TV Simulator";
        case QXPlatformIPhone1G: return "iPhone 1G";
        case QXPlatformIPhone3G: return "iPhone 3G";
        case QXPlatformIPhone3GS: return "iPhone 3GS";
        case QXPlatformIPhone4: return "iPhone 4";
        case QXPlatformIPhone4S: return "iPhone 4S";
        case QXPlatformIPhone5: return "iPhone 5";
        case QXPlatformIPod1G: return "iPod touch 1G";
        case QXPlatformIPod2G: return "iPod touch 2G";
        case QXPlatformIPod3G: return "iPod touch 3G";
        case QXPlatformIPod4G: return "iPod touch 4G";
        case QXPlatformIPad1G: return "iPad 1G";
        case QXPlatformIPad2G: return "iPad 2G";
        case QXPlatformIPad3G: return "iPad 3G";
        case QXPlatformIPad4G: return "iPad 4G";
        case QXPlatformAppleTV2G: return "Apple TV 2G";
        case QXPlatformAppleTV3G: return "Apple TV 3G";
        case QXPlatformAppleTV4G: return "Apple TV 4G";
        case QXPlatformUnknownIPhone: return "Unknown iPhone";
        case QXPlatformUnknownIPod: return "Unknown iPod";
        case QXPlatformUnknownIPad: return "Unknown iPad";
        case QXPlatformUnknownAppleTV: return "Unknown Apple TV";
        case QXPlatformIFPGA: return "iFPGA";
        default: return "Unknown iOS device";
    }
}

int HardwareInfo::deviceFamily(std::string_view platform) {
    // Each name's index in this list is the family number returned, so the order must match the
    // header's 0 to 3.
    const char* const kFamilies[] = {"iPhone", "iPod", "iPad", "AppleTV"};
    for (int family = 0; family < 4; ++family)
        if (beginsWith(platform, kFamilies[family])) return family;
    return 4;
}

// The comparison is exact, so a scale of 3 does not count as retina.
bool HardwareInfo::hasRetinaDisplay() { return ui::Screen::main().scale() == 2.0; }

}  // namespace sdk
