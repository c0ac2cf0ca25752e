// What the progress HUD forwards its progress to: the indicators that show one.
#pragma once

namespace shell {

// Implemented by the determinate indicators (pie, ring, bar). Main thread only.
class ProgressIndicator {
public:
    virtual ~ProgressIndicator() = default;
    virtual float progress() const = 0;
    // 0 to 1; redraws.
    virtual void setProgress(float progress) = 0;
};

}  // namespace shell
