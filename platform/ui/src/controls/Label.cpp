/*
 * Draws a text string with a font, color, alignment, line count and line break mode, measuring it
 * through the current TextMeasurer. Each setter stores its value and requests a redraw.
 * sizeThatFits, textRectForBounds and draw all build the same measurement request, so they agree
 * on the size. The text is centered vertically in the bounds.
 */
#include "ui/Label.h"

#include <algorithm>

#include "ui/Context.h"

namespace ui {

Label::Label(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
    setOpaque(false);
}

void Label::setText(const std::string& text) {
    text_ = text;
    setNeedsDisplay();
}
void Label::setFont(const Font& font) {
    font_ = font;
    setNeedsDisplay();
}
void Label::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}
void Label::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}
void Label::setNumberOfLines(int n) {
    // Negative counts become zero.
    lines_ = std::max(0, n);
    setNeedsDisplay();
}
void Label::setLineBreakMode(LineBreakMode m) {
    lineBreak_ = m;
    setNeedsDisplay();
}

TextLayoutRequest Label::request(double width) const {
    // One line never wraps: it is cut or truncated at the width.
    return {lines_ == 1 ? 0 : width, lines_, lineBreak_};
}

Size Label::sizeThatFits(Size size) const {
    return TextMeasurer::current().measure(text_, font_, request(size.width));
}

Rect Label::textRectForBounds(const Rect& b) const {
    Size s = TextMeasurer::current().measure(text_, font_, request(b.width));
    // The measured size is clamped to the bounds, placed by alignment and centered vertically:
    // text 60 wide in bounds 100 wide and centered starts at x + 20.
    s.width = std::min(s.width, b.width);
    s.height = std::min(s.height, b.height);
    double x = b.x;
    if (alignment_ == TextAlignment::Center) x += (b.width - s.width) / 2;
    else if (alignment_ == TextAlignment::Right) x += b.width - s.width;
    return {x, b.y + (b.height - s.height) / 2, s.width, s.height};
}

void Label::draw(Context& context, const Rect&) {
    if (text_.empty()) return;
    const Rect b = bounds();
    Font font = font_;
    // Shrinks one-line text that overflows by the width ratio, never below minimumScale_: text 200
    // wide in 100 at 17 points draws at 8.5 points unless the minimum is larger.
    if (adjustsFontSize_ && lines_ == 1 && b.width > 0) {
        const double width = TextMeasurer::current().measure(text_, font_).width;
        if (width > b.width) {
            const double scale = std::max(minimumScale_, b.width / width);
            font = font_.withSize(font_.pointSize() * scale);
        }
    }
    Size s = TextMeasurer::current().measure(text_, font, request(b.width));
    s.height = std::min(s.height, b.height);
    const Rect r{b.x, b.y + (b.height - s.height) / 2, b.width, s.height};
    Color color = highlighted_ ? highlightedTextColor_ : textColor_;
    if (!enabled_) color = color.withAlphaComponent(color.alpha() * 0.5);
    // Word wrap has no effect on a single line, so it clips instead.
    const LineBreakMode mode = lines_ == 1 && lineBreak_ == LineBreakMode::WordWrap ? LineBreakMode::Clip : lineBreak_;
    // The shadow is drawn first, offset, so the text lies on top of it.
    if (shadowColor_)
        context.drawText(text_, r.offsetBy(shadowOffset_.width, shadowOffset_.height), font, *shadowColor_,
                         alignment_, lines_, mode);
    context.drawText(text_, r, font, color, alignment_, lines_, mode);
}

}  // namespace ui
