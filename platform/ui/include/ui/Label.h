// A view that shows one or more lines of text.
#pragma once

#include <optional>
#include <string>

#include "ui/Font.h"
#include "ui/TextMeasurer.h"
#include "ui/View.h"

namespace ui {

// Draws its text centred vertically in its bounds, as the phone's label does.
// Sizes come from the current text measurer. Not interactive by default.
class Label : public View {
public:
    explicit Label(const Rect& frame = {});

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    const Color& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const Color& color) { highlightedTextColor_ = color; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; setNeedsDisplay(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    // 0: as many lines as the text needs.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int n);
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m);
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool on) { adjustsFontSize_ = on; }
    double minimumScaleFactor() const { return minimumScale_; }
    void setMinimumScaleFactor(double f) { minimumScale_ = f; }
    // A copy of the text drawn under it, moved by the offset; none by default.
    std::optional<Color> shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> color) { shadowColor_ = color; setNeedsDisplay(); }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset) { shadowOffset_ = offset; setNeedsDisplay(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; setNeedsDisplay(); }

    // The size the text needs within `size` (a zero or negative width is unbounded).
    Size sizeThatFits(Size size) const override;
    // The rectangle the text's lines take inside `bounds`, placed by the alignment: where a
    // finger that means the text lands.
    Rect textRectForBounds(const Rect& bounds) const;

    void draw(Context& context, const Rect& rect) override;
    std::string displayedText() const override { return text_; }

private:
    TextLayoutRequest request(double width) const;
    std::string text_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::blackColor();
    Color highlightedTextColor_ = Color::whiteColor();
    TextAlignment alignment_ = TextAlignment::Left;
    int lines_ = 1;
    LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
    std::optional<Color> shadowColor_;
    Size shadowOffset_{0, -1};
    bool adjustsFontSize_ = false;
    double minimumScale_ = 0;
    bool highlighted_ = false;
    bool enabled_ = true;
};

}  // namespace ui
