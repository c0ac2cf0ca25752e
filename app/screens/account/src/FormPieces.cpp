/*
 * Builds the captions and image buttons the account screens share: each builder configures a fresh
 * view, adds it to `parent` and returns it, so the caller can read its frame or change it further.
 */
#include "FormPieces.h"

#include <ui/Image.h>

namespace screens::account {

std::shared_ptr<ui::Label> addLabel(ui::View& parent, const ui::Rect& frame, const std::string& text, double fontSize,
                                    ui::TextAlignment alignment, const ui::Color& color) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    label->setFont(ui::Font::systemFont(fontSize));
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    // A clear background lets the parent's colour or image show behind the text.
    label->setBackgroundColor(ui::Color::clearColor());
    parent.addSubview(label);
    return label;
}

std::shared_ptr<ui::Button> addImageButton(ui::View& parent, const ui::Rect& frame, const std::string& normalImage,
                                           const std::string& highlightedImage, const std::string& title,
                                           double fontSize, std::function<void()> action) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setBackgroundImage(ui::Image::named(normalImage), ui::ControlStateNormal);
    button->setBackgroundImage(ui::Image::named(highlightedImage), ui::ControlStateHighlighted);
    button->setTitle(title, ui::ControlStateNormal);
    // The white title colour is set for the normal state only.
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    button->titleLabel().setFont(ui::Font::systemFont(fontSize));
    // The action is moved into a wrapper that ignores the control argument and runs on
    // touch-up-inside.
    button->addTarget([action = std::move(action)](ui::Control&) { action(); }, ui::ControlEventTouchUpInside);
    parent.addSubview(button);
    return button;
}

}  // namespace screens::account
