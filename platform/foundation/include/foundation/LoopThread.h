// A thread that owns a run loop and runs it until stopped: the request thread of
// the HTTP library and the other long-lived workers.
#pragma once

#include "foundation/RunLoop.h"

#include <memory>
#include <string>
#include <thread>

namespace foundation {

// Starts its thread at construction; loop() is ready when the constructor returns
// and valid until stop(). Other threads reach the loop by post() or invoke(), so
// stop the thread only once nobody posts to it any more.
class LoopThread {
public:
    // `name` shows in debuggers (first 15 bytes). `clock` must outlive the thread.
    explicit LoopThread(std::string name, Clock& clock = RealClock::shared());
    ~LoopThread();   // stop()
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    RunLoop& loop() { return *loop_; }

    // Runs the tasks posted before the call, ends the loop and joins the thread.
    // Later posts are dropped (their waiters released). Call from another thread.
    void stop();

private:
    std::unique_ptr<RunLoop> loop_;
    std::thread thread_;
};

}  // namespace foundation
