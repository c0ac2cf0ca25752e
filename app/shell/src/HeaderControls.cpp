/*
 * Builders for a screen's red header: a bar and a title holder as tall as
 * net::CommUtils::navHeight(), image and clear buttons that run a callback on touch-up-inside, and
 * a helper that shortens the title so it ends where a control begins. Each builder adds the new
 * view to the given parent and returns it for further setup.
 */
#include "shell/HeaderControls.h"

#include <net/service/CommUtils.h>

#include <algorithm>

#include "ui/Image.h"

namespace shell {

ui::Color headerRed() { return ui::Color::withRGB255(226, 36, 39); }
ui::Color screenGrey() { return ui::Color::withRGB255(242, 242, 242); }

// Picks tall when the header is 64 high, and low for any other height.
double headerTop(double tall, double low) { return net::CommUtils::navHeight() == 64 ? tall : low; }

std::shared_ptr<ui::View> addHeaderBar(ui::View& view, double width) {
    auto bar = ui::View::make({0, 0, width, net::CommUtils::navHeight()});
    bar->setBackgroundColor(headerRed());
    view.addSubview(bar);
    return bar;
}

std::shared_ptr<ui::Button> addImageButton(ui::View& parent, const ui::Rect& frame, const std::string& imageName,
                                           std::function<void()> action) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setImage(ui::Image::named(imageName), ui::ControlStateNormal);
    button->addTarget([action = std::move(action)](ui::Control&) { action(); }, ui::ControlEventTouchUpInside);
    parent.addSubview(button);
    return button;
}

std::shared_ptr<ui::Button> addClearButton(ui::View& parent, const ui::Rect& frame, std::function<void()> action) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setBackgroundColor(ui::Color::clearColor());
    button->addTarget([action = std::move(action)](ui::Control&) { action(); }, ui::ControlEventTouchUpInside);
    parent.addSubview(button);
    return button;
}

std::shared_ptr<ui::Label> addHeaderTitle(ui::View& view, double width, const ui::Rect& frame,
                                          const std::string& title, double pointSize) {
    // The title's frame is in this full-width, clear holder's coordinates, not the parent's.
    auto holder = std::make_shared<ui::Label>(ui::Rect{0, 0, width, net::CommUtils::navHeight()});
    holder->setBackgroundColor(ui::Color::clearColor());
    view.addSubview(holder);
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(title);
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setFont(ui::Font::systemFont(pointSize));
    label->setTextColor(ui::Color::whiteColor());
    label->setBackgroundColor(ui::Color::clearColor());
    holder->addSubview(label);
    return label;
}

void endTitleBefore(ui::Label& title, const ui::View& control) {
    const ui::Rect frame = title.frame();
    const double left = control.convertRectTo(control.bounds(), title.superview()).x;
    // Only ever narrows the title. With the title at x 50 and 200 wide, a control starting at 180
    // leaves 130, one at 300 leaves 200 and one at 40 leaves 0.
    title.setFrame({frame.x, frame.y, std::clamp(left - frame.x, 0.0, frame.width), frame.height});
}

}  // namespace shell
