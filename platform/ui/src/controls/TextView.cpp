/*
 * A scrolling, editable, multi-line text view that lays out its text only as far as it is needed.
 * Scrolling and resizing lay out lines only down to the bottom in sight, and a change of width
 * relays out the whole text. Edits go through replace: it asks the delegate, turns the UTF-16
 * range into bytes, edits the text and then tells the layout which bytes changed. After that it
 * resizes the content, scrolls to the caret, and tells the delegate and NotificationCenter
 * observers.
 */
#include "ui/TextView.h"

#include <foundation/NotificationCenter.h>

#include <algorithm>
#include <cmath>

#include "controls/TextViewLayout.h"
#include "ui/Context.h"
#include "ui/Touch.h"

namespace ui {
namespace {
void post(const char* name, const void* sender) { foundation::NotificationCenter::defaultCenter().post(name, sender); }
}  // namespace

TextView::TextView(const Rect& frame) : ScrollView(frame), layout_(std::make_unique<TextViewLayout>(text_)) {
    setBackgroundColor(Color::whiteColor());
    layOut();
}

TextView::~TextView() { Keyboard::forget(*this); }

void TextView::setDelegate(const std::shared_ptr<TextViewDelegate>& d) {
    delegate_ = d;
    ScrollView::setDelegate(d);
}

void TextView::setText(const std::string& text) {
    text_ = text;
    textWasSet();
    // New text puts the caret at its end.
    placeCaretAfterEdit(textLength());
    layOut();
    setNeedsDisplay();
}

void TextView::setFont(const Font& f) {
    font_ = f;
    layOut();
    setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    layOut();
    setNeedsDisplay();
}

void TextView::boundsSizeDidChange(Size oldSize) {
    ScrollView::boundsSizeDidChange(oldSize);
    updateContentSize();
    layOutLinesInSight();
}

void TextView::contentOffsetDidChange() {
    ScrollView::contentOffsetDidChange();
    layOutLinesInSight();
}

void TextView::layOutLinesInSight() {
    // Layout coordinates start below the top inset, so the visible bottom is shifted up by it.
    layout_->layOutThroughHeight(bounds().maxY() - inset_.top);
    updateContentSize();
}

TextLayoutRequest TextView::paragraphRequest() const {
    // The width never goes below 1, even when the insets are wider than the view.
    return {std::max(1.0, bounds().width - inset_.left - inset_.right), 0, LineBreakMode::WordWrap};
}

void TextView::layOut() {
    const TextLayoutRequest request = paragraphRequest();
    laidOutWidth_ = request.maxWidth;
    layout_->layOut({font_, request, alignment_});
    updateContentSize();
}

void TextView::updateContentSize() {
    // If the width differs from the last layout, a full layOut runs. It records the new width and
    // calls back here, where the widths now match, so the recursion ends.
    if (paragraphRequest().maxWidth != laidOutWidth_) return layOut();
    // An empty text takes no room, as measured.
    const double height = text_.empty() ? 0 : TextMeasurer::current().heightOfLines(layout_->height());
    setContentSize({bounds().width, height + inset_.top + inset_.bottom});
}

Rect TextView::layoutCaretRect(const CaretLayout&, TextPosition position) const { return layout_->caretRect(position); }

TextPosition TextView::layoutPositionAt(const CaretLayout&, Point point) const { return layout_->positionAt(point); }

TextEntry::CaretLayout TextView::caretLayout() const {
    CaretLayout layout;
    layout.shown = text_;
    layout.laidTo = text_.size();
    layout.font = font_;
    layout.request = paragraphRequest();
    layout.alignment = alignment_;
    // The area's height excludes both insets.
    layout.area = {inset_.left, inset_.top, layout.request.maxWidth, contentSize().height - inset_.top - inset_.bottom};
    layout.origin = layout.area.origin();
    return layout;
}

void TextView::scrollCaretIntoView() {
    // The caret's line, with the insets.
    const Rect caret = caretRect();
    const double caretTop = caret.y - inset_.top;
    const double caretBottom = std::ceil(caret.maxY()) + inset_.bottom;
    Point offset = contentOffset();
    // The view scrolls only as far as needed. With height 300, offset 100 and a caret line
    // spanning 50 to 500 plus an inset of 8, max gives 208 and min then gives 50 minus the top
    // inset, so the top wins.
    offset.y = std::min(std::max(offset.y, caretBottom - bounds().height), caretTop);
    offset.y = std::clamp(offset.y, minimumContentOffset().y, maximumContentOffset().y);
    if (offset.y != contentOffset().y) setContentOffset(offset);
}

bool TextView::canBecomeFirstResponder() const {
    if (!editable_) return false;
    auto d = delegate();
    // With no delegate, editing is allowed.
    return !d || d->textViewShouldBeginEditing(const_cast<TextView&>(*this));
}

bool TextView::canResignFirstResponder() const {
    auto d = delegate();
    return !d || d->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder() {
    // Holds the view alive through the delegate and notification callbacks below, when a
    // shared_ptr owns it.
    auto keep = weak_from_this().lock();
    Keyboard::inputDidBegin(*this);
    scrollCaretIntoView();
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
    post(kTextViewTextDidBeginEditingNotification, this);
    setNeedsDisplay();
}

void TextView::didResignFirstResponder() {
    auto keep = weak_from_this().lock();
    editingDidEnd();
    Keyboard::inputDidEnd(*this);
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
    post(kTextViewTextDidEndEditingNotification, this);
    setNeedsDisplay();
}

void TextView::touchesEnded(const TouchSet& touches, const Event& event) {
    ScrollView::touchesEnded(touches, event);
    // Only the first touch positions the caret.
    if (editable_ && !touches.empty()) tapped(touches.front()->locationInView(this), touches.front()->tapCount());
}

void TextView::caretDidMove() {
    scrollCaretIntoView();
    setNeedsDisplay();
}

bool TextView::replace(TextRange range, const std::string& replacement) {
    if (auto d = delegate(); d && !d->shouldChangeTextInRange(*this, range, replacement)) return false;
    const size_t start = byteOfLocation(range.location);
    const size_t oldEnd = byteOfLocation(range.location + range.length);
    // Lines through the old end are laid out while the layout can still read the old bytes.
    layout_->layOutThroughByte(oldEnd);
    editText(text_, start, oldEnd, replacement);
    // The caret goes just after the inserted bytes, converted back to UTF-16 units in the new
    // text.
    placeCaretAfterEdit(locationOfByte(start + replacement.size()));
    layout_->edited(start, oldEnd, start + replacement.size());
    // The content size is updated before scrolling, so the clamp in scrollCaretIntoView uses the
    // new limits.
    updateContentSize();
    if (isFirstResponder()) scrollCaretIntoView();
    layOutLinesInSight();
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidChange(*this);
    post(kTextViewTextDidChangeNotification, this);
    return true;
}

void TextView::draw(Context& context, const Rect&) {
    // The selection is drawn under the text and the caret over it.
    if (isFirstResponder()) drawSelection(context);
    // The lines in sight.
    const Rect shown = bounds();
    layout_->draw(context, {inset_.left, inset_.top}, shown.y - inset_.top, shown.maxY() - inset_.top, textColor_);
    if (isFirstResponder()) drawCaret(context);
}

}  // namespace ui
