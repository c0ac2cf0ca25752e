#include "shell/BackNavigation.h"

#include "shell/TouchSlidingView.h"
#include "ui/Button.h"

namespace shell {

const ui::View* buttonShowing(const ui::Driver& driver, const std::string& imageName) {
    const ui::ImagePtr picture = ui::Image::named(imageName);
    if (!picture) return nullptr;
    return driver.find([&](const ui::View& view) {
        const auto* button = dynamic_cast<const ui::Button*>(&view);
        return button && (button->currentImage() == picture || button->currentBackgroundImage() == picture);
    });
}

std::optional<ui::Point> backTapPoint(const ui::Driver& driver) {
    if (const ui::View* back = buttonShowing(driver, kBackArrowImage)) return driver.tapPoint(*back);
    if (const ui::View* cover = driver.find([](const ui::View& view) { return dynamic_cast<const TouchSlidingView*>(&view); }))
        return driver.tapPoint(*cover);
    return std::nullopt;
}

}  // namespace shell
