// Colour helpers every screen may use: components, hexadecimal numbers and
// texts, colour names, and colours derived by simple arithmetic.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/Color.h"

namespace shell {

// "kCGColorSpaceModelRGB" and the like; "Not a valid color space" for a
// number outside the known models.
std::string colorSpaceString(ui::ColorSpaceModel model);
// True for monochrome and RGB colours: the ones whose red, green and blue
// can be read.
bool canProvideRGBComponents(const ui::Color& color);

// Fills the outputs that are given (a monochrome colour gives its white as
// red, green and blue). False, with nothing filled, for other models.
bool red(const ui::Color& color, double* red, double* green, double* blue, double* alpha);
// (red, green, blue, alpha), or nothing for other models.
std::optional<std::array<double, 4>> arrayFromRGBAComponents(const ui::Color& color);

// red << 16 | green << 8 | blue, each component clamped to [0, 1], times 255
// and rounded to nearest; 0 when the colour has no RGB components.
uint32_t rgbHex(const ui::Color& color);
// rgbHex as six upper-case hexadecimal digits ("FF0000").
std::string hexStringFromColor(const ui::Color& color);
// "{w, a}" for monochrome, "{r, g, b, a}" for RGB, each "%0.3f"; nothing otherwise.
std::optional<std::string> stringFromColor(const ui::Color& color);

// Derived colours. Every ui::Color is monochrome or RGB, so each of these has
// a result; components are clamped to [0, 1].
ui::Color colorByLuminanceMapping(const ui::Color& color);  // grey of the Rec. 709 luminance, same alpha
ui::Color colorByMultiplyingByRed(const ui::Color& color, double red, double green, double blue, double alpha);
ui::Color colorByAddingRed(const ui::Color& color, double red, double green, double blue, double alpha);
ui::Color colorByLighteningToRed(const ui::Color& color, double red, double green, double blue, double alpha);
ui::Color colorByDarkeningToRed(const ui::Color& color, double red, double green, double blue, double alpha);
ui::Color colorByMultiplyingBy(const ui::Color& color, double factor);  // (f, f, f, 1)
ui::Color colorByAdding(const ui::Color& color, double amount);         // (f, f, f, 0)
ui::Color colorByLighteningTo(const ui::Color& color, double value);    // (f, f, f, 0)
ui::Color colorByDarkeningTo(const ui::Color& color, double value);     // (f, f, f, 1)
// The same four, combining with another colour's red, green, blue and alpha.
ui::Color colorByMultiplyingByColor(const ui::Color& color, const ui::Color& other);
ui::Color colorByAddingColor(const ui::Color& color, const ui::Color& other);
ui::Color colorByLighteningToColor(const ui::Color& color, const ui::Color& other);
ui::Color colorByDarkeningToColor(const ui::Color& color, const ui::Color& other);

// Bits 16-23 red, 8-15 green, 0-7 blue; alpha 1.
ui::Color colorWithRGBHex(uint32_t hex);
// The text read as one hexadecimal number: leading white space and a "0x"
// prefix are skipped, reading stops at the first other character, a number
// past 32 bits reads as 0xFFFFFFFF. Nothing when no digit can be read
// ("#f3f3f3", "").
std::optional<ui::Color> colorWithHexString(std::string_view text);
// "{r, g, b, a}" or "{w, a}" (white space allowed between the parts); any other
// count, a bad number, a missing comma or anything after "}" gives nothing.
std::optional<ui::Color> colorWithString(std::string_view text);
// A colour of the CSS/SVG colour-name table ("aliceblue" .. "yellowgreen");
// names are lower case, so "White" gives nothing. Answers are remembered.
std::optional<ui::Color> colorWithName(std::string_view name);
// The table look-up behind colorWithName, without the memo.
std::optional<ui::Color> searchForColorByName(std::string_view name);
// Red, green and blue uniformly from the C library's random(); alpha 1.
ui::Color randomColor();

}  // namespace shell
