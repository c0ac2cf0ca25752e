// Shared set-up for the view layer's tests: a main loop on a virtual clock, and the thread's own
// clock for what a step costs it.
#pragma once

#include <foundation/Clock.h>
#include <foundation/MainLoop.h>

#include <ctime>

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

// The calling thread's CPU time, in milliseconds: what a step of its loop cost it, whatever the
// other threads and processes of a busy machine took meanwhile.
inline double threadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace ui::testing
