/*
 * The real clock reads steady_clock as seconds for now() and system_clock for wall time. The
 * virtual clock's wall time is wallStart_ plus its now() in seconds. Its advance walks through the
 * listeners' timer deadlines in order, so that run loops fire timers as if the time passed.
 * Listeners are held weakly and are pruned when a new one is added.
 */
#include "foundation/Clock.h"

#include "ClockListener.h"

#include <algorithm>

namespace foundation {

RealClock& RealClock::shared() {
    // Never destroyed: threads that are not joined at exit (the request thread) still read it
    // while static objects are torn down.
    static RealClock* const clock = new RealClock;
    return *clock;
}

double RealClock::now() const {
    using Seconds = std::chrono::duration<double>;
    // Seconds since steady_clock's epoch; only the differences between readings mean anything.
    return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

WallTime RealClock::wallTime() const { return std::chrono::system_clock::now(); }

VirtualClock::VirtualClock(WallTime wallStart) : wallStart_(wallStart) {}

WallTime VirtualClock::wallTime() const {
    const auto elapsed = std::chrono::duration<double>(now());
    // duration_cast truncates the elapsed seconds to system_clock's tick.
    return wallStart_ + std::chrono::duration_cast<WallTime::duration>(elapsed);
}

void VirtualClock::addListener(std::weak_ptr<ClockListener> listener) {
    std::lock_guard lock(listenersMutex_);
    // Pruning here keeps the list from growing with loops that have ended.
    std::erase_if(listeners_, [](const auto& l) { return l.expired(); });
    listeners_.push_back(std::move(listener));
}

// Returns strong references, so listeners are called outside the lock and cannot be destroyed in
// the middle of a call.
std::vector<std::shared_ptr<ClockListener>> VirtualClock::liveListeners() {
    std::lock_guard lock(listenersMutex_);
    std::vector<std::shared_ptr<ClockListener>> live;
    for (const auto& weak : listeners_)
        if (auto listener = weak.lock()) live.push_back(std::move(listener));
    return live;
}

void VirtualClock::advance(double seconds) {
    // A negative amount is clamped to 0, so the clock never goes back. Example: at now 0,
    // advance(5) with deadlines 2 and 4 stores 2, notifies, stores 4, notifies, then stores 5.
    const double target = now() + std::max(seconds, 0.0);
    for (;;) {
        // Listeners are fetched at every step: a timer may have made a new loop.
        const auto listeners = liveListeners();
        for (const auto& listener : listeners) listener->clockMoved();
        std::optional<double> next;
        for (const auto& listener : listeners) {
            const auto deadline = listener->nextDeadlineAfter(now());
            // Deadlines are strictly after now, so each step moves forward and the loop ends.
            if (deadline && *deadline <= target && (!next || *deadline < *next)) next = deadline;
        }
        if (!next) break;
        now_.store(*next);
    }
    // When the last deadline is exactly the target, listeners were already notified at that time.
    if (now() == target) return;
    now_.store(target);
    for (const auto& listener : liveListeners()) listener->clockMoved();
}

}  // namespace foundation
