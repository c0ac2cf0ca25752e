/*
 * Builds a bar with a centred bold title and a back button that stays hidden until given a title;
 * a tap on it calls onBack_. Layout puts both in a 44-point strip at the bar's bottom.
 */
#include "ui/NavigationBar.h"

namespace ui {

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::withWhite(247 / 255.0));
    title_ = std::make_shared<Label>();
    title_->setFont(Font::boldSystemFont(17));
    title_->setTextAlignment(TextAlignment::Center);
    back_ = std::make_shared<Button>(Rect{}, ButtonType::System);
    back_->titleLabel().setFont(Font::systemFont(17));
    back_->setHidden(true);
    back_->addTarget([this](Control&) { if (onBack_) onBack_(); }, ControlEventTouchUpInside);
    addSubview(title_);
    addSubview(back_);
}

void NavigationBar::setBackTitle(const std::string& title) {
    // An empty title clears the button's text and hides it.
    back_->setTitle(title.empty() ? "" : "‹ " + title, ControlStateNormal);
    back_->setHidden(title.empty());
}

void NavigationBar::layoutSubviews() {
    const Rect b = bounds();
    const double top = b.height - 44;
    // The title is inset 80 on both sides, just past the back button's right edge (4 + 76), so it
    // stays centred: a 320-wide bar gives it x 80, width 160.
    title_->setFrame({80, top, b.width - 160, 44});
    back_->setFrame({4, top, 76, 44});
}

}  // namespace ui
