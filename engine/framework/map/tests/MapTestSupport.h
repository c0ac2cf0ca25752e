// Helpers shared by the map engine tests.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/map/base/TickClock.h"
#include "vi/vos/VGlobalInit.h"

namespace maptest {

// The engine base started once for the whole test program (code pages for CVString).
inline bool EngineStarted() {
    static const bool started = _tavin_vi::V_GlobalInit() == 1;
    return started;
}

// A tick clock the test moves by hand.
class ManualTickClock : public _tavin_framework::CVTickClock {
public:
    explicit ManualTickClock(uint32_t start = 1000) : now_(start) {}
    uint32_t Now() const override { return now_.load(); }
    void Set(uint32_t now) { now_.store(now); }
    void Advance(uint32_t ms) { now_.fetch_add(ms); }

private:
    std::atomic<uint32_t> now_;
};

}  // namespace maptest
