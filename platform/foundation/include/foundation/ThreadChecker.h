// Affinity check for objects that live on one thread (views, the request
// library's per-request state). A member records the thread that made the
// object; methods assert it in debug builds:
//     assert(threadChecker_.isCurrent() && "views live on the main thread");
#pragma once

#include <thread>

namespace foundation {

class ThreadChecker {
public:
    ThreadChecker() : owner_(std::this_thread::get_id()) {}

    bool isCurrent() const { return std::this_thread::get_id() == owner_; }

private:
    std::thread::id owner_;
};

}  // namespace foundation
