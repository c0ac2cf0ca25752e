// The system's sound volume and the view that sets it: a slider a screen can make and move, as
// the platform's volume view offers one.
#pragma once

#include "ui/Slider.h"
#include "ui/View.h"

namespace media {

// The output volume of the whole application, 0 to 1 (0.5 at start). Main thread only.
class SystemVolume {
public:
    static double value();
    // Clamped to 0..1.
    static void setValue(double value);
};

// Shows the system volume; a release of its thumb (touch-up-inside) sets it.
class VolumeSlider : public ui::Slider {
public:
    explicit VolumeSlider(const ui::Rect& frame = {});
};

// A volume view: its one subview is a VolumeSlider filling it.
class VolumeView : public ui::View {
public:
    explicit VolumeView(const ui::Rect& frame = {});
};

}  // namespace media
