#include "shell/widgets/CoreTextView.h"

#include <cstdint>
#include <limits>

#include "ui/TextMeasurer.h"

namespace shell {

double CoreTextView::measureFrameHeightForText(const std::string& text, const std::string& fontName, double fontSize,
                                               double width, double paddingTop, double) {
    if (text.empty()) return 0;
    const ui::Size suggested = ui::TextMeasurer::current().measure(text, ui::Font::named(fontName, fontSize),
                                                                   {width, 0, ui::LineBreakMode::WordWrap});
    const double height = 2 * paddingTop + suggested.height + 1;
    // Cut towards zero through a 32-bit integer, as the rows have always been sized.
    if (height >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return double(int32_t(height));
}

}  // namespace shell
