/*
 * Keeps one process-wide main screen and one current device as function-local statics that the
 * static getters expose read-only and the setters overwrite in place; a brightness change also
 * marks the screen as changed.
 */
#include "ui/Screen.h"

#include "ui/ScreenChanges.h"

#include <algorithm>
#include <cstdlib>

namespace ui {
namespace {
Screen& mainScreen() {
    static Screen s;
    return s;
}
Device& currentDevice() {
    static Device d;
    return d;
}
}  // namespace

const Screen& Screen::main() { return mainScreen(); }

void Screen::setMain(Size points, double scale) {
    mainScreen().size_ = points;
    mainScreen().scale_ = scale > 0 ? scale : 1;
    // Brightness goes back to a default-constructed Screen's value, so a new size and scale also
    // drop any earlier setMainBrightness. A scale of zero or below becomes 1.
    mainScreen().brightness_ = Screen().brightness_;
}

void Screen::setMainBrightness(double brightness) {
    mainScreen().brightness_ = std::clamp(brightness, 0.0, 1.0);
    markScreenChanged();   // the picture is lit by it
}

const Device& Device::current() { return currentDevice(); }
void Device::setCurrent(const Device& device) { currentDevice() = device; }

// strtod reads only the leading number: "7.1.2" gives 7.1, and a version with no leading digits
// gives 0.
double Device::systemVersionNumber() const { return std::strtod(systemVersion.c_str(), nullptr); }

}  // namespace ui
