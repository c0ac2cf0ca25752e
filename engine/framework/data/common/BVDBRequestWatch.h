// When a store last heard of the request it waits for.
#pragma once

#include <atomic>
#include <cstdint>

#include "vi/vos/vbase/VTime.h"

namespace _tavin_framework {

// The HTTP client reports a connection that stays silent past its time-out, and every new
// connection of its retries. A request the store hears nothing of for longer than that never
// reached a connection: the store takes it for lost and asks again, rather than keeping its
// tiles pending for good. Under the owner's lock.
class CBVDBRequestWatch {
public:
    // The milliseconds clock of every watch, V_GetTickCount by default (also for null); tests
    // put in one they move by hand.
    static void SetClock(uint32_t (*now)()) { clock_.store(now ? now : _tavin_vi::V_GetTickCount); }

    // A request went out, or an event of it came.
    void Heard() {
        armed_ = true;
        last_ = Now();
    }
    // Nothing is awaited any more.
    void Stop() { armed_ = false; }
    // A request is awaited and nothing of it came for longer than timeOutMs.
    bool IsLost(int timeOutMs) const { return armed_ && int64_t(uint32_t(Now() - last_)) > int64_t(timeOutMs); }

private:
    static uint32_t Now() { return clock_.load(std::memory_order_relaxed)(); }

    static inline std::atomic<uint32_t (*)()> clock_{_tavin_vi::V_GetTickCount};
    bool armed_ = false;
    uint32_t last_ = 0;
};

}  // namespace _tavin_framework
