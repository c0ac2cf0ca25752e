/*
 * Shows a bold green "+1" label at x, 10 points below the navigation bar height, grows it to size
 * 30 and moves it to y 40 over 2 seconds, then fades it out over 0.9 seconds and removes it. The
 * tag lets callers find the label while it flies.
 */
#include "shell/widgets/PlusOneFlight.h"

#include <net/service/CommUtils.h>

#include <memory>

#include "ui/Label.h"

namespace shell {

void flyPlusOne(ui::View& container, double x, int tag) {
    auto plusOne = std::make_shared<ui::Label>(ui::Rect{x, net::CommUtils::navHeight() + 10, 35, 25});
    plusOne->setBackgroundColor(ui::Color::clearColor());
    plusOne->setTextColor(ui::Color::greenColor());
    plusOne->setFont(ui::Font::boldSystemFont(12));
    plusOne->setText("+1");
    plusOne->setTag(tag);
    container.addSubview(plusOne);
    // The later steps hold only this weak pointer, so once the label is gone the fade and the
    // removal do nothing.
    std::weak_ptr<ui::Label> label = plusOne;
    ui::View::animate(
        2.0,
        [&] {
            plusOne->setFont(ui::Font::boldSystemFont(30));
            plusOne->setFrame({x, 40, 55, 55});
        },
        [label](bool) {
            ui::View::animate(
                0.9, [label] { if (auto l = label.lock()) l->setAlpha(0); },
                [label](bool) { if (auto l = label.lock()) l->removeFromSuperview(); });
        });
}

}  // namespace shell
