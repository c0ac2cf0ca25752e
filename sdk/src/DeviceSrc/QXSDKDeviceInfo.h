// The device side of the engine's client parameters: model codes, screen scale, system
// version, channel and application identifier. Stateless; main thread (it reads the
// view layer's screen and device).
#pragma once

#include <algorithm>

#include <string>
#include <string_view>

#include "ui/Geometry.h"

namespace sdk {

// Device codes of detectModel and detectDevice.
enum QXDeviceCode {
    QXDeviceUnknown = 0,
    QXDeviceSimulator = 1,
    QXDeviceIPod1 = 2,
    QXDeviceIPod2 = 3,
    QXDeviceIPod3 = 4,
    QXDeviceIPod4 = 5,
    QXDeviceIPhone1 = 6,
    QXDeviceIPhone3G = 7,
    QXDeviceIPhone3GS = 8,
    QXDeviceIPhone4 = 9,
    QXDeviceIPad = 10,
};

class QXSDKDeviceInfo {
public:
    // The machine's hardware name (uname), "x86_64" on this platform.
    static std::string platform();
    // The code of a platform text: exact matches only, else QXDeviceUnknown.
    static int detectModel(std::string_view platform);
    static int detectModel() { return detectModel(platform()); }
    // The code of a device model name ("iPhone Simulator", "iPad", "iPod Touch", "iPod touch",
    // "iPod", in that order), else of the machine name ("iPhone1,1" .. "iPhone3,1").
    static int detectDevice(std::string_view model, std::string_view machine);
    static int detectDevice();
    // Device code 2 or 10 (an iPad counts, as it always has).
    static bool isIPodTouch();
    // The platform names a fourth-generation iPod or iPhone.
    static bool isOS4();
    static bool isEmulator() { return detectModel() == QXDeviceSimulator; }
    static std::string returnDeviceName(bool flag);

    // The main screen's scale (this platform's screens report no separate native scale).
    static double retinaScreenScale();
    // The whole pixels a point holds on the main screen, at least 1: what frames, snapshots
    // and touches are scaled by.
    static int integerRetinaScale() { return std::max(1, int(retinaScreenScale())); }
    static std::string getSystemVersion();
    // The main screen in pixels.
    static ui::Size getScreenSize();
    // The "channel" file of the application's bundle without its line ends; "faild" (spelt
    // so) when it cannot be read or is empty.
    static std::string getChannelID();
    // Today as year x 10000 + month x 100 + day, in local time.
    static int getSystemTime();
    // "%f" of the milliseconds since 1970.
    static std::string getSystemTimeStamp();
    static std::string getBundleID();
};

}  // namespace sdk
