// Schedules a stream on a foundation run loop in one mode: an fd source for the
// socket and zero-delay timers for later steps (posted tasks would run only in
// the default mode, and a synchronous request runs its own mode).
#include <foundation/RunLoop.h>

#include <list>
#include <mutex>

#include "Scheduler.h"
#include "http/ReadStream.h"

namespace http {

namespace {

class RunLoopScheduler final : public Scheduler {
public:
    RunLoopScheduler(foundation::RunLoop& loop, std::string mode) : loop_(loop), mode_(std::move(mode)) {}

    void watch(int fd, bool readable, bool writable, std::function<void()> ready) override {
        using foundation::FdEvent;
        FdEvent interest = FdEvent::None;
        if (readable) interest = interest | FdEvent::Readable;
        if (writable) interest = interest | FdEvent::Writable;
        if (source_.isActive() && fd == fd_) {
            ready_ = std::move(ready);
            source_.setInterest(interest);
            return;
        }
        fd_ = fd;
        ready_ = std::move(ready);
        source_ = loop_.addFdSource(fd, interest, [this](FdEvent) {
            auto ready = ready_;
            if (ready) ready();
        }, {mode_});
    }

    void unwatch() override {
        source_.remove();
        fd_ = -1;
    }

    void post(std::function<void()> step) override {
        std::lock_guard lock(pendingLock_);
        // Fired timers are swept on the next post; the list stays short.
        pending_.remove_if([](const foundation::Timer& t) { return !t.isValid(); });
        pending_.push_back(loop_.addTimer(0.0, std::move(step), {mode_}));
    }

    double now() const override { return loop_.clock().now(); }

private:
    foundation::RunLoop& loop_;
    std::string mode_;
    foundation::FdSource source_;
    int fd_ = -1;
    std::function<void()> ready_;
    std::mutex pendingLock_;   // a lookup's end posts from the resolver's thread
    std::list<foundation::Timer> pending_;
};

}  // namespace

void ReadStream::scheduleInRunLoop(foundation::RunLoop& loop, const std::string& mode) {
    scheduleWith(std::make_unique<RunLoopScheduler>(loop, mode));
}

}  // namespace http
