// The pieces screens build their own header from, instead of a navigation bar: the red bar, the
// controls placed in it (an image button with a wider clear button behind it) and the white title.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace shell {

// An action that calls `method` on the screen while it lives: controls are owned by the screen's
// views, so they hold their screen weakly.
template <class Screen>
std::function<void()> calling(const std::shared_ptr<Screen>& screen, void (Screen::*method)()) {
    return [weak = std::weak_ptr<Screen>(screen), method] {
        if (auto s = weak.lock()) ((*s).*method)();
    };
}

// The header red (226, 36, 39) and the screen grey (242).
ui::Color headerRed();
ui::Color screenGrey();

// A header control's top: `tall` under a 64-point navigation area, `low` under a 44-point one.
double headerTop(double tall, double low);

// The red bar (0, 0, width, navigation height) added to `view`.
std::shared_ptr<ui::View> addHeaderBar(ui::View& view, double width);
// A button showing the named image, calling `action` on touch-up-inside, added to `parent`.
std::shared_ptr<ui::Button> addImageButton(ui::View& parent, const ui::Rect& frame, const std::string& imageName,
                                           std::function<void()> action);
// A clear button, the wider tap area behind a header icon.
std::shared_ptr<ui::Button> addClearButton(ui::View& parent, const ui::Rect& frame, std::function<void()> action);
// A clear label (0, 0, width, navigation height) holding a white, left-aligned title label at
// `frame`; returns the title label.
std::shared_ptr<ui::Label> addHeaderTitle(ui::View& view, double width, const ui::Rect& frame,
                                          const std::string& title, double pointSize);
// Narrows a header title to end where `control` (the first header control right of it) begins: a
// title too long for its place ends with its ellipsis there, never drawn under the control.
void endTitleBefore(ui::Label& title, const ui::View& control);

}  // namespace shell
