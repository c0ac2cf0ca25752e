#include "ui/TextView.h"

#include <foundation/NotificationCenter.h>
#include <foundation/Utf.h>

#include <algorithm>
#include <cmath>

#include <pango/pango.h>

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
    layOutParagraphs();
    setNeedsDisplay();
}

void TextView::setFont(const Font& f) {
    font_ = f;
    layOutParagraphs();
    setNeedsDisplay();
}

void TextView::boundsSizeDidChange(Size oldSize) {
    ScrollView::boundsSizeDidChange(oldSize);
    updateContentSize();
}

TextLayoutRequest TextView::paragraphRequest() const {
    return {std::max(1.0, bounds().width - inset_.left - inset_.right), 0, LineBreakMode::WordWrap};
}

std::string_view TextView::paragraphText(const Paragraph& paragraph) const {
    return std::string_view(text_).substr(paragraph.start, paragraph.length);
}

TextView::Paragraph TextView::measured(size_t start, size_t length) const {
    Paragraph paragraph{start, length, 0, 0};
    // To the bottom of its last line, unrounded: paragraphs follow one another as the lines of one
    // layout do (an empty one is a line high).
    const Rect end = TextMeasurer::current().caretRect(paragraphText(paragraph), {length, false}, font_,
                                                       paragraphRequest(), alignment_);
    paragraph.height = end.maxY();
    return paragraph;
}

std::vector<TextView::Paragraph> TextView::paragraphsFrom(size_t begin, size_t until) const {
    std::vector<Paragraph> paragraphs;
    for (size_t from = begin;;) {
        // Where Pango ends a paragraph: "\n", "\r", "\r\n" or U+2029.
        int delimiter = 0, next = 0;
        pango_find_paragraph_boundary(text_.data() + from, int(text_.size() - from), &delimiter, &next);
        paragraphs.push_back(measured(from, size_t(delimiter)));
        if (from + size_t(delimiter) >= until || next == delimiter) break;
        from += size_t(next);
    }
    return paragraphs;
}

void TextView::layOutParagraphs() {
    laidOutWidth_ = paragraphRequest().maxWidth;
    paragraphs_ = paragraphsFrom(0, text_.size());
    updateContentSize();
}

void TextView::layOutParagraphsAfterEdit(size_t start, size_t oldEnd, size_t newEnd) {
    // The paragraphs the edit touched and one on either side, where a line break may have joined
    // the one it ends (a "\r" that met a "\n").
    const size_t first = std::max<size_t>(paragraphAtByte(start), 1) - 1;
    const size_t last = std::min(paragraphAtByte(oldEnd) + 1, paragraphs_.size() - 1);
    const Paragraph& lastBefore = paragraphs_[last];
    const size_t until = lastBefore.start + lastBefore.length + newEnd - oldEnd;   // its end, shifted
    const std::vector<Paragraph> replaced = paragraphsFrom(paragraphs_[first].start, until);
    for (size_t i = last + 1; i < paragraphs_.size(); ++i) paragraphs_[i].start += newEnd - oldEnd;
    paragraphs_.erase(paragraphs_.begin() + std::ptrdiff_t(first), paragraphs_.begin() + std::ptrdiff_t(last) + 1);
    paragraphs_.insert(paragraphs_.begin() + std::ptrdiff_t(first), replaced.begin(), replaced.end());
    updateContentSize();
}

size_t TextView::paragraphAtByte(size_t index) const {
    const auto after = std::upper_bound(paragraphs_.begin(), paragraphs_.end(), index,
                                        [](size_t i, const Paragraph& p) { return i < p.start; });
    return after == paragraphs_.begin() ? 0 : size_t(after - paragraphs_.begin()) - 1;
}

size_t TextView::paragraphAtHeight(double y) const {
    const auto after = std::upper_bound(paragraphs_.begin(), paragraphs_.end(), y,
                                        [](double at, const Paragraph& p) { return at < p.top; });
    return after == paragraphs_.begin() ? 0 : size_t(after - paragraphs_.begin()) - 1;
}

void TextView::updateContentSize() {
    if (paragraphRequest().maxWidth != laidOutWidth_) return layOutParagraphs();
    double top = 0;
    for (Paragraph& paragraph : paragraphs_) {
        paragraph.top = top;
        top += paragraph.height;
    }
    // An empty text takes no room, as measured.
    const double height = text_.empty() ? 0 : std::ceil(top);
    setContentSize({bounds().width, height + inset_.top + inset_.bottom});
}

Rect TextView::layoutCaretRect(const CaretLayout& layout, TextPosition position) const {
    const Paragraph& paragraph = paragraphs_[paragraphAtByte(position.index)];
    const Rect caret = TextMeasurer::current().caretRect(paragraphText(paragraph),
                                                         {position.index - paragraph.start, position.atLineEnd},
                                                         layout.font, layout.request, layout.alignment);
    return caret.offsetBy(0, paragraph.top);
}

TextPosition TextView::layoutPositionAt(const CaretLayout& layout, Point point) const {
    const Paragraph& paragraph = paragraphs_[paragraphAtHeight(point.y)];
    const TextPosition at = TextMeasurer::current().positionAt(
        paragraphText(paragraph), {point.x, point.y - paragraph.top}, layout.font, layout.request, layout.alignment);
    return {paragraph.start + at.index, at.atLineEnd};
}

TextEntry::CaretLayout TextView::caretLayout() const {
    const TextLayoutRequest request = paragraphRequest();
    const Rect area{inset_.left, inset_.top, request.maxWidth, contentSize().height - inset_.top - inset_.bottom};
    return {text_, false, font_, request, alignment_, area.origin(), area};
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
    editingDidEnd();
    Keyboard::inputDidEnd(*this);
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
    post(kTextViewTextDidEndEditingNotification, this);
    setNeedsDisplay();
}

void TextView::touchesEnded(const TouchSet& touches, const Event& event) {
    ScrollView::touchesEnded(touches, event);
    if (editable_ && !touches.empty()) tapped(touches.front()->locationInView(this), touches.front()->tapCount());
}

void TextView::caretDidMove() {
    scrollCaretIntoView();
    setNeedsDisplay();
}

bool TextView::replace(TextRange range, const std::string& replacement) {
    if (auto d = delegate(); d && !d->shouldChangeTextInRange(*this, range, replacement)) return false;
    const size_t start = foundation::utf::utf16Substring(text_, 0, range.location).size();
    const size_t oldEnd = start + foundation::utf::utf16Substring(text_, range.location, range.length).size();
    text_.replace(start, oldEnd - start, replacement);
    placeCaretAfterEdit(range.location + foundation::utf::utf16Length(replacement));
    layOutParagraphsAfterEdit(start, oldEnd, start + replacement.size());
    if (isFirstResponder()) scrollCaretIntoView();
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidChange(*this);
    post(kTextViewTextDidChangeNotification, this);
    return true;
}

void TextView::draw(Context& context, const Rect&) {
    if (isFirstResponder()) drawSelection(context);
    // The paragraphs in sight.
    const Rect area{inset_.left, inset_.top, paragraphRequest().maxWidth, 0};
    const Rect shown = bounds();
    for (size_t i = paragraphAtHeight(shown.y - area.y); i < paragraphs_.size(); ++i) {
        const Paragraph& paragraph = paragraphs_[i];
        if (area.y + paragraph.top >= shown.maxY()) break;
        context.drawText(paragraphText(paragraph), {area.x, area.y + paragraph.top, area.width, paragraph.height},
                         font_, textColor_, alignment_, 0, LineBreakMode::WordWrap);
    }
    if (isFirstResponder()) drawCaret(context);
}

}  // namespace ui
