// How a virtual clock reaches the run loops that read it.
#pragma once

#include <optional>

namespace foundation {

// Implemented by run loops. Called from whichever thread moves the clock.
class ClockListener {
public:
    virtual ~ClockListener() = default;

    // The earliest timer deadline of any mode strictly after `time`, if any.
    virtual std::optional<double> nextDeadlineAfter(double time) const = 0;
    // The clock moved: fire what is due (when called on the loop's own thread
    // while it is not running) or wake the loop so it does.
    virtual void clockMoved() = 0;
};

}  // namespace foundation
