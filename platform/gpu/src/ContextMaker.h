// The one thread that makes GL contexts for those who ask without waiting.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "gpu/GlesContext.h"

namespace gpu {

// Makes contexts in turn on one thread of its own, started at the first request, and hands each
// to its asker's callback on the main loop. A request whose asker is gone by its turn is dropped
// unmade: a screen opened and left at once costs no context. The process's end lets the context
// being made finish rather than tear the driver down under it, and starts no other.
class ContextMaker {
public:
    static ContextMaker& shared();   // never destroyed: its thread outlives the statics
    void ask(std::weak_ptr<const void> asker, GlesContext::Made made);

private:
    struct Request {
        std::weak_ptr<const void> asker;
        GlesContext::Made made;
    };
    // Ends the maker as the process ends (a static of its own, destroyed at exit).
    struct EndAtExit {
        ~EndAtExit();
    };

    ContextMaker() = default;
    void run();
    void end();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Request> requests_;
    bool started_ = false;
    bool making_ = false;
    bool ending_ = false;
};

}  // namespace gpu
