#include "ui/TextField.h"

#include "ui/TextMeasurer.h"

#include <foundation/NotificationCenter.h>
#include <foundation/Utf.h>

#include <algorithm>
#include <optional>

#include "draw/PangoText.h"
#include "ui/Context.h"

namespace ui {
namespace {

const Color kPlaceholderColor = Color::withWhite(0.7);

void post(const char* name, const void* sender) { foundation::NotificationCenter::defaultCenter().post(name, sender); }

// One dot per character, as the caret passes them: an emoji or an accented letter is one.
std::string masked(const std::string& text) {
    std::string out;
    const size_t characters = pango_text::caretStops(text).size() - 1;
    for (size_t i = 0; i < characters; ++i) out += TextEntry::kSecretDot;
    return out;
}

}  // namespace

TextField::TextField(const Rect& frame) : Control(frame) { setOpaque(false); }

TextField::~TextField() { Keyboard::forget(*this); }

void TextField::setText(const std::string& text) {
    text_ = text;
    placeCaretAfterEdit(foundation::utf::utf16Length(text_));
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
    scrollX_ = 0;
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
    const size_t length = foundation::utf::utf16Length(text_);
    const std::string head = foundation::utf::utf16Substring(text_, 0, range.location);
    const std::string tail = foundation::utf::utf16Substring(text_, range.location + range.length, length);
    text_ = head + replacement + tail;
    placeCaretAfterEdit(foundation::utf::utf16Length(head + replacement));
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
    placeCaretAfterEdit(0);
    scrollX_ = 0;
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
        context.drawText(placeholder_, {layout.area.x, layout.origin.y, layout.area.width, lineHeight}, font_,
                         kPlaceholderColor, alignment_, 1, LineBreakMode::TruncateTail);
    } else {
        if (isFirstResponder()) drawSelection(context);
        context.save();
        context.clipToRect(layout.area);
        context.drawText(layout.shown, {layout.origin.x, layout.origin.y, layout.request.maxWidth, lineHeight}, font_,
                         textColor_, layout.alignment, layout.request.maxLines, layout.request.lineBreak);
        context.restore();
    }
    if (isFirstResponder()) drawCaret(context);
}

TextEntry::CaretLayout TextField::caretLayout() const {
    const Rect area = textRect();
    const double lineHeight = TextMeasurer::current().lineHeight(font_);
    CaretLayout layout{secure_ ? masked(text_) : text_, secure_, font_, {area.width, 1, LineBreakMode::TruncateTail},
                       alignment_, {area.x, area.y + (area.height - lineHeight) / 2}, area};
    if (const std::optional<double> width = scrollingWidth(layout.shown)) {
        // One line as long as the text, moved left by the scroll.
        layout.request = {*width + 1, 1, LineBreakMode::Clip};
        layout.alignment = TextAlignment::Left;
        layout.origin.x -= scrollX_;
    }
    return layout;
}

std::optional<double> TextField::scrollingWidth(const std::string& shown) const {
    if (!isFirstResponder()) return std::nullopt;
    const double width = TextMeasurer::current().measure(shown, font_).width;
    if (width <= textRect().width) return std::nullopt;
    return width;
}

void TextField::keepCaretInSight() {
    const CaretLayout layout = caretLayout();
    const std::optional<double> width = scrollingWidth(layout.shown);
    if (!width) {
        scrollX_ = 0;
        return;
    }
    const double x = TextMeasurer::current()
                         .caretRect(layout.shown, caretPosition(layout), font_, layout.request, layout.alignment)
                         .x;
    const double shown = std::max(0.0, layout.area.width - kCaretWidth);
    scrollX_ = std::clamp(scrollX_, x - shown, x);
    scrollX_ = std::clamp(scrollX_, 0.0, std::max(0.0, *width - shown));
}

}  // namespace ui
