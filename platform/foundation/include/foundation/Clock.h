// The time source of every timer, delay and time-out. Production code reads
// RealClock; tests hand a VirtualClock to their run loops and move it by hand, so
// nothing waits for wall-clock time.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace foundation {

class ClockListener;   // a run loop watching a virtual clock (private to the module)

using WallTime = std::chrono::system_clock::time_point;

// Monotonic seconds for intervals, wall time for dates. Safe to read from any thread.
class Clock {
public:
    virtual ~Clock() = default;

    // Seconds on a monotonic scale with an arbitrary origin; never goes back.
    virtual double now() const = 0;
    // The calendar time that corresponds to now().
    virtual WallTime wallTime() const = 0;

    // False for a clock that moves only when told to: a loop waiting on it sleeps
    // until woken instead of computing a time-out from it.
    virtual bool advancesByItself() const = 0;
    // Run loops register here so a clock that is moved by hand can wake them.
    virtual void addListener(std::weak_ptr<ClockListener>) {}
};

// The system's steady and wall clocks.
class RealClock final : public Clock {
public:
    // The clock used when none is given.
    static RealClock& shared();

    double now() const override;
    WallTime wallTime() const override;
    bool advancesByItself() const override { return true; }
};

// A clock that stands still until advance() is called. Moving it fires what falls
// due in time order: a loop of the calling thread that is not running idles in its
// default mode at every deadline on the way (its due timers fire, waiting posted
// tasks run); a loop that is running, or belongs to another thread, is woken and
// fires its due timers itself (a repeating timer then fires once for the ticks it
// missed, as a late timer does). Move it from one thread at a time.
class VirtualClock final : public Clock {
public:
    // Starts at monotonic 0 and at the given wall time (by default 2020-01-01 00:00 UTC).
    explicit VirtualClock(WallTime wallStart = WallTime(std::chrono::seconds(1577836800)));

    double now() const override { return now_.load(); }
    WallTime wallTime() const override;
    bool advancesByItself() const override { return false; }
    void addListener(std::weak_ptr<ClockListener> listener) override;

    // Lets `seconds` pass, stepping through every deadline on the way. A negative
    // amount is ignored: monotonic time never goes back.
    void advance(double seconds);

private:
    std::vector<std::shared_ptr<ClockListener>> liveListeners();

    const WallTime wallStart_;
    std::atomic<double> now_{0.0};
    std::mutex listenersMutex_;
    std::vector<std::weak_ptr<ClockListener>> listeners_;
};

}  // namespace foundation
