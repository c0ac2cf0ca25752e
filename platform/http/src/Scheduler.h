// What a stream needs of the run loop it is scheduled on: a watch on its
// socket and a way to run a step later on the same loop, asked from any thread.
#pragma once

#include <functional>

namespace http {

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Replaces the watch on fd; readable/writable say what to wait for. The
    // callback runs on the loop's thread.
    virtual void watch(int fd, bool readable, bool writable, std::function<void()> ready) = 0;
    virtual void unwatch() = 0;
    // Runs the step on the loop's thread after the current one. Any thread, while the
    // scheduler lives (a name lookup done wakes its streams this way).
    virtual void post(std::function<void()> step) = 0;
    // The time on the loop's clock, in seconds.
    virtual double now() const = 0;
};

}  // namespace http
