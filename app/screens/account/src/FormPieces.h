// Small builders the account screens share: captions and buttons with background images.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <ui/Button.h>
#include <ui/Label.h>

namespace screens::account {

// A clear, one-line label in the system font, added to `parent`.
std::shared_ptr<ui::Label> addLabel(ui::View& parent, const ui::Rect& frame, const std::string& text, double fontSize,
                                    ui::TextAlignment alignment = ui::TextAlignment::Left,
                                    const ui::Color& color = ui::Color::blackColor());

// A button with its normal and highlighted background images and a white title, calling
// `action` on touch-up-inside, added to `parent`.
std::shared_ptr<ui::Button> addImageButton(ui::View& parent, const ui::Rect& frame, const std::string& normalImage,
                                           const std::string& highlightedImage, const std::string& title,
                                           double fontSize, std::function<void()> action);

}  // namespace screens::account
