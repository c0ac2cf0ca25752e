/*
 * Adds a grey hint to a text view, visible while the text is empty. draw creates the hint label on
 * first use and sizes it from placeHolder_. textChanged runs on any text-change notification and
 * after setText; it finds the label by kHintTag and sets its alpha.
 */
#include "shell/widgets/UIPlaceHolderTextView.h"

namespace shell {

UIPlaceHolderTextView::UIPlaceHolderTextView(const ui::Rect& frame, const std::string& placeHolder)
    : ui::TextView(frame), placeHolder_(placeHolder) {
    // Any text view's change re-checks this one; the answer depends only on its own text.
    // The token is a member, so no delivery reaches a destroyed view.
    textObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        ui::kTextViewTextDidChangeNotification, nullptr, [this](const foundation::Notification&) { textChanged(); });
}

UIPlaceHolderTextView::UIPlaceHolderTextView(const ui::Rect& frame)
    : UIPlaceHolderTextView(frame, "评论限100字符以内") {}

void UIPlaceHolderTextView::textChanged() {
    if (placeHolder_.empty()) return;
    // Until draw has made the label, the lookup finds nothing and this does nothing.
    if (ui::View* hint = viewWithTag(kHintTag)) hint->setAlpha(text().empty() ? 1 : 0);
}

void UIPlaceHolderTextView::setText(const std::string& text) {
    ui::TextView::setText(text);
    textChanged();
}

void UIPlaceHolderTextView::setPlaceHolderText(const std::string& text) {
    if (placeHolderLabel_) placeHolderLabel_->setText(text);
}

void UIPlaceHolderTextView::makeHintLabel() {
    // Has zero height until draw calls sizeToFit, and starts hidden until the text is checked.
    placeHolderLabel_ = std::make_shared<ui::Label>(ui::Rect{8, 7, bounds().width - 16, 0});
    placeHolderLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    placeHolderLabel_->setNumberOfLines(0);
    placeHolderLabel_->setFont(font());
    placeHolderLabel_->setBackgroundColor(ui::Color::clearColor());
    placeHolderLabel_->setTextColor(ui::Color::withRGB255(135, 135, 135));
    placeHolderLabel_->setAlpha(0);
    placeHolderLabel_->setTag(kHintTag);
    addSubview(placeHolderLabel_);
}

void UIPlaceHolderTextView::draw(ui::Context& context, const ui::Rect& rect) {
    if (!placeHolder_.empty()) {
        if (!placeHolderLabel_) makeHintLabel();
        placeHolderLabel_->setText(placeHolder_);
        placeHolderLabel_->sizeToFit();
        // Kept behind the text so typed characters draw on top.
        sendSubviewToBack(placeHolderLabel_.get());
        // Only ever shown here; hiding it is left to textChanged.
        if (text().empty()) placeHolderLabel_->setAlpha(1);
    }
    ui::TextView::draw(context, rect);
}

}  // namespace shell
