// Colours as the view layer keeps them: a colour space model and its components.
#pragma once

#include <array>
#include <cstdint>

namespace ui {

// Numbered as the platform numbers its colour space models.
enum class ColorSpaceModel { Unknown = -1, Monochrome = 0, RGB = 1, CMYK = 2, Lab = 3, DeviceN = 4, Indexed = 5, Pattern = 6 };

// Straight (not premultiplied) components in [0, 1]. A monochrome colour has
// (white, alpha), an RGB colour (red, green, blue, alpha). Components are
// clamped to [0, 1] on construction. The default colour is clear (RGB 0, alpha 0).
class Color {
public:
    constexpr Color() = default;
    static Color withRGB(double red, double green, double blue, double alpha = 1);
    static Color withWhite(double white, double alpha = 1);
    // 8-bit components, alpha in [0, 1].
    static Color withRGB255(int red, int green, int blue, double alpha = 1);

    static Color clearColor() { return withWhite(0, 0); }
    static Color blackColor() { return withWhite(0); }
    static Color whiteColor() { return withWhite(1); }
    static Color grayColor() { return withWhite(0.5); }
    static Color lightGrayColor() { return withWhite(2.0 / 3); }
    static Color darkGrayColor() { return withWhite(1.0 / 3); }
    static Color redColor() { return withRGB(1, 0, 0); }
    static Color greenColor() { return withRGB(0, 1, 0); }
    static Color blueColor() { return withRGB(0, 0, 1); }
    static Color yellowColor() { return withRGB(1, 1, 0); }
    static Color orangeColor() { return withRGB(1, 0.5, 0); }

    ColorSpaceModel model() const { return model_; }
    // Number of meaningful entries of components(): 2 for monochrome, 4 for RGB.
    int componentCount() const { return model_ == ColorSpaceModel::Monochrome ? 2 : 4; }
    const std::array<double, 4>& components() const { return c_; }

    // Component 0, 1, 2 of an RGB colour; the white component of a monochrome one.
    double red() const { return c_[0]; }
    double green() const { return model_ == ColorSpaceModel::Monochrome ? c_[0] : c_[1]; }
    double blue() const { return model_ == ColorSpaceModel::Monochrome ? c_[0] : c_[2]; }
    double white() const { return c_[0]; }
    double alpha() const { return model_ == ColorSpaceModel::Monochrome ? c_[1] : c_[3]; }

    Color withAlphaComponent(double alpha) const;
    bool isClear() const { return alpha() <= 0; }

    // Premultiplied 0xAARRGGBB, as an ARGB32 pixel holds it.
    uint32_t premultipliedArgb() const;

    friend bool operator==(const Color&, const Color&) = default;

private:
    ColorSpaceModel model_ = ColorSpaceModel::RGB;
    std::array<double, 4> c_{0, 0, 0, 0};
};

}  // namespace ui
