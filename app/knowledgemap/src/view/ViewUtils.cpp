/*
 * Turns a hex colour string such as "ff6000" into an opaque colour.
 */
#include "knowledgemap/view/ViewUtils.h"

#include <charconv>

namespace knowledgemap {

ui::Color ViewUtils::getColor(std::string_view hex) {
    if (hex.size() < 6) return ui::Color::blackColor();
    float parts[3];
    for (int i = 0; i < 3; ++i) {
        unsigned value = 0;
        const char* begin = hex.data() + 2 * i;
        // Only the first six characters are read, as two-digit pairs: "ff6000" gives 255, 96 and
        // 0. A short string or a bad pair gives black.
        const auto [end, error] = std::from_chars(begin, begin + 2, value, 16);
        if (error != std::errc() || end != begin + 2) return ui::Color::blackColor();
        parts[i] = static_cast<float>(value) / 255.0f;
    }
    return ui::Color::withRGB(parts[0], parts[1], parts[2], 1);
}

}  // namespace knowledgemap
