// The platform type of the device, from which the view manager picks its frame rate.
// Stateless; main thread (the simulator types read the main screen's width).
#pragma once

#include <string>
#include <string_view>

namespace sdk {

enum QXPlatformType {
    QXPlatformUnknown = 0,
    QXPlatformIPhoneSimulator = 1,
    QXPlatformIPhoneSimulatorIPhone = 2,
    QXPlatformIPhoneSimulatorIPad = 3,
    QXPlatformAppleTVSimulator = 4,
    QXPlatformIPhone1G = 5,
    QXPlatformIPhone3G = 6,
    QXPlatformIPhone3GS = 7,
    QXPlatformIPhone4 = 8,
    QXPlatformIPhone4S = 9,
    QXPlatformIPhone5 = 10,
    QXPlatformIPod1G = 11,
    QXPlatformIPod2G = 12,
    QXPlatformIPod3G = 13,
    QXPlatformIPod4G = 14,
    QXPlatformIPad1G = 15,
    QXPlatformIPad2G = 16,
    QXPlatformIPad3G = 17,
    QXPlatformIPad4G = 18,
    QXPlatformAppleTV2G = 19,
    QXPlatformAppleTV3G = 20,
    QXPlatformAppleTV4G = 21,
    QXPlatformUnknownIPhone = 22,
    QXPlatformUnknownIPod = 23,
    QXPlatformUnknownIPad = 24,
    QXPlatformUnknownAppleTV = 25,
    QXPlatformIFPGA = 26,
};

class HardwareInfo {
public:
    // The type of a platform text, the rules tried in order; a simulator is the phone one
    // on a screen less than 768 points wide, else the pad one.
    static int platformType(std::string_view platform, double screenWidthPoints);
    // Of QXSDKDeviceInfo::platform() and the main screen.
    static int platformType();
    // The name of a type; "Unknown iOS device" for any other value.
    static std::string platformString(int type);
    static std::string platformString() { return platformString(platformType()); }
    // 0 for a platform beginning "iPhone", 1 "iPod", 2 "iPad", 3 "AppleTV", else 4.
    static int deviceFamily(std::string_view platform);
    // The main screen's scale is exactly 2.
    static bool hasRetinaDisplay();
};

}  // namespace sdk
