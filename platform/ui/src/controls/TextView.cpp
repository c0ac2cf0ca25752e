#include "ui/TextView.h"

#include <foundation/NotificationCenter.h>
#include <foundation/Utf.h>

#include <algorithm>
#include <cmath>

#include "ui/Context.h"
#include "ui/Touch.h"

namespace ui {
namespace {
void post(const char* name, const void* sender) { foundation::NotificationCenter::defaultCenter().post(name, sender); }
}  // namespace

TextView::TextView(const Rect& frame) : ScrollView(frame) {
    setBackgroundColor(Color::whiteColor());
    updateContentSize();
}

TextView::~TextView() { Keyboard::forget(*this); }

void TextView::setDelegate(const std::shared_ptr<TextViewDelegate>& d) {
    delegate_ = d;
    ScrollView::setDelegate(d);
}

void TextView::setText(const std::string& text) {
    text_ = text;
    placeCaretAfterEdit(foundation::utf::utf16Length(text_));
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setFont(const Font& f) {
    font_ = f;
    updateContentSize();
    setNeedsDisplay();
}

void TextView::boundsSizeDidChange(Size oldSize) {
    ScrollView::boundsSizeDidChange(oldSize);
    updateContentSize();
}

void TextView::updateContentSize() {
    const double width = bounds().width - inset_.left - inset_.right;
    const Size s = TextMeasurer::current().measure(text_, font_, {std::max(1.0, width), 0, LineBreakMode::WordWrap});
    setContentSize({bounds().width, s.height + inset_.top + inset_.bottom});
}

TextEntry::CaretLayout TextView::caretLayout() const {
    const double width = bounds().width - inset_.left - inset_.right;
    const Rect area{inset_.left, inset_.top, width, contentSize().height - inset_.top - inset_.bottom};
    return {text_, font_, {std::max(1.0, width), 0, LineBreakMode::WordWrap}, alignment_, area.origin(), area};
}

void TextView::scrollCaretIntoView() {
    // The caret's line, with the insets.
    const Rect caret = caretRect();
    const double caretTop = caret.y - inset_.top;
    const double caretBottom = std::ceil(caret.maxY()) + inset_.bottom;
    Point offset = contentOffset();
    offset.y = std::min(std::max(offset.y, caretBottom - bounds().height), caretTop);
    offset.y = std::clamp(offset.y, minimumContentOffset().y, maximumContentOffset().y);
    if (offset.y != contentOffset().y) setContentOffset(offset);
}

bool TextView::canBecomeFirstResponder() const {
    if (!editable_) return false;
    auto d = delegate();
    return !d || d->textViewShouldBeginEditing(const_cast<TextView&>(*this));
}

bool TextView::canResignFirstResponder() const {
    auto d = delegate();
    return !d || d->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder() {
    auto keep = weak_from_this().lock();
    Keyboard::inputDidBegin(*this);
    scrollCaretIntoView();
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
    post(kTextViewTextDidBeginEditingNotification, this);
    setNeedsDisplay();
}

void TextView::didResignFirstResponder() {
    auto keep = weak_from_this().lock();
    Keyboard::inputDidEnd(*this);
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
    post(kTextViewTextDidEndEditingNotification, this);
    setNeedsDisplay();
}

void TextView::touchesEnded(const TouchSet& touches, const Event& event) {
    ScrollView::touchesEnded(touches, event);
    if (editable_ && !touches.empty()) tapped(touches.front()->locationInView(this));
}

void TextView::caretDidMove() {
    scrollCaretIntoView();
    setNeedsDisplay();
}

bool TextView::replace(TextRange range, const std::string& replacement) {
    if (auto d = delegate(); d && !d->shouldChangeTextInRange(*this, range, replacement)) return false;
    const size_t length = foundation::utf::utf16Length(text_);
    const std::string head = foundation::utf::utf16Substring(text_, 0, range.location) + replacement;
    text_ = head + foundation::utf::utf16Substring(text_, range.location + range.length, length);
    placeCaretAfterEdit(foundation::utf::utf16Length(head));
    updateContentSize();
    if (isFirstResponder()) scrollCaretIntoView();
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidChange(*this);
    post(kTextViewTextDidChangeNotification, this);
    return true;
}

void TextView::draw(Context& context, const Rect&) {
    const CaretLayout layout = caretLayout();
    context.drawText(text_, layout.area, font_, textColor_, alignment_, 0, LineBreakMode::WordWrap);
    if (isFirstResponder()) drawCaret(context);
}

}  // namespace ui
