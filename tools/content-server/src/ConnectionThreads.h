// Runs the server's connections on threads that are added as connections come.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace content_server {

// The HTTP library hands each accepted connection over as one job that lasts as long as the
// connection: with a fixed pool, a few clients that connect and say nothing hold every thread
// until the library's wait for their request gives up, and everyone else waits behind them.
// Here a job that finds no free thread gets a new one, so an idle connection holds only its own;
// threads stay for later connections, and past `maxThreads` jobs queue as in a fixed pool.
// shutdown() runs what is queued and joins every thread. Thread-safe.
class ConnectionThreads final : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(size_t maxThreads) : maxThreads_(maxThreads) {}
    ~ConnectionThreads() override { shutdown(); }

    void enqueue(std::function<void()> job) override;
    void shutdown() override;

private:
    void work();

    const size_t maxThreads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;   // threads waiting for a job
    bool stopping_ = false;
};

}  // namespace content_server
