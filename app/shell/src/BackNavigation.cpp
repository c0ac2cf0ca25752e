#include "shell/BackNavigation.h"

#include "shell/TouchSlidingView.h"
#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/Window.h"

namespace shell {

const ui::View* buttonShowing(const ui::Driver& driver, const std::string& imageName) {
    const ui::ImagePtr picture = ui::Image::named(imageName);
    if (!picture) return nullptr;
    return driver.find([&](const ui::View& view) {
        const auto* button = dynamic_cast<const ui::Button*>(&view);
        return button && (button->currentImage() == picture || button->currentBackgroundImage() == picture);
    });
}

bool isReachable(const ui::Driver& driver, const ui::View& view) {
    const std::optional<ui::Point> at = driver.tapPoint(view);
    const ui::View* hit = at ? driver.window().hitTest(*at, nullptr) : nullptr;
    return hit && (hit->isDescendantOfView(&view) || view.isDescendantOfView(hit) ||
                   dynamic_cast<const ui::Control*>(hit) != nullptr);
}

const ui::View* backTarget(const ui::Driver& driver) {
    const ui::View* back = buttonShowing(driver, kBackArrowImage);
    if (back && isReachable(driver, *back)) return back;
    // Something lies over the arrow: a panel, closed first by its icon (a touch on a veil over the
    // panel closes what the veil belongs to, an editor).
    if (const ui::View* close = buttonShowing(driver, kCloseIconImage)) return close;
    if (back) return back;
    return driver.find([](const ui::View& view) { return dynamic_cast<const TouchSlidingView*>(&view) != nullptr; });
}

std::optional<ui::Point> backTapPoint(const ui::Driver& driver) {
    const ui::View* target = backTarget(driver);
    return target ? driver.tapPoint(*target) : std::nullopt;
}

}  // namespace shell
