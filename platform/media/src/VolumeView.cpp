/*
 * Keeps one volume for the whole process, starting at 0.5 and clamped to 0–1; each slider starts
 * at it.
 */
#include "media/VolumeView.h"

#include <algorithm>
#include <memory>

namespace media {
namespace {

double& volume() {
    static double value = 0.5;
    return value;
}

}  // namespace

double SystemVolume::value() { return volume(); }

void SystemVolume::setValue(double value) { volume() = std::clamp(value, 0.0, 1.0); }

VolumeSlider::VolumeSlider(const ui::Rect& frame) : ui::Slider(frame) {
    setValue(SystemVolume::value());
    // Written back only when a touch ends inside the slider, so dragging changes nothing until
    // release.
    addTarget([](ui::Control& sender) { SystemVolume::setValue(static_cast<ui::Slider&>(sender).value()); },
              ui::ControlEventTouchUpInside);
}

VolumeView::VolumeView(const ui::Rect& frame) : ui::View(frame) {
    addSubview(std::make_shared<VolumeSlider>(bounds()));
}

}  // namespace media
