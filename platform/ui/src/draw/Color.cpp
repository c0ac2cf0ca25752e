/*
 * Builds colours with every component clamped to [0, 1], in RGB or monochrome form, and packs them
 * into premultiplied 32-bit ARGB.
 */
#include "ui/Color.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {
// NaN becomes 0 and everything else is held to [0, 1].
double clamp01(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }
// Rounds to nearest: 0.5 gives 127.5, which rounds to 128.
uint32_t byteOf(double v) { return uint32_t(std::lround(clamp01(v) * 255)); }
}  // namespace

Color Color::withRGB(double red, double green, double blue, double alpha) {
    Color c;
    c.model_ = ColorSpaceModel::RGB;
    c.c_ = {clamp01(red), clamp01(green), clamp01(blue), clamp01(alpha)};
    return c;
}

Color Color::withWhite(double white, double alpha) {
    Color c;
    c.model_ = ColorSpaceModel::Monochrome;
    c.c_ = {clamp01(white), clamp01(alpha), 0, 0};
    return c;
}

Color Color::withRGB255(int red, int green, int blue, double alpha) {
    return withRGB(red / 255.0, green / 255.0, blue / 255.0, alpha);
}

Color Color::withAlphaComponent(double alpha) const {
    Color c = *this;
    // Monochrome colours keep alpha in slot 1 and RGB colours in slot 3, as the factories above
    // lay them out.
    c.c_[model_ == ColorSpaceModel::Monochrome ? 1 : 3] = clamp01(alpha);
    return c;
}

uint32_t Color::premultipliedArgb() const {
    const double a = alpha();
    // Channels are scaled by alpha before packing: red 1 at alpha 0.5 gives 0x80800000.
    return byteOf(a) << 24 | byteOf(red() * a) << 16 | byteOf(green() * a) << 8 | byteOf(blue() * a);
}

}  // namespace ui
