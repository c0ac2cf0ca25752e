#include "knowledgemap/layout/TextBox.h"

#include <cmath>

#include "ui/TextMeasurer.h"

namespace knowledgemap {

ui::Size measureInBox(std::string_view text, const ui::Font& font, ui::Size box) {
    if (text.empty()) return {0, 0};
    const ui::TextMeasurer& measurer = ui::TextMeasurer::current();
    ui::Size size = measurer.measure(text, font, {box.width, 0, ui::LineBreakMode::CharWrap});
    if (size.height > box.height) {
        // Lines that do not fit whole are left out of the height.
        const double line = measurer.lineHeight(font);
        size.height = line > 0 ? std::floor(box.height / line) * line : box.height;
    }
    return size;
}

}  // namespace knowledgemap
