// Text with fonts and colours over ranges of it, for views that draw styled
// text themselves (a title with highlighted words).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ui/Color.h"
#include "ui/Font.h"

namespace ui {

// UTF-8 text; ranges are byte ranges and should start and end on character
// boundaries (a range is clipped to the text). Text outside every range is
// drawn in the base font and colour. Plain value.
class AttributedString {
public:
    struct Run {
        size_t location = 0;
        size_t length = 0;
        Font font;
        Color color;
    };

    explicit AttributedString(std::string text = {}, Font baseFont = Font::systemFont(12),
                              Color baseColor = Color::blackColor())
        : text_(std::move(text)), baseFont_(baseFont), baseColor_(baseColor) {}

    const std::string& string() const { return text_; }
    const Font& baseFont() const { return baseFont_; }
    const Color& baseColor() const { return baseColor_; }
    // Later runs win where they overlap earlier ones.
    const std::vector<Run>& runs() const { return runs_; }

    void addAttributes(size_t location, size_t length, const Font& font, const Color& color) {
        if (location >= text_.size() || length == 0) return;
        runs_.push_back({location, std::min(length, text_.size() - location), font, color});
    }

private:
    std::string text_;
    Font baseFont_;
    Color baseColor_;
    std::vector<Run> runs_;
};

}  // namespace ui
