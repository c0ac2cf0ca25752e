#include "shell/ShakeTextField.h"

#include <memory>

namespace shell {

void shake(ui::View& field) {
    auto wobble = std::make_shared<ui::KeyframeAnimation>();
    wobble->keyPath = "position";
    wobble->duration = 0.5;
    const ui::Point c = field.center();
    const ui::Point left{c.x - 5, c.y}, right{c.x + 5, c.y};
    wobble->values = {c, left, right, c, left, right, c, left, right, c};
    // The first value is reached at 0.1, not at 0: the wobble starts where the field is.
    wobble->keyTimes = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};
    field.layer().addAnimation(wobble, kShakeAnimationKey);
}

}  // namespace shell
