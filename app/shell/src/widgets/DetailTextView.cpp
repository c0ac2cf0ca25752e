/*
 * A label that draws its own attributed string. setText rebuilds that string in one font and
 * colour over the whole text. setKeyWordTextArray then restyles keywords on top of it, and draw
 * paints the result over the full bounds. Calling setText again drops every keyword style.
 */
#include "shell/widgets/DetailTextView.h"

#include "ui/Context.h"

namespace shell {

DetailTextView::DetailTextView(const ui::Rect& frame) : ui::Label(frame) {}

void DetailTextView::setText(const std::string& text, const ui::Font& font, const ui::Color& color) {
    ui::Label::setText(text);
    resultAttributedString_ = ui::AttributedString(text, font, color);
    resultAttributedString_.addAttributes(0, text.size(), font, color);
}

void DetailTextView::setKeyWordTextArray(const std::vector<std::string>& keywords, const ui::Font& font,
                                         const ui::Color& color) {
    for (const std::string& keyword : keywords) {
        if (keyword.empty()) continue;
        // Only the first occurrence is restyled. The offset and length are bytes into text().
        const size_t found = text().find(keyword);
        if (found != std::string::npos) resultAttributedString_.addAttributes(found, keyword.size(), font, color);
    }
    setNeedsDisplay();
}

void DetailTextView::draw(ui::Context& context, const ui::Rect&) {
    if (text().empty()) return;
    context.drawAttributedText(resultAttributedString_, {0, 0, bounds().width, bounds().height});
}

}  // namespace shell
