// Shared set-up for the view layer's tests: a main loop on a virtual clock.
#pragma once

#include <foundation/Clock.h>
#include <foundation/MainLoop.h>


namespace ui::testing {

// Each test gets its own clock and main loop; advance() moves time and runs
// what fell due.
class VirtualTime {
public:
    VirtualTime() : loop_(clock_) {}
    void advance(double seconds) {
        clock_.advance(seconds);
        loop_.loop().runUntilIdle();
    }
    void runUntilIdle() { loop_.loop().runUntilIdle(); }
    foundation::VirtualClock& clock() { return clock_; }
    foundation::RunLoop& loop() { return loop_.loop(); }

private:
    foundation::VirtualClock clock_;
    foundation::MainLoop loop_;
};

}  // namespace ui::testing
