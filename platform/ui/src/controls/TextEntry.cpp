#include "ui/TextEntry.h"

#include <foundation/Utf.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "controls/TextOffsets.h"
#include "draw/PangoText.h"
#include "ui/Color.h"
#include "ui/Context.h"
#include "ui/Pasteboard.h"
#include "ui/View.h"

namespace ui {
namespace {

const Color kCaretColor = Color::withRGB(0, 122 / 255.0, 1);
// The caret's blue, lightened as on white.
const Color kSelectionColor = Color::withRGB(204 / 255.0, 228 / 255.0, 1);
const Color kMarkedBackground = Color::whiteColor();
const Color kMarkedColor = Color::blackColor();
// Beyond any line's start or end, in points.
constexpr double kFar = 100000;
// How far the first slice about a place reaches to either side, in bytes.
constexpr size_t kSliceReach = 256;

// The last stop at or before `location`, the first one when none is.
size_t stopAtOrBefore(const std::vector<size_t>& stops, size_t location) {
    const auto after = std::upper_bound(stops.begin(), stops.end(), location);
    return after == stops.begin() ? stops.front() : *(after - 1);
}

// The caret's place on an empty text: on the line the entry draws text (and its placeholder) on,
// a whole line of the font, as once it holds text. Pango gives the line of an empty text laid out
// for the screen's pixels only part of that height.
Rect onWholeLine(Rect caret, std::string_view laidOut, const Font& font) {
    if (laidOut.empty()) caret.height = TextMeasurer::current().lineHeight(font);
    return caret;
}

}  // namespace

TextEntry::TextEntry() : offsets_(std::make_unique<TextOffsets>()) {}

TextEntry::~TextEntry() = default;

void TextEntry::setCaretLocation(size_t location) { moveTo({stopAtOrBefore(stopsNear(location), location), false}); }

TextRange TextEntry::selectedRange() const {
    const size_t start = std::min(anchor_, caret_.location);
    return {start, std::max(anchor_, caret_.location) - start};
}

Rect TextEntry::caretRect() const {
    const CaretLayout layout = caretLayout();
    Rect caret = onWholeLine(layoutCaretRect(layout, caretPosition(layout)), layout.laidOut(), layout.font);
    caret.x += layout.origin.x;
    caret.y += layout.origin.y;
    if (!marked_.empty()) {
        const Rect box = markedRect(layout);
        caret.x = box.x + TextMeasurer::current().measure(std::string_view(marked_).substr(0, markedCaret_), layout.font).width;
    }
    const double centred = caret.x - kCaretWidth / 2;
    const double x = std::max(layout.area.x, std::min(centred, layout.area.maxX() - kCaretWidth));
    return {x, caret.y, kCaretWidth, caret.height};
}

Rect TextEntry::caretRectInWindow() const {
    const Rect caret = caretRect();
    const Rect shown = marked_.empty() ? caret : markedRect(caretLayout()).unite(caret);
    return entryView().convertRectTo(shown, nullptr);
}

void TextEntry::insertText(const std::string& utf8) {
    marked_.clear();
    markedCaret_ = 0;
    // Well-formed only: the entries count their places in the text's UTF-16 units. Refused, the
    // composition went all the same.
    if (!replace(selectedRange(), foundation::utf::sanitized(utf8))) caretDidMove();
}

void TextEntry::deleteBackward() {
    if (const TextRange selected = selectedRange(); selected.length > 0) {
        replace(selected, "");
        return;
    }
    const std::vector<size_t> stops = stopsNear(caret_.location);
    const auto after = std::lower_bound(stops.begin(), stops.end(), caret_.location);
    if (after == stops.begin()) return;
    const size_t start = *(after - 1);
    replace({start, caret_.location - start}, "");
}

void TextEntry::deleteForward() {
    if (const TextRange selected = selectedRange(); selected.length > 0) {
        replace(selected, "");
        return;
    }
    const std::vector<size_t> stops = stopsNear(caret_.location);
    const auto next = std::upper_bound(stops.begin(), stops.end(), caret_.location);
    if (next == stops.end()) return;
    replace({caret_.location, *next - caret_.location}, "");
}

void TextEntry::moveCaret(CaretMove move, bool extendSelection) {
    const TextRange selected = selectedRange();
    // A selection's arrow ends it at that side.
    if (!extendSelection && selected.length > 0 && (move == CaretMove::Left || move == CaretMove::Right))
        return moveTo({move == CaretMove::Left ? selected.location : selected.location + selected.length, false});
    moveTo(caretAfter(move), extendSelection);
}

void TextEntry::perform(EditCommand command) {
    const TextRange selected = selectedRange();
    const std::string& text = editedText();
    switch (command) {
        case EditCommand::SelectAll:
            anchor_ = 0;
            caret_ = {textLength(), false};
            caretDidMove();
            return;
        case EditCommand::Copy:
        case EditCommand::Cut: {
            if (isSecret() || selected.length == 0) return;
            const size_t from = byteOfLocation(selected.location);
            const size_t to = byteOfLocation(selected.location + selected.length);
            Pasteboard::general().setString(foundation::utf::sanitized(std::string_view(text).substr(from, to - from)));
            if (command == EditCommand::Cut) replace(selected, "");
            return;
        }
        case EditCommand::Paste:
            // The desktop's clipboard may hold any bytes: what is not UTF-8 comes as U+FFFD.
            if (const std::string pasted = pastable(foundation::utf::sanitized(Pasteboard::general().string()));
                !pasted.empty())
                replace(selected, pasted);
            return;
    }
}

void TextEntry::setMarkedText(const std::string& utf8, size_t caretInText) {
    marked_ = foundation::utf::sanitized(utf8);
    markedCaret_ = std::min(caretInText, marked_.size());
    while (markedCaret_ > 0 && (static_cast<unsigned char>(marked_[markedCaret_]) & 0xC0) == 0x80) --markedCaret_;
    caretDidMove();
}

Rect TextEntry::layoutCaretRect(const CaretLayout& layout, TextPosition position) const {
    const size_t index = std::clamp(position.index, layout.laidFrom, layout.laidTo) - layout.laidFrom;
    return TextMeasurer::current().caretRect(layout.laidOut(), {index, position.atLineEnd}, layout.font,
                                             layout.request, layout.alignment);
}

TextPosition TextEntry::layoutPositionAt(const CaretLayout& layout, Point point) const {
    TextPosition at = TextMeasurer::current().positionAt(layout.laidOut(), point, layout.font, layout.request,
                                                         layout.alignment);
    at.index += layout.laidFrom;
    return at;
}

size_t TextEntry::byteOfLocation(size_t location) const { return offsets_->byteOf(editedText(), location); }

size_t TextEntry::locationOfByte(size_t index) const { return offsets_->locationOf(editedText(), index); }

size_t TextEntry::textLength() const { return offsets_->length(); }

void TextEntry::textWasSet() { offsets_->reset(editedText()); }

void TextEntry::editText(std::string& text, size_t start, size_t end, std::string_view replacement) {
    offsets_->replace(text, start, end, replacement);
}

void TextEntry::placeCaretAfterEdit(size_t location) {
    caret_ = {location, false};
    anchor_ = location;
}

void TextEntry::tapped(Point point, int tapCount) {
    const CaretLayout layout = caretLayout();
    const Caret touched = caretAt(layout, layoutPositionAt(layout, {point.x - layout.origin.x, point.y - layout.origin.y}));
    const Caret before = caret_;
    const size_t anchorBefore = anchor_;
    const bool extend = Keyboard::isShiftHeld() && Keyboard::activeInput() == this;
    caret_ = touched;
    if (!extend) anchor_ = touched.location;
    if (tapCount >= 2 && !extend && !layout.masked()) {
        // The word under the finger (a secret's dots have none: the caret stays where it fell): the
        // character before the caret's place when the finger was left of it.
        size_t under = touched.location;
        if (layoutCaretRect(layout, caretPosition(layout)).x + layout.origin.x > point.x && under > 0)
            under = caretAfter(CaretMove::Left).location;
        std::pair<size_t, size_t> word;
        sliceAbout(under, [&](const Slice& slice) {
            word = pango_text::wordAround(slice.text, under - slice.before);
            // A word that runs to a cut of the slice may go on past it.
            if ((word.first == 0 && !slice.atStart) || (word.second == slice.units && !slice.atEnd)) return false;
            word = {word.first + slice.before, word.second + slice.before};
            return true;
        });
        const auto [start, end] = word;
        anchor_ = stopAtOrBefore(stopsNear(start), start);
        caret_ = {stopAtOrBefore(stopsNear(end), end), false};
    }
    if (!takeFocus()) {
        caret_ = before;
        anchor_ = anchorBefore;
        return;
    }
    caretDidMove();
}

void TextEntry::editingDidEnd() {
    anchor_ = caret_.location;
    marked_.clear();
    markedCaret_ = 0;
}

void TextEntry::drawSelection(Context& context) const {
    const TextRange selected = selectedRange();
    if (selected.length == 0) return;
    const CaretLayout layout = caretLayout();
    const Rect first = layoutCaretRect(layout, {shownIndex(layout, selected.location), false});
    const Rect last = layoutCaretRect(layout, {shownIndex(layout, selected.location + selected.length), true});
    const double left = layout.area.x - layout.origin.x, right = layout.area.maxX() - layout.origin.x;
    std::vector<Rect> rows;
    if (last.y <= first.y) {
        rows.push_back({first.x, first.y, last.x - first.x, first.height});
    } else {
        // The first line from the selection's start, the lines between whole, the last to its end.
        rows.push_back({first.x, first.y, right - first.x, first.height});
        if (last.y > first.maxY()) rows.push_back({left, first.maxY(), right - left, last.y - first.maxY()});
        rows.push_back({left, last.y, last.x - left, last.height});
    }
    context.save();
    context.clipToRect(layout.area);
    context.setFillColor(kSelectionColor);
    for (const Rect& row : rows) context.fillRect(row.offsetBy(layout.origin.x, layout.origin.y));
    context.restore();
}

void TextEntry::drawCaret(Context& context) const {
    if (!marked_.empty()) {
        // Over the text at the caret, underlined, as the input method composes it.
        const CaretLayout layout = caretLayout();
        const Rect box = markedRect(layout);
        context.setFillColor(kMarkedBackground);
        context.fillRect(box);
        context.drawText(marked_, box, layout.font, kMarkedColor, TextAlignment::Left, 1, LineBreakMode::Clip);
        context.setFillColor(kMarkedColor);
        context.fillRect({box.x, box.maxY() - 1, box.width, 1});
    }
    context.setFillColor(kCaretColor);
    context.fillRect(caretRect());
}

Rect TextEntry::markedRect(const CaretLayout& layout) const {
    const Rect caret = onWholeLine(layoutCaretRect(layout, caretPosition(layout)), layout.laidOut(), layout.font);
    const double width = TextMeasurer::current().measure(marked_, layout.font).width;
    // Kept inside the text's area where it fits, else from the area's left.
    const double x = std::max(layout.area.x, std::min(layout.origin.x + caret.x, layout.area.maxX() - width));
    return {x, layout.origin.y + caret.y, width, caret.height};
}

TextEntry::Caret TextEntry::caretAt(const CaretLayout& layout, TextPosition position) const {
    const size_t location = locationOfShown(layout, position.index);
    const size_t stop = stopAtOrBefore(stopsNear(location), location);
    return {stop, position.atLineEnd && stop == location};
}

TextEntry::Caret TextEntry::caretAfter(CaretMove move) const {
    const size_t end = textLength();
    if (move == CaretMove::Left || move == CaretMove::Right) {
        const std::vector<size_t> stops = stopsNear(caret_.location);
        if (move == CaretMove::Left) {
            const auto after = std::lower_bound(stops.begin(), stops.end(), caret_.location);
            return {after == stops.begin() ? 0 : *(after - 1), false};
        }
        const auto next = std::upper_bound(stops.begin(), stops.end(), caret_.location);
        return {next == stops.end() ? end : *next, false};
    }
    // The others go by the lines as laid out.
    const CaretLayout layout = caretLayout();
    const Rect here = layoutCaretRect(layout, caretPosition(layout));
    const double middle = here.y + here.height / 2;
    switch (move) {
        case CaretMove::Up:
            // From the first line: to the start of the text.
            if (here.y < here.height / 2) return {0, false};
            return caretAt(layout, layoutPositionAt(layout, {here.x, here.y - here.height / 2}));
        case CaretMove::Down: {
            const TextPosition below = layoutPositionAt(layout, {here.x, here.maxY() + here.height / 2});
            // From the last line: to the end of the text.
            if (layoutCaretRect(layout, below).y < middle) return {end, false};
            return caretAt(layout, below);
        }
        case CaretMove::LineStart: return caretAt(layout, layoutPositionAt(layout, {-kFar, middle}));
        case CaretMove::LineEnd: return caretAt(layout, layoutPositionAt(layout, {kFar, middle}));
        case CaretMove::Left:
        case CaretMove::Right: break;
    }
    return caret_;
}

TextPosition TextEntry::caretPosition(const CaretLayout& layout) const {
    return {shownIndex(layout, caret_.location), caret_.atLineEnd};
}

void TextEntry::moveTo(Caret caret, bool extendSelection) {
    caret_ = caret;
    if (!extendSelection) anchor_ = caret.location;
    caretDidMove();
}

std::vector<size_t> TextEntry::stopsNear(size_t location) const {
    std::vector<size_t> stops;
    sliceAbout(location, [&](const Slice& slice) {
        stops = pango_text::caretStopsAround(slice.text, location - slice.before);
        // Stops that reach a cut of the slice may be set otherwise in the whole text.
        if ((stops.front() == 0 && !slice.atStart) || (stops.back() == slice.units && !slice.atEnd)) return false;
        for (size_t& stop : stops) stop += slice.before;
        return true;
    });
    return stops;
}

void TextEntry::sliceAbout(size_t location, const std::function<bool(const Slice&)>& answers) const {
    const std::string_view text = editedText();
    const size_t at = byteOfLocation(location);
    for (size_t reach = kSliceReach;; reach *= 2) {
        const size_t from = characterStartAtOrBefore(text, at > reach ? at - reach : 0);
        const size_t to = characterStartAtOrAfter(text, at + std::min(reach, text.size() - at));
        const size_t before = locationOfByte(from);
        const Slice slice{text.substr(from, to - from), before, locationOfByte(to) - before, from == 0, to == text.size()};
        if (answers(slice) || (slice.atStart && slice.atEnd)) return;
    }
}

std::shared_ptr<const TextEntry::SecretDots> TextEntry::secretDotsAbout(size_t location, size_t characters) const {
    auto dots = std::make_shared<SecretDots>();
    sliceAbout(location, [&](const Slice& slice) {
        const std::vector<size_t> stops = pango_text::caretStops(slice.text);
        // The stops at the slice's cuts may be set otherwise in the whole text, but for its ends.
        const size_t end = stops.size() - 1;
        const size_t first = slice.atStart ? 0 : 1;
        const size_t last = slice.atEnd ? end : end - std::min<size_t>(end, 1);
        const auto after = std::upper_bound(stops.begin(), stops.end(), location - slice.before);
        const size_t at = size_t(after - stops.begin()) - 1;   // the stop at or before the location
        if (last < first || at < first || at > last) return false;
        const bool reachesBefore = slice.atStart || at - first >= characters;
        const bool reachesAfter = slice.atEnd || last - at >= characters;
        if (!reachesBefore || !reachesAfter) return false;
        const size_t from = at - std::min(at - first, characters), to = at + std::min(last - at, characters);
        for (size_t i = from; i <= to; ++i) dots->stops.push_back(stops[i] + slice.before);
        dots->before = from > 0 || !slice.atStart;
        dots->after = to + 1 < stops.size() || !slice.atEnd;
        return true;
    });
    const size_t count = dots->stops.size() - 1 + dots->before + dots->after;
    for (size_t i = 0; i < count; ++i) dots->shown += kSecretDot;
    return dots;
}

size_t TextEntry::shownIndex(const CaretLayout& layout, size_t location) const {
    if (!layout.masked()) return byteOfLocation(location);
    // One dot for each character before the location; the text before (after) the dots' stretch
    // at the start (end) of the dot that stands for it.
    const SecretDots& dots = *layout.dots;
    if (location < dots.stops.front()) return 0;
    if (location > dots.stops.back()) return dots.shown.size();
    const auto after = std::upper_bound(dots.stops.begin(), dots.stops.end(), location);
    const size_t characters = size_t(after - dots.stops.begin()) - 1;
    return (characters + dots.before) * std::strlen(kSecretDot);
}

size_t TextEntry::locationOfShown(const CaretLayout& layout, size_t index) const {
    if (!layout.masked()) return locationOfByte(index);
    const SecretDots& dots = *layout.dots;
    size_t dot = index / std::strlen(kSecretDot);
    if (dots.before) {
        if (dot == 0) return 0;
        --dot;
    }
    return dot < dots.stops.size() ? dots.stops[dot] : textLength();
}

}  // namespace ui
