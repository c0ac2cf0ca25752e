// For tests whose main loop runs on a virtual clock but waits for real work elsewhere (a server's
// replies, a worker's segments): run the loop until a condition holds, in real time.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "foundation/RunLoop.h"

namespace foundation::testsupport {

// Runs `loop` (the calling thread's) until `done` holds or `seconds` of real time have passed,
// then drains it; the virtual clock does not move. A loop on a virtual clock sleeps until
// something is posted, so a helper thread wakes it now and then to see the deadline.
inline bool runInRealTime(RunLoop& loop, const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::atomic<bool> waiting{true};
    std::thread waker([&] {
        while (waiting) {
            loop.post([] {});
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    loop.runUntil([&] { return done() || std::chrono::steady_clock::now() > end; });
    waiting = false;
    waker.join();
    loop.runUntilIdle();
    return done();
}

}  // namespace foundation::testsupport
