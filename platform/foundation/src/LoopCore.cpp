/*
 * Implements a run loop driven by one owner thread: other threads post tasks and add timers and
 * file-descriptor sources under a single mutex, then wake the loop through an eventfd. Each pass
 * runs posted tasks in the default mode only, fires due timers, then polls the wake descriptor and
 * the sources of the current mode, waiting only when nothing ran. Callbacks are called with the
 * mutex released, held through shared pointers taken under the lock, so they may add or remove
 * entries, their own included. A mode stack tracks nested runs; after close every add is refused.
 */
#include "LoopCore.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace foundation {
namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();

int makeWakeFd() {
    // Non-blocking so draining the counter in pollSources never stalls the loop.
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) {
        // A loop that cannot be woken would hang its thread; there is no way on.
        std::perror("run loop: eventfd");
        std::abort();
    }
    return fd;
}

bool isInMode(const ModeList& modes, std::string_view mode) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

short pollEventsFor(FdEvent interest) {
    short events = 0;
    if (hasEvent(interest, FdEvent::Readable)) events |= POLLIN;
    if (hasEvent(interest, FdEvent::Writable)) events |= POLLOUT;
    return events;
}

FdEvent eventsFromPoll(short revents) {
    FdEvent events = FdEvent::None;
    if (revents & POLLIN) events = events | FdEvent::Readable;
    if (revents & POLLOUT) events = events | FdEvent::Writable;
    // poll reports these even when not asked for, so they reach callbacks whatever the interest.
    if (revents & (POLLERR | POLLNVAL)) events = events | FdEvent::Error;
    if (revents & POLLHUP) events = events | FdEvent::HangUp;
    return events;
}

}  // namespace

// Keeps the mode stack right however a run ends.
class LoopCore::ModeScope {
public:
    ModeScope(LoopCore& loop, std::string_view mode) : loop_(loop) { loop_.modeStack_.emplace_back(mode); }
    ~ModeScope() { loop_.modeStack_.pop_back(); }
    ModeScope(const ModeScope&) = delete;
    ModeScope& operator=(const ModeScope&) = delete;

private:
    LoopCore& loop_;
};

LoopCore::LoopCore(Clock& clock) : clock_(clock), wakeFd_(makeWakeFd()) {}

LoopCore::~LoopCore() {
    close();
    ::close(wakeFd_);
}

// Returns false once the loop is closed; tasks run in the order posted, and the wake happens after
// the lock is released.
bool LoopCore::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;   // `task` dies here, releasing anyone waiting on it
        posted_.push_back(std::move(task));
    }
    wake();
    return true;
}

// A zero or negative interval makes a one-shot timer; a positive one is raised to at least
// kMinimumRepeatInterval. A negative delay counts as 0, and the id 0 means the loop was closed.
// Timers and sources draw ids from the same counter.
uint64_t LoopCore::addTimer(double delay, double interval, ModeList modes, Task fire, const void* owner) {
    auto entry = std::make_shared<TimerEntry>();
    entry->interval = interval > 0 ? std::max(interval, kMinimumRepeatInterval) : 0;
    entry->modes = std::move(modes);
    entry->fire = std::move(fire);
    entry->owner = owner;
    const double deadline = clock_.now() + std::max(delay, 0.0);
    uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return 0;
        id = entry->id = nextId_++;
        timers_.add(std::move(entry), deadline);
    }
    wake();
    return id;
}

// Removed entries are destroyed after the lock is released: their captures may
// unschedule further timers or sources of this loop as they go.
void LoopCore::removeTimer(uint64_t id) {
    // Declared before the lock guard so it is destroyed after the guard unlocks.
    std::shared_ptr<TimerEntry> removed;
    std::lock_guard lock(mutex_);
    removed = timers_.remove(id);
}

bool LoopCore::hasTimer(uint64_t id) const {
    std::lock_guard lock(mutex_);
    return timers_.contains(id);
}

void LoopCore::removeTimersOwnedBy(const void* owner) {
    std::vector<std::shared_ptr<TimerEntry>> removed;
    std::lock_guard lock(mutex_);
    removed = timers_.removeOwnedBy(owner);
}

// The callback lives behind a shared pointer so pollSources can keep it alive through a call that
// removes its own source.
uint64_t LoopCore::addFdSource(int fd, FdEvent interest, ModeList modes, FdCallback onReady) {
    uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return 0;
        id = nextId_++;
        fdSources_.emplace(id, FdEntry{fd, interest, std::move(modes),
                                       std::make_shared<FdCallback>(std::move(onReady))});
    }
    wake();
    return id;
}

// An unknown id is ignored; the wake makes a waiting poll return and rebuild its set with the new
// interest, and None leaves the source out of polls.
void LoopCore::setFdInterest(uint64_t id, FdEvent interest) {
    {
        std::lock_guard lock(mutex_);
        const auto found = fdSources_.find(id);
        if (found == fdSources_.end()) return;
        found->second.interest = interest;
    }
    wake();
}

void LoopCore::removeFdSource(uint64_t id) {
    std::shared_ptr<FdCallback> removed;
    std::lock_guard lock(mutex_);
    const auto found = fdSources_.find(id);
    if (found == fdSources_.end()) return;
    // Moved out so the callback is destroyed after the lock is released, as for timers.
    removed = std::move(found->second.onReady);
    fdSources_.erase(found);
}

bool LoopCore::hasFdSource(uint64_t id) const {
    std::lock_guard lock(mutex_);
    return fdSources_.contains(id);
}

// returnAfter decides what ends the run early: AnyWork counts tasks, sources and timers, Source
// counts posted tasks and descriptor callbacks, and anything else ends only on stop or time-out.
RunLoop::RunResult LoopCore::run(std::string_view mode, double seconds, ReturnAfter returnAfter) {
    assert(isOwnerThread() && "a run loop runs only on its own thread");
    ModeScope scope(*this, mode);
    // Infinite seconds never time out; a negative value counts as 0, and one pass still runs
    // before TimedOut is returned.
    const double deadline = std::isinf(seconds) ? kForever : clock_.now() + std::max(seconds, 0.0);
    for (;;) {
        // exchange clears the flag, so one stop ends exactly one run.
        if (stopRequested_.exchange(false)) return RunLoop::RunResult::Stopped;
        const PassResult pass = runPass(mode, deadline);
        const int work = returnAfter == ReturnAfter::AnyWork ? pass.sources + pass.timers
                         : returnAfter == ReturnAfter::Source ? pass.sources
                                                              : 0;
        if (work > 0) return RunLoop::RunResult::HandledSource;
        if (clock_.now() >= deadline) return RunLoop::RunResult::TimedOut;
    }
}

bool LoopCore::runUntil(const std::function<bool()>& done, std::string_view mode) {
    assert(isOwnerThread() && "a run loop runs only on its own thread");
    ModeScope scope(*this, mode);
    // done is checked before each pass, so a condition already true returns at once without
    // running anything.
    while (!done()) {
        if (stopRequested_.exchange(false)) return false;
        runPass(mode, kForever);
    }
    return true;
}

void LoopCore::runUntilIdle(std::string_view mode) {
    assert(isOwnerThread() && "a run loop runs only on its own thread");
    ModeScope scope(*this, mode);
    for (;;) {
        // A wait limit of minus infinity makes pollTimeoutMs return 0, so polls never block; the
        // loop ends at the first pass that did nothing.
        const PassResult pass = runPass(mode, -kForever);
        if (pass.sources == 0 && pass.timers == 0) return;
    }
}

void LoopCore::stop() {
    // Callable from any thread; the wake breaks a poll that may be waiting.
    stopRequested_.store(true);
    wake();
}

std::string LoopCore::currentMode() const {
    assert(isOwnerThread() && "the mode belongs to the loop's own thread");
    return modeStack_.empty() ? std::string() : modeStack_.back();
}

void LoopCore::close() {
    std::deque<Task> posted;
    TimerQueue timers;
    std::map<uint64_t, FdEntry> sources;
    {
        std::lock_guard lock(mutex_);
        // From here post, addTimer and addFdSource refuse new work.
        closed_ = true;
        posted.swap(posted_);
        std::swap(timers, timers_);
        sources.swap(fdSources_);
    }
    // Destroyed here, outside the lock: a dropped task may release a waiting thread.
}

std::optional<double> LoopCore::nextDeadlineAfter(double time) const {
    std::lock_guard lock(mutex_);
    return timers_.nextDeadlineAfter(time);
}

// On the owner thread outside any run it drains due work itself in the default mode; otherwise the
// wake makes the running loop recompute its timeout.
void LoopCore::clockMoved() {
    if (isOwnerThread() && modeStack_.empty()) {
        runUntilIdle(kDefaultRunLoopMode);
        return;
    }
    wake();
}

LoopCore::PassResult LoopCore::runPass(std::string_view mode, double waitLimit) {
    PassResult pass;
    // Posted tasks run only in the default mode and count as sources.
    if (mode == kDefaultRunLoopMode) pass.sources += runPostedTasks();
    pass.timers += fireDueTimers(mode);
    if (pass.timers > 0) timerWakeUps_.fetch_add(1, std::memory_order_relaxed);
    // When anything ran, the poll does not wait, so the caller regains control at once.
    const int timeoutMs = pass.sources + pass.timers > 0 ? 0 : pollTimeoutMs(mode, waitLimit);
    pass.sources += pollSources(mode, timeoutMs);
    return pass;
}

int LoopCore::runPostedTasks() {
    size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        count = posted_.size();   // tasks posted while these run wait for the next pass
    }
    int ran = 0;
    // A stop takes effect between tasks; the rest stay queued for a later run.
    for (; count > 0 && !stopRequested_.load(); --count) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (posted_.empty()) break;   // a nested run took them
            task = std::move(posted_.front());
            posted_.pop_front();
        }
        task();
        ++ran;
    }
    return ran;
}

int LoopCore::fireDueTimers(std::string_view mode) {
    // The time is read once, so a timer that comes due while others fire waits for the next pass.
    const double now = clock_.now();
    uint64_t sequenceLimit = 0;
    {
        std::lock_guard lock(mutex_);
        // Taken before any timer fires and handed to every takeDue of this pass.
        sequenceLimit = timers_.nextSequence();
    }
    int fired = 0;
    for (;;) {
        std::shared_ptr<TimerEntry> entry;
        {
            std::lock_guard lock(mutex_);
            entry = timers_.takeDue(mode, now, sequenceLimit);
        }
        if (!entry) return fired;
        entry->fire();
        ++fired;
    }
}

// Gives 0 for no wait, -1 for an unbounded wait, or milliseconds rounded up: 0.0012 s left gives
// ceil(1.2) = 2 ms, so poll never returns just before the deadline. The value is capped at
// INT_MAX.
int LoopCore::pollTimeoutMs(std::string_view mode, double waitLimit) const {
    std::optional<double> nextTimer;
    {
        std::lock_guard lock(mutex_);
        // A pending posted task in the default mode means no wait at all.
        if (mode == kDefaultRunLoopMode && !posted_.empty()) return 0;
        nextTimer = timers_.nextDeadline(mode);
    }
    const double until = std::min(waitLimit, nextTimer.value_or(kForever));
    const double remaining = until - clock_.now();
    if (remaining <= 0) return 0;
    // A clock moved by hand wakes the loop itself when it moves.
    if (!clock_.advancesByItself() || std::isinf(remaining)) return -1;
    return int(std::min(std::ceil(remaining * 1000.0), double(INT_MAX)));
}

int LoopCore::pollSources(std::string_view mode, int timeoutMs) {
    // The wake descriptor is always slot 0, with a placeholder id 0, so fds and ids keep the same
    // indices.
    std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}};
    std::vector<uint64_t> ids{0};
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, source] : fdSources_) {
            if (source.interest == FdEvent::None || !isInMode(source.modes, mode)) continue;
            fds.push_back({source.fd, pollEventsFor(source.interest), 0});
            ids.push_back(id);
        }
    }
    // A poll error also counts as nothing handled.
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0) return 0;   // time-out, or EINTR: next pass
    if (fds[0].revents != 0) {
        uint64_t ignored = 0;
        // Reading resets the eventfd counter to zero, so the next poll can block again.
        [[maybe_unused]] const auto n = ::read(wakeFd_, &ignored, sizeof ignored);
    }
    int handled = 0;
    for (size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        std::shared_ptr<FdCallback> onReady;
        FdEvent events = eventsFromPoll(fds[i].revents);
        {
            std::lock_guard lock(mutex_);
            const auto found = fdSources_.find(ids[i]);
            if (found == fdSources_.end()) continue;   // removed by an earlier callback
            // An earlier callback may have narrowed the interest since the poll.
            events = events & (found->second.interest | FdEvent::Error | FdEvent::HangUp);
            if (events == FdEvent::None) continue;
            // The copied pointer keeps the callback alive through the call even if the call
            // removes the source.
            onReady = found->second.onReady;
        }
        (*onReady)(events);
        ++handled;
    }
    return handled;
}

void LoopCore::wake() {
    // The loop's own thread is not waiting while it runs this: it looks at what changed before
    // it waits again (runs assert that only that thread runs the loop). Only another thread's
    // change needs the write, a system call a frame's every timer would otherwise pay.
    if (isOwnerThread()) return;
    const uint64_t one = 1;
    // Each write adds 1 to the counter; several wakes before one read merge into a single readable
    // state.
    [[maybe_unused]] const auto n = ::write(wakeFd_, &one, sizeof one);
}

}  // namespace foundation
