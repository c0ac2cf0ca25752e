#include "ui/TextEntry.h"

#include <foundation/Utf.h>

#include <algorithm>
#include <vector>

#include "draw/PangoText.h"
#include "ui/Color.h"
#include "ui/Context.h"

namespace ui {
namespace {

const Color kCaretColor = Color::withRGB(0, 122 / 255.0, 1);
// Beyond any line's start or end, in points.
constexpr double kFar = 100000;

size_t byteOffset(std::string_view text, size_t location) {
    return foundation::utf::utf16Substring(text, 0, location).size();
}

size_t unitLocation(std::string_view text, size_t offset) {
    return foundation::utf::utf16Length(text.substr(0, std::min(offset, text.size())));
}

// The last stop at or before `location` (the stops start at 0).
size_t stopAtOrBefore(const std::vector<size_t>& stops, size_t location) {
    return *(std::upper_bound(stops.begin(), stops.end(), location) - 1);
}

}  // namespace

void TextEntry::setCaretLocation(size_t location) {
    moveTo({stopAtOrBefore(pango_text::caretStops(editedText()), location), false});
}

Rect TextEntry::caretRect() const {
    const CaretLayout layout = caretLayout();
    const Rect caret = TextMeasurer::current().caretRect(layout.shown, caretPosition(layout), layout.font,
                                                         layout.request, layout.alignment);
    const double centred = layout.origin.x + caret.x - kCaretWidth / 2;
    const double x = std::max(layout.area.x, std::min(centred, layout.area.maxX() - kCaretWidth));
    return {x, layout.origin.y + caret.y, kCaretWidth, caret.height};
}

void TextEntry::insertText(const std::string& utf8) { replace({caret_.location, 0}, utf8); }

void TextEntry::deleteBackward() {
    const std::vector<size_t> stops = pango_text::caretStops(editedText());
    const auto after = std::lower_bound(stops.begin(), stops.end(), caret_.location);
    if (after == stops.begin()) return;
    const size_t start = *(after - 1);
    replace({start, caret_.location - start}, "");
}

void TextEntry::deleteForward() {
    const std::vector<size_t> stops = pango_text::caretStops(editedText());
    const auto next = std::upper_bound(stops.begin(), stops.end(), caret_.location);
    if (next == stops.end()) return;
    replace({caret_.location, *next - caret_.location}, "");
}

void TextEntry::moveCaret(CaretMove move) {
    const std::vector<size_t> stops = pango_text::caretStops(editedText());
    if (move == CaretMove::Left) {
        const auto after = std::lower_bound(stops.begin(), stops.end(), caret_.location);
        return moveTo({after == stops.begin() ? 0 : *(after - 1), false});
    }
    if (move == CaretMove::Right) {
        const auto next = std::upper_bound(stops.begin(), stops.end(), caret_.location);
        return moveTo({next == stops.end() ? stops.back() : *next, false});
    }
    // The others go by the lines as laid out.
    const TextMeasurer& measurer = TextMeasurer::current();
    const CaretLayout layout = caretLayout();
    const auto positionAt = [&](Point point) {
        return measurer.positionAt(layout.shown, point, layout.font, layout.request, layout.alignment);
    };
    const auto rectAt = [&](TextPosition position) {
        return measurer.caretRect(layout.shown, position, layout.font, layout.request, layout.alignment);
    };
    const Rect here = rectAt(caretPosition(layout));
    const double middle = here.y + here.height / 2;
    switch (move) {
        case CaretMove::Up:
            // From the first line: to the start of the text.
            if (here.y < here.height / 2) return moveTo({0, false});
            return moveTo(caretAt(layout, positionAt({here.x, here.y - here.height / 2})));
        case CaretMove::Down: {
            const TextPosition below = positionAt({here.x, here.maxY() + here.height / 2});
            // From the last line: to the end of the text.
            if (rectAt(below).y < middle) return moveTo({stops.back(), false});
            return moveTo(caretAt(layout, below));
        }
        case CaretMove::LineStart: return moveTo(caretAt(layout, positionAt({-kFar, middle})));
        case CaretMove::LineEnd: return moveTo(caretAt(layout, positionAt({kFar, middle})));
        case CaretMove::Left:
        case CaretMove::Right: break;
    }
}

void TextEntry::tapped(Point point) {
    const CaretLayout layout = caretLayout();
    const TextPosition touched = TextMeasurer::current().positionAt(
        layout.shown, {point.x - layout.origin.x, point.y - layout.origin.y}, layout.font, layout.request,
        layout.alignment);
    const Caret before = caret_;
    caret_ = caretAt(layout, touched);
    if (!takeFocus()) {
        caret_ = before;
        return;
    }
    caretDidMove();
}

void TextEntry::drawCaret(Context& context) const {
    context.setFillColor(kCaretColor);
    context.fillRect(caretRect());
}

TextEntry::Caret TextEntry::caretAt(const CaretLayout& layout, TextPosition position) const {
    const size_t location = unitLocation(layout.shown, position.index);
    const size_t stop = stopAtOrBefore(pango_text::caretStops(editedText()), location);
    return {stop, position.atLineEnd && stop == location};
}

TextPosition TextEntry::caretPosition(const CaretLayout& layout) const {
    return {byteOffset(layout.shown, caret_.location), caret_.atLineEnd};
}

void TextEntry::moveTo(Caret caret) {
    caret_ = caret;
    caretDidMove();
}

}  // namespace ui
