// A slider: a thumb on a track between a minimum and a maximum value.
#pragma once

#include "ui/Control.h"
#include "ui/Image.h"

namespace ui {

// Dragging the thumb (or touching the track) sets the value from the finger's
// x; value-changed goes out on every change while continuous, else on release.
class Slider : public Control {
public:
    explicit Slider(const Rect& frame = {});

    double value() const { return value_; }
    void setValue(double value, bool animated = false);
    double minimumValue() const { return min_; }
    void setMinimumValue(double v);
    double maximumValue() const { return max_; }
    void setMaximumValue(double v);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool c) { continuous_ = c; }
    Color minimumTrackTintColor() const { return minTint_; }
    void setMinimumTrackTintColor(const Color& c) { minTint_ = c; setNeedsDisplay(); }
    Color maximumTrackTintColor() const { return maxTint_; }
    void setMaximumTrackTintColor(const Color& c) { maxTint_ = c; setNeedsDisplay(); }
    void setThumbImage(ImagePtr image, unsigned state);
    ImagePtr thumbImageForState(unsigned state) const;
    void setMinimumTrackImage(ImagePtr image, unsigned) { minTrack_ = std::move(image); setNeedsDisplay(); }
    void setMaximumTrackImage(ImagePtr image, unsigned) { maxTrack_ = std::move(image); setNeedsDisplay(); }

    // Where the thumb sits for the current value, in the slider's coordinates.
    Rect thumbRect() const;
    void draw(Context& context, const Rect& rect) override;

protected:
    bool beginTracking(const Touch& touch) override;
    bool continueTracking(const Touch& touch) override;
    void endTracking(const Touch& touch) override;

private:
    Size thumbSize() const;
    void trackTo(const Touch& touch);
    double value_ = 0;
    double min_ = 0;
    double max_ = 1;
    bool continuous_ = true;
    bool changedWhileTracking_ = false;
    Color minTint_ = Color::withRGB(0, 122 / 255.0, 1);
    Color maxTint_ = Color::withRGB255(183, 183, 183);
    ImagePtr thumbNormal_;
    ImagePtr thumbHighlighted_;
    ImagePtr minTrack_;
    ImagePtr maxTrack_;
};

}  // namespace ui
