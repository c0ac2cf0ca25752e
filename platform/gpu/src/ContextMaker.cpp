/*
 * Requests are queued under one mutex and served in order on a detached thread that the first ask
 * starts. run() drops any request whose asker has expired and makes each context with the lock
 * released, so new asks are not held up. It posts each result to the main loop. end(), called at
 * exit, stops the queue and waits for a context already being made.
 */
#include "ContextMaker.h"

#include <foundation/RunLoop.h>

#include <string>
#include <thread>

namespace gpu {

ContextMaker& ContextMaker::shared() {
    static ContextMaker* const maker = new ContextMaker;
    return *maker;
}

void ContextMaker::ask(std::weak_ptr<const void> asker, GlesContext::Made made) {
    // Built on the first ask, so its destructor calls end() as statics are torn down at exit.
    static EndAtExit endAtExit;
    const std::lock_guard lock(mutex_);
    if (ending_) return;
    requests_.push_back({std::move(asker), std::move(made)});
    if (!started_) {
        started_ = true;
        std::thread([this] { run(); }).detach();   // waits for requests for the process's life
    }
    changed_.notify_all();
}

void ContextMaker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return ending_ || !requests_.empty(); });
        if (ending_) return;
        Request request = std::move(requests_.front());
        requests_.pop_front();
        if (request.asker.expired()) continue;   // nobody waits for it any more
        // Set under the lock so that end() can wait until this creation finishes.
        making_ = true;
        lock.unlock();
        std::string whyNot;
        std::shared_ptr<GlesContext> context = GlesContext::create(&whyNot);
        foundation::runOnMainThread(
            [made = std::move(request.made), context = std::move(context), whyNot = std::move(whyNot)] {
                made(context, whyNot);
            });
        lock.lock();
        making_ = false;
        changed_.notify_all();
    }
}

void ContextMaker::end() {
    std::unique_lock lock(mutex_);
    ending_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !making_; });
}

ContextMaker::EndAtExit::~EndAtExit() { shared().end(); }

}  // namespace gpu
