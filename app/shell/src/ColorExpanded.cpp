/*
 * Colour helpers over ui::Color: reading components, converting to and from packed 0xRRGGBB
 * numbers, hex text and the "{r, g, b, a}" / "{white, alpha}" text form, and per-channel blending.
 * Component access works only for monochrome and RGB colours; other models give false, nullopt or
 * 0. Every blending function goes through combine, which applies one binary operation to each of
 * the four channels of the colour and of a second RGBA set. Text is parsed by TextScanner, which
 * skips white space before every token.
 */
#include "shell/ColorExpanded.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace shell {
namespace {

using ui::Color;
using ui::ColorSpaceModel;

struct Rgba {
    double r, g, b, a;
};

Rgba rgbaOf(const Color& c) { return {c.red(), c.green(), c.blue(), c.alpha()}; }

template <typename Combine>
Color combine(const Color& color, Rgba with, Combine op) {
    const Rgba c = rgbaOf(color);
    return Color::withRGB(op(c.r, with.r), op(c.g, with.g), op(c.b, with.b), op(c.a, with.a));
}

// Clamps to 0..1, then rounds to the nearest of 0..255: 0.5 gives 127.5, rounded to 128 (0x80),
// and 1.2 gives 255.
uint32_t byteOf(double component) { return uint32_t(std::lround(std::clamp(component, 0.0, 1.0) * 255)); }

bool isSpace(char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; }

// Reads like a scanner that skips white space before every token.
class TextScanner {
public:
    explicit TextScanner(std::string_view text) : text_(text) {}

    bool scanLiteral(char ch) {
        skipSpace();
        if (pos_ >= text_.size() || text_[pos_] != ch) return false;
        ++pos_;
        return true;
    }
    // A decimal number: sign, digits, fraction, exponent; no "inf", "nan" or hex.
    bool scanNumber(double& value) {
        skipSpace();
        size_t end = pos_;
        auto digitsFrom = [&](size_t& at) {
            const size_t start = at;
            while (at < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at]))) ++at;
            return at - start;
        };
        if (end < text_.size() && (text_[end] == '+' || text_[end] == '-')) ++end;
        size_t mantissaDigits = digitsFrom(end);
        if (end < text_.size() && text_[end] == '.') {
            ++end;
            mantissaDigits += digitsFrom(end);
        }
        // At least one digit is needed in the whole part or the fraction, so "5", "5." and ".5"
        // are numbers, but "." and "-" alone are not.
        if (mantissaDigits == 0) return false;
        if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
            size_t exponent = end + 1;
            if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-')) ++exponent;
            // An exponent is taken only with digits after it: in "2e" or "2e+" the number stops at
            // "2", and the "e" is left for the next token.
            if (digitsFrom(exponent) > 0) end = exponent;
        }
        std::string_view number = text_.substr(pos_, end - pos_);
        if (number.front() == '+') number.remove_prefix(1);  // from_chars takes only '-'
        const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        // The whole span must convert; a value too large for a double, such as "1e400", is
        // rejected rather than read as infinity.
        if (ec != std::errc() || ptr != number.data() + number.size() || !std::isfinite(value)) return false;
        pos_ = end;
        return true;
    }
    bool isAtEnd() {
        skipSpace();
        return pos_ == text_.size();
    }

private:
    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
    }
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

std::string colorSpaceString(ColorSpaceModel model) {
    switch (model) {
    case ColorSpaceModel::Unknown: return "kCGColorSpaceModelUnknown";
    case ColorSpaceModel::Monochrome: return "kCGColorSpaceModelMonochrome";
    case ColorSpaceModel::RGB: return "kCGColorSpaceModelRGB";
    case ColorSpaceModel::CMYK: return "kCGColorSpaceModelCMYK";
    case ColorSpaceModel::Lab: return "kCGColorSpaceModelLab";
    case ColorSpaceModel::DeviceN: return "kCGColorSpaceModelDeviceN";
    case ColorSpaceModel::Indexed: return "kCGColorSpaceModelIndexed";
    case ColorSpaceModel::Pattern: return "kCGColorSpaceModelPattern";
    }
    // Reached only for a value outside the enumerators.
    return "Not a valid color space";
}

bool canProvideRGBComponents(const Color& color) {
    return color.model() == ColorSpaceModel::Monochrome || color.model() == ColorSpaceModel::RGB;
}

// Writes only through the pointers given, so a caller can pass null for the channels it does not
// want; nothing is written when it returns false.
bool red(const Color& color, double* red, double* green, double* blue, double* alpha) {
    if (!canProvideRGBComponents(color)) return false;
    const Rgba c = rgbaOf(color);
    if (red) *red = c.r;
    if (green) *green = c.g;
    if (blue) *blue = c.b;
    if (alpha) *alpha = c.a;
    return true;
}

std::optional<std::array<double, 4>> arrayFromRGBAComponents(const Color& color) {
    if (!canProvideRGBComponents(color)) return std::nullopt;
    const Rgba c = rgbaOf(color);
    return std::array<double, 4>{c.r, c.g, c.b, c.a};
}

uint32_t rgbHex(const Color& color) {
    if (!canProvideRGBComponents(color)) return 0;
    const Rgba c = rgbaOf(color);
    // Example: red 1, green 0.5, blue 0 gives 0xFF8000. A colour outside monochrome and RGB gives
    // 0, so hexStringFromColor prints "000000" for it.
    return byteOf(c.r) << 16 | byteOf(c.g) << 8 | byteOf(c.b);
}

std::string hexStringFromColor(const Color& color) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", unsigned(rgbHex(color)));
    return text;
}

std::optional<std::string> stringFromColor(const Color& color) {
    char text[96];
    const auto& c = color.components();
    switch (color.model()) {
    case ColorSpaceModel::Monochrome:
        // Three decimals per component, the form colorWithString reads back: a grey of white 0.5
        // and alpha 1 gives "{0.500, 1.000}".
        std::snprintf(text, sizeof text, "{%0.3f, %0.3f}", c[0], c[1]);
        return text;
    case ColorSpaceModel::RGB:
        std::snprintf(text, sizeof text, "{%0.3f, %0.3f, %0.3f, %0.3f}", c[0], c[1], c[2], c[3]);
        return text;
    default:
        return std::nullopt;
    }
}

Color colorByLuminanceMapping(const Color& color) {
    const Rgba c = rgbaOf(color);
    // Grey from the Rec. 709 luma weights with alpha kept: pure green gives white 0.7152.
    return Color::withWhite(0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b, c.a);
}

namespace {
double multiplied(double c, double f) { return c * f; }
double added(double c, double f) { return c + f; }
double lightened(double c, double f) { return std::max(c, f); }
double darkened(double c, double f) { return std::min(c, f); }
}  // namespace

Color colorByMultiplyingByRed(const Color& color, double red, double green, double blue, double alpha) {
    return combine(color, {red, green, blue, alpha}, multiplied);
}
Color colorByAddingRed(const Color& color, double red, double green, double blue, double alpha) {
    return combine(color, {red, green, blue, alpha}, added);
}
Color colorByLighteningToRed(const Color& color, double red, double green, double blue, double alpha) {
    return combine(color, {red, green, blue, alpha}, lightened);
}
Color colorByDarkeningToRed(const Color& color, double red, double green, double blue, double alpha) {
    return combine(color, {red, green, blue, alpha}, darkened);
}

// Each scalar form pads alpha with the value that leaves it unchanged: 1 for multiplying and
// darkening (min with 1), and 0 for adding and lightening (max with 0).
Color colorByMultiplyingBy(const Color& color, double f) { return colorByMultiplyingByRed(color, f, f, f, 1); }
Color colorByAdding(const Color& color, double f) { return colorByAddingRed(color, f, f, f, 0); }
Color colorByLighteningTo(const Color& color, double f) { return colorByLighteningToRed(color, f, f, f, 0); }
Color colorByDarkeningTo(const Color& color, double f) { return colorByDarkeningToRed(color, f, f, f, 1); }

Color colorByMultiplyingByColor(const Color& color, const Color& other) { return combine(color, rgbaOf(other), multiplied); }
Color colorByAddingColor(const Color& color, const Color& other) { return combine(color, rgbaOf(other), added); }
Color colorByLighteningToColor(const Color& color, const Color& other) { return combine(color, rgbaOf(other), lightened); }
Color colorByDarkeningToColor(const Color& color, const Color& other) { return combine(color, rgbaOf(other), darkened); }

Color colorWithRGBHex(uint32_t hex) {
    // Only the low 24 bits count: 0x1A2B3C gives 26, 43, 60, and any top byte is ignored.
    return Color::withRGB255(int(hex >> 16 & 0xFF), int(hex >> 8 & 0xFF), int(hex & 0xFF));
}

std::optional<Color> colorWithHexString(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    auto isHexDigit = [&](size_t at) {
        return at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])) != 0;
    };
    // "0x" is a prefix only when a digit follows; "0xg" reads as the number 0.
    if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
        isHexDigit(pos + 2))
        pos += 2;
    // Reading stops at the first non-hex character, so "12zz" reads as 0x12; text with no hex
    // digit after the optional prefix gives nothing.
    if (!isHexDigit(pos)) return std::nullopt;
    uint64_t value = 0;
    for (; isHexDigit(pos); ++pos) {
        const char ch = char(std::tolower(static_cast<unsigned char>(text[pos])));
        value = value * 16 + uint64_t(ch <= '9' ? ch - '0' : ch - 'a' + 10);
        value = std::min<uint64_t>(value, 0xFFFFFFFFu);  // an overlong number saturates
    }
    return colorWithRGBHex(uint32_t(value));
}

std::optional<Color> colorWithString(std::string_view text) {
    TextScanner scanner(text);
    if (!scanner.scanLiteral('{')) return std::nullopt;
    std::vector<double> numbers;
    double value = 0;
    if (!scanner.scanNumber(value)) return std::nullopt;
    numbers.push_back(value);
    while (!scanner.scanLiteral('}')) {
        // More than four numbers, or anything but a comma between them, fails; the loop ends only
        // at the closing brace.
        if (numbers.size() >= 4 || !scanner.scanLiteral(',') || !scanner.scanNumber(value)) return std::nullopt;
        numbers.push_back(value);
    }
    // Text after the brace fails. Of the lengths one to four, only two (white, alpha) and four
    // (RGBA) make a colour, so "{0.1, 0.2, 0.3}" gives nothing.
    if (!scanner.isAtEnd()) return std::nullopt;
    if (numbers.size() == 4) return Color::withRGB(numbers[0], numbers[1], numbers[2], numbers[3]);
    if (numbers.size() == 2) return Color::withWhite(numbers[0], numbers[1]);
    return std::nullopt;
}

Color randomColor() {
    // Each of red, green and blue is random() divided by RAND_MAX; alpha is whatever
    // Color::withRGB gives for three arguments.
    auto component = [] { return double(random()) / double(RAND_MAX); };
    const double r = component(), g = component(), b = component();
    return Color::withRGB(r, g, b);
}

}  // namespace shell
