// The host without a display: composes the window into an image on demand and
// writes PNG snapshots. Size comes from the window, time from the run loop's clock.
#pragma once

#include <string>

#include "ui/Image.h"

namespace ui {

class Window;

class HeadlessHost {
public:
    // `scale` pixels per point (the screen's scale by default).
    explicit HeadlessHost(Window& window, double scale = 0);

    // The screen as it looks now.
    ImagePtr compose() const;
    // False when the file could not be written.
    [[nodiscard]] bool writeSnapshot(const std::string& path) const;

    Window& window() const { return window_; }
    double scale() const { return scale_; }

private:
    Window& window_;
    double scale_;
};

}  // namespace ui
