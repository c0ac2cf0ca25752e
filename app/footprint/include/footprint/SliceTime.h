// A slice of the work on a reply's places: the share of a step of the main loop it may take, read
// on a clock. The work goes a batch at a time and looks at the clock between batches, so a slice
// holds what fits in its share on this machine at this moment: fewer places on a slow or loaded
// machine, never a longer step. A slice sized by a count (a thousand places) took 3 ms on an idle
// machine and several times that beside busy cores.
#pragma once

#include <memory>

#include <foundation/Clock.h>
#include <foundation/RunLoop.h>

namespace footprint {

// Main thread only; lives within one step of the main loop.
class SliceTime {
public:
    // A slice's share: a third of a display refresh. It ends well before the refresh after, so the
    // composition of what it changed comes in a step of its own, not after it.
    static constexpr double kSeconds = 0.005;

    // A slice from now on `clock`, or on the main loop's clock when there is none.
    explicit SliceTime(const std::shared_ptr<const foundation::Clock>& clock)
        : clock_(clock ? *clock : foundation::RunLoop::main().clock()), end_(clock_.now() + kSeconds) {}

    // Whether its share is spent: the work stops after the batch under way.
    bool isSpent() const { return clock_.now() >= end_; }

private:
    const foundation::Clock& clock_;
    const double end_;
};

}  // namespace footprint
