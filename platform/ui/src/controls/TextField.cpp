#include "ui/TextField.h"

#include "ui/TextMeasurer.h"

#include <foundation/NotificationCenter.h>
#include <foundation/Utf.h>

#include "ui/Context.h"

namespace ui {
namespace {

const Color kPlaceholderColor = Color::withWhite(0.7);
const Color kCaretColor = Color::withRGB(0, 122 / 255.0, 1);

void post(const char* name, const void* sender) { foundation::NotificationCenter::defaultCenter().post(name, sender); }

// One bullet per character.
std::string masked(const std::string& text) {
    std::string out;
    const size_t n = foundation::utf::toUtf16(text).size();
    for (size_t i = 0; i < n; ++i) out += "•";
    return out;
}

}  // namespace

TextField::TextField(const Rect& frame) : Control(frame) { setOpaque(false); }

TextField::~TextField() { Keyboard::forget(*this); }

void TextField::setText(const std::string& text) {
    text_ = text;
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
    if (clearsOnBeginEditing_) text_.clear();
    Keyboard::inputDidBegin(*this);
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    post(kTextFieldTextDidBeginEditingNotification, this);
    setNeedsDisplay();
}

void TextField::didResignFirstResponder() {
    auto keep = weak_from_this().lock();
    Keyboard::inputDidEnd(*this);
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    post(kTextFieldTextDidEndEditingNotification, this);
    setNeedsDisplay();
}

void TextField::touchesEnded(const TouchSet& touches, const Event& event) {
    const bool inside = !touches.empty() && bounds().contains(touches.front()->locationInView(this));
    Control::touchesEnded(touches, event);
    if (inside) becomeFirstResponder();
}

bool TextField::replace(TextRange range, const std::string& replacement) {
    if (auto d = delegate(); d && !d->shouldChangeCharactersInRange(*this, range, replacement)) return false;
    const size_t length = foundation::utf::utf16Length(text_);
    const std::string head = foundation::utf::utf16Substring(text_, 0, range.location);
    const std::string tail = foundation::utf::utf16Substring(text_, range.location + range.length, length);
    text_ = head + replacement + tail;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
    post(kTextFieldTextDidChangeNotification, this);
    return true;
}

void TextField::insertText(const std::string& utf8) {
    replace({foundation::utf::utf16Length(text_), 0}, utf8);
}

void TextField::deleteBackward() {
    const size_t length = foundation::utf::utf16Length(text_);
    if (length == 0) return;
    // Never split a surrogate pair: the shortened text says where the last character starts.
    const size_t start = foundation::utf::utf16Length(foundation::utf::utf16Substring(text_, 0, length - 1));
    replace({start, length - start}, "");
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
    const Rect area = textRect();
    const bool empty = text_.empty();
    const std::string shown = empty ? placeholder_ : secure_ ? masked(text_) : text_;
    const double lineHeight = TextMeasurer::current().lineHeight(font_);
    const Rect line{area.x, area.y + (area.height - lineHeight) / 2, area.width, lineHeight};
    context.drawText(shown, line, font_, empty ? kPlaceholderColor : textColor_, alignment_, 1,
                     LineBreakMode::TruncateTail);
    if (!isFirstResponder()) return;
    const double width = empty ? 0 : TextMeasurer::current().measure(shown, font_).width;
    context.setFillColor(kCaretColor);
    context.fillRect({std::min(area.x + width + 1, area.maxX() - 2), line.y, 2, lineHeight});
}

}  // namespace ui
