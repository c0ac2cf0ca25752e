// Touches and touch events, as hosts and the driver feed them into a window.
#pragma once

#include <memory>
#include <vector>

#include "ui/Geometry.h"

namespace ui {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger from touch-down to lift. The window keeps the location in its
// own coordinates; views ask for it in theirs.
class Touch {
public:
    Touch(Window* window, Point locationInWindow, double timestamp);

    Point locationInView(const View* view) const;          // nullptr: window coordinates
    Point previousLocationInView(const View* view) const;
    TouchPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    // Taps in a row at about one place; 0 once the finger has wandered off or been
    // held, as a drag or a press is no tap.
    int tapCount() const { return tapCount_; }
    // The view the touch began in; nullptr when it is gone.
    View* view() const;
    Window* window() const { return window_; }

    // Set by the window while it routes the touch.
    void moveTo(Point locationInWindow, TouchPhase phase, double timestamp);
    void setView(const std::shared_ptr<View>& view);
    void setTapCount(int count) { tapCount_ = count; }
    Point startLocationInWindow() const { return start_; }
    double startTimestamp() const { return startTime_; }
    std::vector<std::weak_ptr<GestureRecognizer>>& recognizers() { return recognizers_; }

private:
    Window* window_;
    Point start_;
    double startTime_;
    Point location_;
    Point previous_;
    TouchPhase phase_ = TouchPhase::Began;
    double timestamp_;
    int tapCount_ = 1;
    std::weak_ptr<View> view_;
    std::vector<std::weak_ptr<GestureRecognizer>> recognizers_;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

struct Event {
    double timestamp = 0;
    TouchSet allTouches;
};

}  // namespace ui
