// The phone's screen and device facts: size in points, scale, system version,
// model and idiom. Chosen once at start-up (or per test) and read everywhere.
#pragma once

#include <string>

#include "ui/Geometry.h"

namespace ui {

// 320x568 points at scale 2 unless chosen otherwise. Main thread only.
class Screen {
public:
    static const Screen& main();
    // Replaces the main screen (e.g. {375, 667}) at its start brightness; scale stays 2 unless given.
    static void setMain(Size points, double scale = 2);

    Rect bounds() const { return {0, 0, size_.width, size_.height}; }
    double scale() const { return scale_; }
    // The size in pixels.
    Size nativeSize() const { return {size_.width * scale_, size_.height * scale_}; }

    // The backlight, 0 (dimmest) to 1 (brightest); 0.5 at start. The window host lights its
    // picture by it; headless snapshots show the picture as composed.
    double brightness() const { return brightness_; }
    // Clamped to 0..1.
    static void setMainBrightness(double brightness);

private:
    Size size_{320, 568};
    double scale_ = 2;
    double brightness_ = 0.5;
};

enum class UserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };

// Device facts as the application asks for them.
class Device {
public:
    static const Device& current();
    static void setCurrent(const Device& device);

    std::string systemName = "iOS";
    std::string systemVersion = "7.0";
    std::string model = "iPhone";
    std::string name = "Miravel";
    UserInterfaceIdiom userInterfaceIdiom = UserInterfaceIdiom::Phone;

    // The leading number of systemVersion ("7.1.2" -> 7.1).
    double systemVersionNumber() const;
};

}  // namespace ui
