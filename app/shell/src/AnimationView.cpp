/*
 * Shows a message in a view that scales up on load and later shrinks and removes itself. load adds
 * a centred label and animates the view to full scale; removeFailAnimation shrinks it to 0.6 and
 * takes it out of its superview once that animation ends.
 */
#include "shell/AnimationView.h"

#include <memory>

#include "ui/Label.h"

namespace shell {

namespace {
// Both transitions share this 0.15-second length.
constexpr double kScaleDuration = 0.15;
}

// Each call adds a new label, so calling it twice stacks two labels under the same tag.
void AnimationView::load(const std::string& message) {
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 125, 300, 25});
    label->setText(message);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTag(kMessageLabelTag);
    label->setTextColor(ui::Color::withRGB255(108, 80, 68));
    label->setFont(ui::Font::systemFont(18));
    addSubview(label);
    // Animates to a scale of 1, so any smaller scale set on the view before load grows back to
    // full size.
    ui::View::animate(kScaleDuration, [this] { setTransform(ui::AffineTransform::makeScale(1.0, 1.0)); });
}

void AnimationView::removeFailAnimation() {
    // The completion holds only a weak reference: if the view is gone when the shrink ends,
    // nothing is removed.
    std::weak_ptr<ui::View> weak = weak_from_this();  // the animation lives on this view's layer
    ui::View::animate(
        kScaleDuration, [this] { setTransform(ui::AffineTransform::makeScale(0.6, 0.6)); },
        [weak](bool) {
            if (auto self = weak.lock()) self->removeFromSuperview();
        });
}

}  // namespace shell
