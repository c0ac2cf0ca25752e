// The machinery behind RunLoop. Shared with the handles (Timer, FdSource,
// TaskToken) and with a virtual clock through weak pointers, so a handle that
// outlives its loop finds it gone instead of touching freed memory.
#pragma once

#include "ClockListener.h"
#include "TimerQueue.h"
#include "foundation/RunLoop.h"
#include "foundation/ThreadChecker.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>

namespace foundation {

class LoopCore final : public ClockListener {
public:
    static constexpr double kMinimumRepeatInterval = 0.0001;

    explicit LoopCore(Clock& clock);   // bound to the calling thread
    ~LoopCore() override;
    LoopCore(const LoopCore&) = delete;
    LoopCore& operator=(const LoopCore&) = delete;

    Clock& clock() const { return clock_; }
    bool isOwnerThread() const { return ownerThread_.isCurrent(); }

    bool post(Task task);
    uint64_t addTimer(double delay, double interval, ModeList modes, Task fire, const void* owner);
    void removeTimer(uint64_t id);
    bool hasTimer(uint64_t id) const;
    void removeTimersOwnedBy(const void* owner);
    uint64_t addFdSource(int fd, FdEvent interest, ModeList modes, FdCallback onReady);
    void setFdInterest(uint64_t id, FdEvent interest);
    void removeFdSource(uint64_t id);
    bool hasFdSource(uint64_t id) const;

    // What ends a run besides stop() and its time: nothing, a handled source or posted task, or
    // any of those or a fired timer.
    enum class ReturnAfter { TimeUp, Source, AnyWork };
    RunLoop::RunResult run(std::string_view mode, double seconds, ReturnAfter returnAfter);
    bool runUntil(const std::function<bool()>& done, std::string_view mode);
    void runUntilIdle(std::string_view mode);
    void stop();
    std::string currentMode() const;
    uint64_t timerWakeUps() const { return timerWakeUps_.load(std::memory_order_relaxed); }
    // Ends the loop for good: pending work is dropped now, later work on arrival.
    void close();

    std::optional<double> nextDeadlineAfter(double time) const override;
    void clockMoved() override;

private:
    struct FdEntry {
        int fd;
        FdEvent interest;
        ModeList modes;
        std::shared_ptr<FdCallback> onReady;
    };
    struct PassResult {
        int sources = 0;   // posted tasks and ready descriptors handled
        int timers = 0;
    };
    class ModeScope;

    // One pass in `mode`, waiting at most until `waitLimit` on the loop's clock.
    PassResult runPass(std::string_view mode, double waitLimit);
    int runPostedTasks();
    int fireDueTimers(std::string_view mode);
    int pollTimeoutMs(std::string_view mode, double waitLimit) const;
    int pollSources(std::string_view mode, int timeoutMs);
    void wake();

    Clock& clock_;
    const ThreadChecker ownerThread_;
    const int wakeFd_;
    std::atomic<bool> stopRequested_{false};
    std::vector<std::string> modeStack_;   // owner thread only
    std::atomic<uint64_t> timerWakeUps_{0};

    mutable std::mutex mutex_;
    bool closed_ = false;
    uint64_t nextId_ = 1;
    std::deque<Task> posted_;
    TimerQueue timers_;
    std::map<uint64_t, FdEntry> fdSources_;
};

}  // namespace foundation
