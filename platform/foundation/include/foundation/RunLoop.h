// The per-thread event loop: posted tasks, delayed tasks, timers and
// file-descriptor sources, each scheduled in one or more named modes.
#pragma once

#include "foundation/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

class LoopCore;

using Task = std::function<void()>;
using ModeList = std::vector<std::string>;

// The mode a loop runs in unless told otherwise; posted and delayed tasks run only in it.
inline constexpr std::string_view kDefaultRunLoopMode = "default";

// Readiness of a file descriptor, as a set of bits.
enum class FdEvent : unsigned { None = 0, Readable = 1, Writable = 2, Error = 4, HangUp = 8 };
constexpr FdEvent operator|(FdEvent a, FdEvent b) { return FdEvent(unsigned(a) | unsigned(b)); }
constexpr FdEvent operator&(FdEvent a, FdEvent b) { return FdEvent(unsigned(a) & unsigned(b)); }
constexpr bool hasEvent(FdEvent set, FdEvent bit) { return (set & bit) != FdEvent::None; }

using FdCallback = std::function<void(FdEvent)>;

// A scheduled timer. Dropping the handle, or invalidate(), unschedules it; a
// one-shot timer that has fired is no longer valid. May be invalidated from any
// thread, but a callback already running on the loop's thread still finishes.
class Timer {
public:
    Timer() = default;
    Timer(Timer&& other) noexcept;
    Timer& operator=(Timer&& other) noexcept;
    ~Timer();

    void invalidate();
    bool isValid() const;

private:
    friend class RunLoop;
    Timer(std::weak_ptr<LoopCore> loop, uint64_t id) : loop_(std::move(loop)), id_(id) {}
    std::weak_ptr<LoopCore> loop_;
    uint64_t id_ = 0;
};

// A watched file descriptor. Dropping the handle, or remove(), stops the watch;
// the descriptor itself stays open (its owner closes it).
class FdSource {
public:
    FdSource() = default;
    FdSource(FdSource&& other) noexcept;
    FdSource& operator=(FdSource&& other) noexcept;
    ~FdSource();

    // Which of Readable and Writable to wait for; errors and hang-ups are always
    // reported while the source is active. None pauses the watch.
    void setInterest(FdEvent interest);
    void remove();
    bool isActive() const;

private:
    friend class RunLoop;
    FdSource(std::weak_ptr<LoopCore> loop, uint64_t id) : loop_(std::move(loop)), id_(id) {}
    std::weak_ptr<LoopCore> loop_;
    uint64_t id_ = 0;
};

// Names one delayed task so it can be cancelled. Copyable; cancelling a task that
// ran, or whose loop is gone, does nothing.
class TaskToken {
public:
    TaskToken() = default;
    void cancel() const;
    bool isPending() const;

private:
    friend class RunLoop;
    TaskToken(std::weak_ptr<LoopCore> loop, uint64_t id) : loop_(std::move(loop)), id_(id) {}
    std::weak_ptr<LoopCore> loop_;
    uint64_t id_ = 0;
};

// One loop per thread, bound to the thread that made it. Posting, scheduling and
// stop() are safe from any thread; the run methods belong to the loop's thread.
// A pass runs the posted tasks (default mode only, first in first out), fires due
// timers of the mode in deadline order, then waits in poll() for sources, the next
// deadline or a wake-up. Work left when the loop is destroyed is dropped.
class RunLoop {
public:
    enum class Wait { No, UntilDone };
    enum class RunResult { Stopped, TimedOut, HandledSource };

    // Binds the loop to the calling thread and makes it the thread's current loop
    // until it is destroyed (loops of one thread end in the reverse order of their
    // making). `clock` must outlive the loop.
    explicit RunLoop(Clock& clock = RealClock::shared());
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The loop of the calling thread; made on first use for a thread without one.
    static RunLoop& current();
    // The loop installed by MainLoop. There must be one.
    static RunLoop& main();
    static bool hasMain();
    // True on the thread of the installed main loop.
    static bool isMainThread();

    bool isCurrent() const;   // called on this loop's thread
    Clock& clock() const;

    // Queues a task. False when the loop has ended and the task was dropped.
    bool post(Task task);
    // Runs a task on this loop's thread. With UntilDone it runs at once when
    // called on that thread, else the caller blocks until it has run; with No it
    // is queued. Returns false when the loop ended before running it.
    bool invoke(Task task, Wait wait);
    // Runs a task once, `seconds` from now, in the default mode. Tasks posted with
    // an owner can be cancelled together with cancelDelayedTasks(owner).
    TaskToken postDelayed(double seconds, Task task, const void* owner = nullptr);
    void cancelDelayedTasks(const void* owner);

    [[nodiscard]] Timer addTimer(double seconds, Task fire,
                                 ModeList modes = {std::string(kDefaultRunLoopMode)});
    // Fires every `interval` seconds (at least 0.1 ms); ticks missed while the
    // loop was busy are merged into one.
    [[nodiscard]] Timer addRepeatingTimer(double interval, Task fire,
                                          ModeList modes = {std::string(kDefaultRunLoopMode)});
    [[nodiscard]] FdSource addFdSource(int fd, FdEvent interest, FdCallback onReady,
                                       ModeList modes = {std::string(kDefaultRunLoopMode)});

    // Runs in the default mode until stop().
    void run();
    // Runs in `mode` until stop(), until `seconds` have passed on the loop's clock,
    // or, when asked, until one source or posted task was handled.
    RunResult run(std::string_view mode, double seconds, bool returnAfterSourceHandled = false);
    // Runs in `mode` until a pass did some work (ran a posted task, fired a timer or handled a
    // source: HandledSource), until stop(), or until `seconds` have passed. What a host runs
    // between its frames: it shows what each piece of work changed, and sleeps while none comes.
    RunResult runUntilWorkDone(std::string_view mode, double seconds);
    // Runs in `mode` until `done` answers true (checked before every pass); false when stopped first.
    bool runUntil(const std::function<bool()>& done, std::string_view mode = kDefaultRunLoopMode);
    // Runs passes in `mode` without waiting until one finds nothing to do (a source
    // that stays ready, such as an idle writable socket, keeps it going). For tests.
    void runUntilIdle(std::string_view mode = kDefaultRunLoopMode);
    // Makes the innermost run return (or the next one, when none is running).
    void stop();
    // The mode of the innermost run on this thread, empty when not running.
    std::string currentMode() const;
    // The passes that fired a timer or a delayed task: how often time woke the loop, all its
    // wake-ups when nothing else comes (an idle program's tests read it over a span of their clock).
    uint64_t timerWakeUps() const;

private:
    friend class MainLoop;
    std::shared_ptr<LoopCore> core_;
    RunLoop* previousCurrent_;
};

// Runs a task on the main thread: at once when already there, else queued on the
// main loop without waiting (the reporting rule of the request library). From
// another thread it may be called while the main loop ends, or after: the task is
// then dropped.
void runOnMainThread(Task task);

}  // namespace foundation
