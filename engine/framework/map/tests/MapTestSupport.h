// Helpers shared by the map engine tests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cmath>
#include <mutex>
#include <string>

#include "framework/map/base/TickClock.h"
#include "vi/com/util/spatial/ComplexPt.h"
#include "vi/vos/VGlobalInit.h"
#include "vi/vos/vbase/VString.h"

#include <testkit/Patience.h>

namespace maptest {

// The engine base started once for the whole test program (code pages for CVString).
inline bool EngineStarted() {
    static const bool started = _tavin_vi::V_GlobalInit() == 1;
    return started;
}

// An ASCII text as a std::string (one byte per code unit).
inline std::string Narrow(const _tavin_vi::CVString& text) {
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i) out += char(text.GetAt(i));
    return out;
}

// The area of a triangle of tile points, in the plane.
inline double TriangleArea(const _tavin_vi::_VPointS3& a, const _tavin_vi::_VPointS3& b,
                           const _tavin_vi::_VPointS3& c) {
    return std::fabs(double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y)) / 2;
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

// How long a test waits for another thread before it gives up.
inline const std::chrono::milliseconds kPatience = testkit::duration();

// Counts events from other threads; a test waits for a count, bounded by the patience.
class Counter {
public:
    void Add() {
        std::lock_guard<std::mutex> hold(mutex_);
        ++count_;
        changed_.notify_all();
    }
    int Get() {
        std::lock_guard<std::mutex> hold(mutex_);
        return count_;
    }
    bool WaitFor(int atLeast) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, kPatience, [&] { return count_ >= atLeast; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

}  // namespace maptest
