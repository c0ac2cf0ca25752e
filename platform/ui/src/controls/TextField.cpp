#include "ui/TextField.h"

#include "ui/TextMeasurer.h"

#include <foundation/NotificationCenter.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "controls/LineStretch.h"
#include "ui/Context.h"

namespace ui {
namespace {

const Color kPlaceholderColor = Color::withWhite(0.7);
constexpr double kBeyondSight = std::numeric_limits<double>::infinity();
// Beyond any line's end, in points.
constexpr double kPastLineEnd = 100000;

void post(const char* name, const void* sender) { foundation::NotificationCenter::defaultCenter().post(name, sender); }

// The figures a layout leaves out (a CaretLayout's, a type the entries keep to themselves).
template <class Layout>
Elided elidedOf(const Layout& layout) {
    return {layout.elidedFrom, layout.elidedTo};
}

}  // namespace

TextField::TextField(const Rect& frame) : Control(frame), directions_(std::make_unique<LineDirections>()) {
    setOpaque(false);
}

TextField::~TextField() { Keyboard::forget(*this); }

struct TextField::CaretPlace {
    LineStretch stretch;
    double inStretch = 0;
    double inArea = 0;
};

void TextField::setText(const std::string& text) {
    text_ = text;
    textWasSet();
    directions_->reset(text_);
    placeCaretAfterEdit(textLength());
    scrollAnchor_ = {};
    keepCaretInSight();
    setNeedsDisplay();
}

void TextField::setLeftView(std::shared_ptr<View> view) {
    if (leftView_) leftView_->removeFromSuperview();
    leftView_ = std::move(view);
    if (leftView_) addSubview(leftView_);
    setNeedsLayout();
}

bool TextField::canBecomeFirstResponder() const {
    if (!isEnabled()) return false;
    auto d = delegate();
    return !d || d->textFieldShouldBeginEditing(const_cast<TextField&>(*this));
}

bool TextField::canResignFirstResponder() const {
    auto d = delegate();
    return !d || d->textFieldShouldEndEditing(const_cast<TextField&>(*this));
}

void TextField::didBecomeFirstResponder() {
    auto keep = weak_from_this().lock();
    if (clearsOnBeginEditing_) {
        text_.clear();
        textWasSet();
        directions_->reset(text_);
        placeCaretAfterEdit(0);
    }
    keepCaretInSight();
    Keyboard::inputDidBegin(*this);
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    post(kTextFieldTextDidBeginEditingNotification, this);
    setNeedsDisplay();
}

void TextField::didResignFirstResponder() {
    auto keep = weak_from_this().lock();
    scrollAnchor_ = {};
    editingDidEnd();
    Keyboard::inputDidEnd(*this);
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    post(kTextFieldTextDidEndEditingNotification, this);
    setNeedsDisplay();
}

void TextField::touchesEnded(const TouchSet& touches, const Event& event) {
    const std::optional<Point> at =
        touches.empty() ? std::nullopt : std::optional<Point>(touches.front()->locationInView(this));
    Control::touchesEnded(touches, event);
    if (at && bounds().contains(*at)) tapped(*at, touches.front()->tapCount());
}

bool TextField::replace(TextRange range, const std::string& replacement) {
    if (auto d = delegate(); d && !d->shouldChangeCharactersInRange(*this, range, replacement)) return false;
    if (scrollAnchor_.location > range.location) {
        // The text before the edit keeps its place: the scroll is held by where the edit begins
        // (out of sight on the side the text before the stretch laid out lies on).
        CaretPlace caret;
        const CaretLayout layout = layoutPlacing(&caret);
        const size_t index = shownIndex(layout, range.location);
        const double x = index >= layout.laidFrom
                             ? layout.origin.x + layoutCaretRect(layout, {index, false}).x - layout.area.x
                         : caret.stretch.beforeIsLeft ? -kBeyondSight
                                                      : kBeyondSight;
        scrollAnchor_ = {range.location, x};
    }
    const size_t start = byteOfLocation(range.location);
    const size_t end = byteOfLocation(range.location + range.length);
    editText(text_, start, end, replacement);
    directions_->edited(text_, start, end, start + replacement.size());
    placeCaretAfterEdit(locationOfByte(start + replacement.size()));
    keepCaretInSight();
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
    post(kTextFieldTextDidChangeNotification, this);
    return true;
}

void TextField::caretDidMove() {
    keepCaretInSight();
    setNeedsDisplay();
}

std::string TextField::pastable(const std::string& text) const {
    // One line: the pasted lines follow one another, a space between.
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        line += text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
    }
    return line;
}

void TextField::insertReturn() {
    auto keep = weak_from_this().lock();
    auto d = delegate();
    if (d && !d->textFieldShouldReturn(*this)) return;
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
}

void TextField::clear() {
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return;
    text_.clear();
    textWasSet();
    directions_->reset(text_);
    placeCaretAfterEdit(0);
    scrollAnchor_ = {};
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
}

void TextField::layoutSubviews() {
    if (!leftView_) return;
    const bool editing = isEditing();
    const bool shown = leftViewMode_ == TextFieldViewMode::Always ||
                       (leftViewMode_ == TextFieldViewMode::WhileEditing && editing) ||
                       (leftViewMode_ == TextFieldViewMode::UnlessEditing && !editing);
    leftView_->setHidden(!shown);
    const Rect f = leftView_->frame();
    leftView_->setFrame({0, (bounds().height - f.height) / 2, f.width, f.height});
}

Size TextField::sizeThatFits(Size) const {
    const Size text = TextMeasurer::current().measure(text_.empty() ? placeholder_ : text_, font_);
    const double pad = borderStyle_ == TextBorderStyle::None ? 0 : 7;
    return {text.width + 2 * pad, text.height};
}

Rect TextField::textRect() const {
    Rect r = bounds();
    const double pad = borderStyle_ == TextBorderStyle::None ? 0 : 7;
    double left = pad;
    if (leftView_ && !leftView_->isHidden()) left = std::max(left, leftView_->frame().maxX());
    return {r.x + left, r.y, r.width - left - pad, r.height};
}

void TextField::draw(Context& context, const Rect&) {
    const Rect b = bounds();
    switch (borderStyle_) {
        case TextBorderStyle::RoundedRect:
            context.setFillColor(Color::whiteColor());
            context.setStrokeColor(Color::withWhite(0.8));
            context.setLineWidth(1);
            context.beginPath();
            context.addRoundedRect(b.insetBy(0.5, 0.5), 5);
            context.fillAndStrokePath();
            break;
        case TextBorderStyle::Line:
        case TextBorderStyle::Bezel:
            context.setStrokeColor(Color::blackColor());
            context.setLineWidth(1);
            context.strokeRect(b.insetBy(0.5, 0.5));
            break;
        case TextBorderStyle::None: break;
    }
    const CaretLayout layout = caretLayout();
    const double lineHeight = TextMeasurer::current().lineHeight(font_);
    if (text_.empty()) {
        // A composition in an empty field shows instead of the placeholder.
        if (markedText().empty())
            context.drawText(placeholder_, {layout.area.x, layout.origin.y, layout.area.width, lineHeight}, font_,
                             kPlaceholderColor, alignment_, 1, LineBreakMode::TruncateTail);
    } else {
        if (isFirstResponder()) drawSelection(context);
        context.save();
        context.clipToRect(layout.area);
        const FramedStretch laid =
            framedStretch(layout.shown, lineDirection(layout), layout.laidFrom, layout.laidTo, elidedOf(layout));
        context.drawText(laid.text(), {layout.origin.x, layout.origin.y, layout.request.maxWidth, lineHeight},
                         font_, textColor_, layout.alignment, layout.request.maxLines, layout.request.lineBreak);
        context.restore();
    }
    if (isFirstResponder()) drawCaret(context);
}

TextEntry::CaretLayout TextField::unscrolledLayout(bool& fits) const {
    const Rect area = textRect();
    const double lineHeight = TextMeasurer::current().lineHeight(font_);
    CaretLayout layout;
    if (secure_) {
        // The dots about the caret while it shows, else about the start: as many to either side as
        // fill the field and what a scroll brings into it first.
        const double dot = std::max(1.0, TextMeasurer::current().measure(kSecretDot, font_).width);
        const auto characters = size_t(std::ceil(placeReach(area) / dot)) + 1;
        layout.dots = secretDotsAbout(isFirstResponder() ? caretLocation() : 0, characters);
        layout.shown = layout.dots->shown;
    } else {
        layout.shown = text_;
    }
    layout.font = font_;
    layout.request = {area.width, 1, LineBreakMode::TruncateTail};
    layout.alignment = alignment_;
    layout.origin = {area.x, area.y + (area.height - lineHeight) / 2};
    layout.area = area;
    // Edited, a text longer than the field scrolls: its start need not be laid out (where a run set
    // the other way reaches there from the text's end, that would be the whole line).
    const double margin = 2 * font_.pointSize();
    if (isFirstResponder() && !layout.masked() && lineIsWiderThan(layout.shown, area.width + margin, font_)) {
        layout.laidTo = layout.shown.size();
        fits = false;
        return layout;
    }
    // A text longer than the field: only its start shows, cut short by the ellipsis.
    const LineStart start = lineStartShownIn(layout.shown, lineDirection(layout), area.width, margin, font_);
    layout.laidTo = start.end;
    layout.elidedFrom = start.elided.from;
    layout.elidedTo = start.elided.to;
    fits = start.fits;
    return layout;
}

TextEntry::CaretLayout TextField::caretLayout() const { return layoutPlacing(nullptr); }

TextEntry::CaretLayout TextField::layoutPlacing(CaretPlace* place) const {
    bool fits = true;
    CaretLayout layout = unscrolledLayout(fits);
    if (!scrolls(fits)) return layout;
    // Scrolled: the stretch about the caret, moved to where the caret shows.
    const CaretPlace caret = placeCaret(layout);
    if (place) *place = caret;
    layout.laidFrom = caret.stretch.from;
    layout.laidTo = caret.stretch.to;
    layout.elidedFrom = caret.stretch.elided.from;
    layout.elidedTo = caret.stretch.elided.to;
    layout.request = shownStretchRequest(caret.stretch.width);
    layout.alignment = shownStretchAlignment(lineDirection(layout));
    layout.origin.x = layout.area.x + caret.inArea - caret.inStretch;
    return layout;
}

TextField::CaretPlace TextField::placeCaret(const CaretLayout& layout) const {
    const std::string_view shown = layout.shown;
    const LineDirection direction = lineDirection(layout);
    const size_t caret = caretPosition(layout).index;
    // What shows to either side of the caret lies in the stretch, and the place the scroll is
    // held by where it could matter.
    CaretPlace place{stretchAboutCaret(layout, caret)};
    const LineStretch& stretch = place.stretch;
    place.inStretch = xInStretch(shown, direction, stretch, caret, font_);
    // As little scrolled as shows the caret: where the anchor shows, moved by the text between
    // (an anchor out of the stretch lies on the side its text lies on).
    const size_t anchor = shownIndex(layout, scrollAnchor_.location);
    double x = (anchor < stretch.from) == stretch.beforeIsLeft ? kBeyondSight : -kBeyondSight;
    if (anchor >= stretch.from && anchor <= stretch.to)
        x = scrollAnchor_.x + place.inStretch - xInStretch(shown, direction, stretch, anchor, font_);
    const double shownWidth = std::max(0.0, layout.area.width - kCaretWidth);
    x = std::clamp(x, 0.0, shownWidth);
    // Neither end of the line scrolled in past the area's edge.
    const double before = stretch.holdsLeftEnd ? place.inStretch : kBeyondSight;
    const double after = stretch.holdsRightEnd ? stretch.width - place.inStretch : kBeyondSight;
    const double least = std::min(shownWidth - after, before);
    place.inArea = std::clamp(x, least, before);
    return place;
}

LineStretch TextField::stretchAboutCaret(const CaretLayout& layout, size_t caret) const {
    if (layout.masked()) {
        // The dots laid out: those but the ones standing for the text beyond them.
        const size_t dot = std::strlen(kSecretDot);
        return stretchBetween(layout.shown, layout.dots->before ? dot : 0,
                              layout.shown.size() - (layout.dots->after ? dot : 0), font_);
    }
    return stretchAbout(layout.shown, lineDirection(layout), caret, placeReach(layout.area), font_);
}

LineDirection TextField::lineDirection(const CaretLayout& layout) const {
    return layout.masked() ? LineDirection{} : directions_->direction(text_);
}

void TextField::keepCaretInSight() {
    bool fits = true;
    const CaretLayout layout = unscrolledLayout(fits);
    scrollAnchor_ = scrolls(fits) ? ScrollAnchor{caretLocation(), placeCaret(layout).inArea} : ScrollAnchor{};
}

Rect TextField::layoutCaretRect(const CaretLayout& layout, TextPosition position) const {
    const FramedStretch laid =
        framedStretch(layout.shown, lineDirection(layout), layout.laidFrom, layout.laidTo, elidedOf(layout));
    const size_t index = std::clamp(position.index, layout.laidFrom, layout.laidTo);
    return TextMeasurer::current().caretRect(laid.text(), {laid.framedIndex(index), position.atLineEnd}, layout.font,
                                             layout.request, layout.alignment);
}

TextPosition TextField::layoutPositionAt(const CaretLayout& layout, Point point) const {
    const LineDirection direction = lineDirection(layout);
    if (isFirstResponder() && (layout.laidFrom > 0 || layout.laidTo < layout.shown.size())) {
        const FramedStretch shown =
            FramedStretch::frame(layout.shown, direction.rightToLeft, layout.laidFrom, layout.laidTo,
                                 StretchUseKind::OneLine, {direction.letters, layout.shown, 0}, elidedOf(layout));
        if (point.x < 0 && !shown.holdsLeftEnd()) return placeAtLineEnd(layout, true, point.y);
        if (point.x > layout.request.maxWidth && !shown.holdsRightEnd()) return placeAtLineEnd(layout, false, point.y);
    }
    const FramedStretch laid = framedStretch(layout.shown, direction, layout.laidFrom, layout.laidTo, elidedOf(layout));
    TextPosition at = TextMeasurer::current().positionAt(laid.text(), point, layout.font, layout.request,
                                                         layout.alignment);
    at.index = laid.paragraphIndex(at.index);
    return at;
}

TextPosition TextField::placeAtLineEnd(const CaretLayout& layout, bool left, double y) const {
    // A secret's dots stand for the text beyond them in order.
    if (layout.masked()) return {left ? 0 : layout.shown.size(), false};
    // Found in the stretch about the text's end on that side, or in the whole line where that one
    // does not hold the line's end (a run set the other way reaching there).
    const LineDirection direction = lineDirection(layout);
    const size_t end = left != direction.rightToLeft ? 0 : layout.shown.size();
    LineStretch stretch = stretchAbout(layout.shown, direction, end, placeReach(layout.area), font_);
    if (!(left ? stretch.holdsLeftEnd : stretch.holdsRightEnd)) stretch = {0, layout.shown.size(), 0, false, false, true, {}};
    const FramedStretch laid = framedStretch(layout.shown, direction, stretch.from, stretch.to, stretch.elided);
    const TextPosition at = TextMeasurer::current().positionAt(laid.text(), {left ? -kPastLineEnd : kPastLineEnd, y}, layout.font,
                                                               kLineStretchRequest, TextAlignment::Left);
    return {laid.paragraphIndex(at.index), false};
}

}  // namespace ui
