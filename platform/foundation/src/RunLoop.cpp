/*
 * Gives each thread a current run loop and lets any thread hand work to a loop, waiting for it
 * when asked. Each RunLoop wraps a shared LoopCore that queues tasks and runs timers and fd
 * sources, and most methods only forward to it. Timer, FdSource and TaskToken handles are given
 * that same core. Constructing a loop makes it the thread's current one and remembers the one
 * before; destroying it closes the core and restores the earlier loop, so the loops of one thread
 * must end in reverse order. The main loop is read from detail::installedMainLoop.
 */
#include "foundation/RunLoop.h"

#include "LoopCore.h"
#include "MainLoopSlot.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <utility>

namespace foundation {
namespace {

// The innermost loop made on this thread, or null; the constructor sets it and the destructor
// restores the one before.
thread_local RunLoop* currentLoop = nullptr;
// The loop made on first use for a thread that never made one itself.
thread_local std::unique_ptr<RunLoop> implicitLoop;

// What an invoking thread waits on.
struct InvokeState {
    std::mutex mutex;
    std::condition_variable cv;
    // Set once the notifier is destroyed, whether or not the task ran; it is the waiter's
    // predicate.
    bool done = false;
    // Copied from the notifier; it stays false when the task was dropped without being run.
    bool ran = false;
};

// Travels with the task; releases the invoking thread once the task has run, or
// when the task is dropped unrun and this goes with it.
class InvokeNotifier {
public:
    explicit InvokeNotifier(std::shared_ptr<InvokeState> state) : state_(std::move(state)) {}
    // Setting done and notifying under the mutex keeps the waiter from missing the change between
    // its check and its wait.
    ~InvokeNotifier() {
        std::lock_guard lock(state_->mutex);
        state_->done = true;
        state_->ran = ran_;
        state_->cv.notify_all();
    }
    InvokeNotifier(const InvokeNotifier&) = delete;
    InvokeNotifier& operator=(const InvokeNotifier&) = delete;
    // Called only after task() returns, so a task that throws leaves this false.
    void markRan() { ran_ = true; }

private:
    std::shared_ptr<InvokeState> state_;
    bool ran_ = false;
};

}  // namespace

// previousCurrent_ captures the outer loop before this one takes its place as the thread's current
// loop.
RunLoop::RunLoop(Clock& clock) : core_(std::make_shared<LoopCore>(clock)), previousCurrent_(currentLoop) {
    clock.addListener(core_);
    currentLoop = this;
}

RunLoop::~RunLoop() {
    assert((!isCurrent() || currentLoop == this) && "loops of one thread end in reverse order");
    core_->close();
    // The outer loop is restored only when this loop is the innermost one; otherwise currentLoop
    // is left as it is.
    if (currentLoop == this) currentLoop = previousCurrent_;
}

RunLoop& RunLoop::current() {
    if (currentLoop) return *currentLoop;
    implicitLoop = std::make_unique<RunLoop>();
    // The implicit loop lives in thread-local storage, so it lasts until the thread ends.
    return *implicitLoop;
}

RunLoop& RunLoop::main() {
    RunLoop* loop = detail::installedMainLoop.load();
    assert(loop && "no main loop installed: make a MainLoop on the main thread first");
    return *loop;
}

bool RunLoop::hasMain() { return detail::installedMainLoop.load() != nullptr; }

bool RunLoop::isMainThread() {
    RunLoop* loop = detail::installedMainLoop.load();
    // The main thread is the thread that owns the installed main loop's core; with no main loop
    // installed, no thread counts as main.
    return loop && loop->isCurrent();
}

bool RunLoop::isCurrent() const { return core_->isOwnerThread(); }

Clock& RunLoop::clock() const { return core_->clock(); }

bool RunLoop::post(Task task) { return core_->post(std::move(task)); }

bool RunLoop::invoke(Task task, Wait wait) {
    if (wait == Wait::No) return post(std::move(task));
    // On the loop's own thread, the task runs inline: posting it and then waiting would block the
    // only thread that could run it.
    if (isCurrent()) {
        task();
        return true;
    }
    auto state = std::make_shared<InvokeState>();
    // The notifier rides in a shared pointer inside the task, so the waiter is released when the
    // last copy of the task is destroyed, whether it ran or was dropped. Even a rejected post
    // destroys the lambda and so sets done.
    post([notifier = std::make_shared<InvokeNotifier>(state), task = std::move(task)] {
        task();
        notifier->markRan();
    });
    std::unique_lock lock(state->mutex);
    state->cv.wait(lock, [&] { return state->done; });
    // False when the task was destroyed without running, for example on a loop that was already
    // closed.
    return state->ran;
}

TaskToken RunLoop::postDelayed(double seconds, Task task, const void* owner) {
    // Delayed tasks are one-shot (interval 0), run only in the default mode, and carry their owner
    // for cancelDelayedTasks.
    const uint64_t id = core_->addTimer(seconds, 0, {std::string(kDefaultRunLoopMode)}, std::move(task), owner);
    return TaskToken(core_, id);
}

void RunLoop::cancelDelayedTasks(const void* owner) {
    // A null owner is ignored: timers from addTimer are stored with a null owner, and these would
    // otherwise all be removed.
    if (owner) core_->removeTimersOwnedBy(owner);
}

Timer RunLoop::addTimer(double seconds, Task fire, ModeList modes) {
    return Timer(core_, core_->addTimer(seconds, 0, std::move(modes), std::move(fire), nullptr));
}

Timer RunLoop::addRepeatingTimer(double interval, Task fire, ModeList modes) {
    // A period of 0 would make the queue treat the timer as one-shot, and dividing by it when
    // rescheduling would fail, so it is raised to the minimum.
    const double period = std::max(interval, LoopCore::kMinimumRepeatInterval);
    return Timer(core_, core_->addTimer(period, period, std::move(modes), std::move(fire), nullptr));
}

FdSource RunLoop::addFdSource(int fd, FdEvent interest, FdCallback onReady, ModeList modes) {
    return FdSource(core_, core_->addFdSource(fd, interest, std::move(modes), std::move(onReady)));
}

void RunLoop::run() {
    // An infinite time limit with TimeUp makes this run until stop is called.
    core_->run(kDefaultRunLoopMode, std::numeric_limits<double>::infinity(), LoopCore::ReturnAfter::TimeUp);
}

RunLoop::RunResult RunLoop::run(std::string_view mode, double seconds, bool returnAfterSourceHandled) {
    return core_->run(mode, seconds,
                      returnAfterSourceHandled ? LoopCore::ReturnAfter::Source : LoopCore::ReturnAfter::TimeUp);
}

RunLoop::RunResult RunLoop::runUntilWorkDone(std::string_view mode, double seconds) {
    return core_->run(mode, seconds, LoopCore::ReturnAfter::AnyWork);
}

bool RunLoop::runUntil(const std::function<bool()>& done, std::string_view mode) {
    return core_->runUntil(done, mode);
}

void RunLoop::runUntilIdle(std::string_view mode) { core_->runUntilIdle(mode); }

void RunLoop::stop() { core_->stop(); }

std::string RunLoop::currentMode() const { return core_->currentMode(); }

uint64_t RunLoop::timerWakeUps() const { return core_->timerWakeUps(); }

void runOnMainThread(Task task) {
    const std::shared_ptr<LoopCore> main = detail::installedMainCore();
    if (!main) return;   // no main loop (any more): nobody is there to receive it
    // On the main thread itself, the task runs at once instead of being queued.
    if (main->isOwnerThread())
        task();
    else
        main->post(std::move(task));
}

}  // namespace foundation
