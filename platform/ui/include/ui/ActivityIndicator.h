// The spinning busy indicator: twelve spokes whose brightness turns with the clock.
#pragma once

#include <foundation/RunLoop.h>

#include "ui/View.h"

namespace ui {

enum class ActivityIndicatorStyle { WhiteLarge = 0, White = 1, Gray = 2 };

// 37 points square in the large style, 20 otherwise. Hidden while stopped
// when hidesWhenStopped (the default).
class ActivityIndicator : public View {
public:
    explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);

    ActivityIndicatorStyle style() const { return style_; }
    void setStyle(ActivityIndicatorStyle style);
    Color color() const { return color_; }
    void setColor(const Color& c) { color_ = c; setNeedsDisplay(); }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool h);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    void draw(Context& context, const Rect& rect) override;
    void didMoveToWindow() override;

private:
    // Steps the spokes while animating in a window: off the screen (a hidden HUD kept by its
    // screen) an indicator costs nothing, and shows the clock's step again when back.
    void turnWhileShown();

    ActivityIndicatorStyle style_;
    Color color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    foundation::Timer turn_;   // redraws each spoke step while animating in a window
};

}  // namespace ui
