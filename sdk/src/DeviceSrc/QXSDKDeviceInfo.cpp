/*
 * Reads device facts for the SDK: the kernel's machine name, device codes from fixed name tables,
 * screen values, the bundle's channel file, and the local date and time as numbers or text.
 */
#include "DeviceSrc/QXSDKDeviceInfo.h"

#include <foundation/Files.h>
#include <sys/utsname.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

#include "ToolsSrc/QXSDKHost.h"
#include "ui/Screen.h"

namespace sdk {

std::string QXSDKDeviceInfo::platform() {
    utsname name{};
    // utsname's machine field holds the hardware name, such as "iPhone3,1" or "x86_64"; a failing
    // uname gives an empty text, which matches no table row.
    return ::uname(&name) == 0 ? std::string(name.machine) : std::string();
}

int QXSDKDeviceInfo::detectModel(std::string_view platform) {
    static const std::pair<const char*, int> kModels[] = {
        {"i386", QXDeviceSimulator},     {"x86_64", QXDeviceSimulator},   {"iPod1,1", QXDeviceIPod1},
        {"iPod2,1", QXDeviceIPod2},      {"iPod3,1", QXDeviceIPod3},      {"iPod4,1", QXDeviceIPod4},
        {"iPhone1,1", QXDeviceIPhone1},  {"iPhone1,2", QXDeviceIPhone3G}, {"iPhone2,1", QXDeviceIPhone3GS},
        {"iPhone3,1", QXDeviceIPhone4},  {"iPad1,1", QXDeviceIPad}};
    for (const auto& [name, code] : kModels)
        if (platform == name) return code;
    return QXDeviceUnknown;
}

int QXSDKDeviceInfo::detectDevice(std::string_view model, std::string_view machine) {
    static const std::pair<const char*, int> kModelNames[] = {{"iPhone Simulator", QXDeviceSimulator},
                                                              {"iPad", QXDeviceIPad},
                                                              {"iPod Touch", QXDeviceIPod1},
                                                              {"iPod touch", QXDeviceIPod1},
                                                              {"iPod", QXDeviceIPod1}};
    // The model name is checked before the machine name, and every iPod name gives the
    // first-generation code.
    for (const auto& [name, code] : kModelNames)
        if (model == name) return code;
    static const std::pair<const char*, int> kMachines[] = {{"iPhone1,1", QXDeviceIPhone1},
                                                            {"iPhone1,2", QXDeviceIPhone3G},
                                                            {"iPhone2,1", QXDeviceIPhone3GS},
                                                            {"iPhone3,1", QXDeviceIPhone4}};
    for (const auto& [name, code] : kMachines)
        if (machine == name) return code;
    return QXDeviceUnknown;
}

// Passes the user-facing model name and the kernel machine name, in that order.
int QXSDKDeviceInfo::detectDevice() { return detectDevice(ui::Device::current().model, platform()); }

bool QXSDKDeviceInfo::isIPodTouch() {
    const int code = detectDevice();
    return code == QXDeviceIPod1 || code == QXDeviceIPad;
}

bool QXSDKDeviceInfo::isOS4() {
    // Counts a machine whose name contains "iPod4," or "iPhone4," anywhere.
    const std::string name = platform();
    return name.find("iPod4,") != std::string::npos || name.find("iPhone4,") != std::string::npos;
}

std::string QXSDKDeviceInfo::returnDeviceName(bool flag) {
    switch (detectDevice()) {
        // The flag only changes the simulator's name.
        case QXDeviceSimulator: return flag ? "iPhone 4G" : "iPhone Simulator";
        case QXDeviceIPod1: return "iPod Touch";
        case QXDeviceIPhone1: return "iPhone";
        case QXDeviceIPhone3G: return "iPhone 3G";
        default: return "Unknown";
    }
}

double QXSDKDeviceInfo::retinaScreenScale() { return ui::Screen::main().scale(); }

std::string QXSDKDeviceInfo::getSystemVersion() { return ui::Device::current().systemVersion; }

ui::Size QXSDKDeviceInfo::getScreenSize() { return ui::Screen::main().nativeSize(); }

std::string QXSDKDeviceInfo::getChannelID() {
    const auto text = foundation::Files::readFile(QXSDKHost::mainBundlePath() / "channel");
    // A missing or empty file gives the fixed text "faild"; a file holding only line breaks gives
    // an empty channel.
    if (!text || text->empty()) return "faild";
    std::string channel;
    // Line breaks are removed wherever they are, so "abc\r\n" reads as "abc".
    for (char c : *text)
        if (c != '\r' && c != '\n') channel += c;
    return channel;
}

int QXSDKDeviceInfo::getSystemTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions; the result reads as
    // YYYYMMDD, so month 3, day 5 ends in 0305.
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

std::string QXSDKDeviceInfo::getSystemTimeStamp() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    char text[64];
    // Milliseconds since the epoch as decimal text, with the six fraction digits that %f gives.
    std::snprintf(text, sizeof text, "%f", std::chrono::duration<double, std::milli>(since).count());
    return text;
}

std::string QXSDKDeviceInfo::getBundleID() { return QXSDKHost::settings().bundleIdentifier; }

}  // namespace sdk
