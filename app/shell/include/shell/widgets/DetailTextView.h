// A label that draws its text itself, with chosen keywords in their own font
// and colour.
#pragma once

#include <string>
#include <vector>

#include "ui/AttributedString.h"
#include "ui/Label.h"

namespace shell {

// Set the text first (setText with a font and colour), then the keywords.
// Draws from the top left in lines as wide as its bounds, as many whole lines
// as fit; the rest is cut without an ellipsis. Main thread only.
class DetailTextView : public ui::Label {
public:
    explicit DetailTextView(const ui::Rect& frame = {});

    using ui::Label::setText;
    // The label's text, drawn in `font` and `color` throughout.
    void setText(const std::string& text, const ui::Font& font, const ui::Color& color);
    // The first occurrence of each keyword in the text gets `font` and `color`;
    // keywords that do not occur (or are empty) change nothing.
    void setKeyWordTextArray(const std::vector<std::string>& keywords, const ui::Font& font, const ui::Color& color);

    const ui::AttributedString& resultAttributedString() const { return resultAttributedString_; }

    void draw(ui::Context& context, const ui::Rect& rect) override;

private:
    ui::AttributedString resultAttributedString_;
};

}  // namespace shell
