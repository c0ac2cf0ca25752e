// Device codes, platform types, the channel file and the bundle's paths.
#include "DeviceSrc/QXSDKDeviceInfo.h"

#include <gtest/gtest.h>

#include "ConfigSrc/QXBundlePaths.h"
#include "DeviceSrc/HardwareInfo.h"
#include "SdkTestSupport.h"
#include "ui/Screen.h"

using namespace sdk;

namespace {

// Whole platform strings are matched: both simulator names give 1, while unlisted names such as
// iPhone3,2, aarch64 and the empty string give 0.
TEST(QXSDKDeviceInfo, ModelCodesComeFromExactPlatformNames) {
    struct Case { const char* platform; int code; };
    const Case cases[] = {{"i386", 1},      {"x86_64", 1},    {"iPod1,1", 2},   {"iPod4,1", 5},   {"iPhone1,1", 6},
                          {"iPhone1,2", 7}, {"iPhone2,1", 8}, {"iPhone3,1", 9}, {"iPad1,1", 10},  {"iPhone3,2", 0},
                          {"aarch64", 0},   {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(QXSDKDeviceInfo::detectModel(c.platform), c.code) << c.platform;
}

// The model string is checked first, so "iPhone Simulator" gives 1 and "iPad" gives 10 whatever
// the machine is. Every iPod spelling gives 2 with an empty machine. For "iPhone" the machine
// decides. Lower-case "ipad" matches nothing and gives 0, even on x86_64.
TEST(QXSDKDeviceInfo, DeviceCodesTryTheModelNameBeforeTheMachine) {
    struct Case { const char* model; const char* machine; int code; };
    const Case cases[] = {{"iPhone Simulator", "iPhone3,1", 1}, {"iPad", "iPhone1,1", 10}, {"iPod Touch", "", 2},
                          {"iPod touch", "", 2},                {"iPod", "", 2},           {"iPhone", "iPhone1,2", 7},
                          {"iPhone", "iPhone3,1", 9},           {"iPhone", "iPod2,1", 0},  {"ipad", "x86_64", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(QXSDKDeviceInfo::detectDevice(c.model, c.machine), c.code) << c.model << " / " << c.machine;
}

// For simulators, the screen width picks the type: x86_64 gives 2 at width 767 and 3 at width 768.
// An unlisted model in a known family, such as iPhone1,3 or iPhone7,2, gets that family's unknown
// type.
TEST(HardwareInfo, PlatformTypesAndTheirNames) {
    struct Case { const char* platform; double screenWidth; int type; const char* name; };
    const Case cases[] = {
        {"iFPGA", 320, 26, "iFPGA"},
        {"iPhone1,1", 320, 5, "iPhone 1G"},
        {"iPhone1,2", 320, 6, "iPhone 3G"},
        {"iPhone1,3", 320, 22, "Unknown iPhone"},  // not a 1G or 3G: only the family is known
        {"iPhone3,1", 320, 8, "iPhone 4"},
        {"iPhone5,2", 320, 10, "iPhone 5"},
        {"iPhone7,2", 375, 22, "Unknown iPhone"},
        {"iPod4,1", 320, 14, "iPod touch 4G"},
        {"iPod5,1", 320, 23, "Unknown iPod"},
        {"iPad3,4", 768, 17, "iPad 3G"},
        {"AppleTV2,1", 0, 19, "Apple TV 2G"},
        {"AppleTV5,3", 0, 25, "Unknown Apple TV"},
        {"i386", 320, 2, "iPhone Simulator"},
        {"x86_64", 767, 2, "iPhone Simulator"},
        {"x86_64", 768, 3, "iPad Simulator"},
        {"aarch64", 320, 0, "Unknown iOS device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        const int type = HardwareInfo::platformType(c.platform, c.screenWidth);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(HardwareInfo::platformString(type), c.name);
    }
    // Type 21 has a name, but no platform string in the table produces it.
    EXPECT_EQ(HardwareInfo::platformString(21), "Apple TV 4G");  // named, never detected
    // A type outside the table falls back to the generic device name.
    EXPECT_EQ(HardwareInfo::platformString(99), "Unknown iOS device");
    EXPECT_EQ(HardwareInfo::deviceFamily("iPad2,1"), 2);
    EXPECT_EQ(HardwareInfo::deviceFamily("x86_64"), 4);
}

// No channel file gives "faild", and so does an empty one. Every carriage return and line feed is
// removed, wherever it sits, so "ap\rp\nstore" reads as "appstore" and a file of only line ends
// reads as "".
TEST(QXSDKDeviceInfo, ChannelIsTheBundlesChannelFileWithoutLineEnds) {
    sdktest::SdkHome home;
    EXPECT_EQ(QXSDKDeviceInfo::getChannelID(), "faild");
    struct Case { const char* file; const char* channel; };
    const Case cases[] = {{"abc\r\n", "abc"}, {"ap\rp\nstore", "appstore"}, {"", "faild"}, {"\r\n", ""}};
    for (const Case& c : cases) {
        // Each row overwrites the same file, and the next call picks up the new contents.
        sdktest::SdkHome::write(home.bundle() / "channel", c.file);
        EXPECT_EQ(QXSDKDeviceInfo::getChannelID(), c.channel);
    }
}

TEST(QXSDKDeviceInfo, ScreenValuesFollowTheMainScreen) {
    // With a 320 x 568 point screen at scale 2, the size is reported in pixels: 640 x 1136.
    ui::Screen::setMain({320, 568}, 2);
    EXPECT_EQ(QXSDKDeviceInfo::retinaScreenScale(), 2.0);
    EXPECT_EQ(QXSDKDeviceInfo::getScreenSize(), (ui::Size{640, 1136}));
    EXPECT_TRUE(HardwareInfo::hasRetinaDisplay());
    // Only the shape of the value is checked: it must be past a fixed lower bound, and its last
    // two digits must be at most 31.
    const int today = QXSDKDeviceInfo::getSystemTime();
    EXPECT_GT(today, 20200101);
    EXPECT_LE(today % 100, 31);
}

// No path is returned until the bundle folder exists. Above scale 1 the @2x file is named; at
// scale 1 the plain .png is.
TEST(QXBundlePaths, ImagesTakeTheDoubleSizeFileAboveScaleOne) {
    sdktest::SdkHome home;
    EXPECT_FALSE(QXSDKImagePath("pin_red"));  // no bundle yet
    std::filesystem::create_directories(home.bundle() / "vozori.bundle");
    ui::Screen::setMain({320, 568}, 2);
    EXPECT_EQ(QXSDKImagePath("pin_red"), home.bundle() / "vozori.bundle/images/pin_red@2x.png");
    ui::Screen::setMain({320, 568}, 1);
    EXPECT_EQ(QXSDKImagePath("pin_red"), home.bundle() / "vozori.bundle/images/pin_red.png");
    EXPECT_EQ(QXSDKResourcePath("files/ResPack.rs"), home.bundle() / "vozori.bundle/files/ResPack.rs");
    EXPECT_FALSE(QXSDKResourcePath(""));
    // Scale 2 is restored, so later tests see the default main screen.
    ui::Screen::setMain({320, 568}, 2);
}

}  // namespace
