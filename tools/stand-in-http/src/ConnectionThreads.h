// Runs the requests whose heads have arrived, on threads that are added as requests come.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace stand_in {

// A job that finds no free thread gets a new one, so a slow reply (a paced body, a delay
// fault) holds only its own thread; threads stay for later jobs, and past `maxThreads` jobs
// queue as in a fixed pool. shutdown() runs what is queued and joins every thread.
// Thread-safe.
class ConnectionThreads final {
public:
    explicit ConnectionThreads(size_t maxThreads) : maxThreads_(maxThreads) {}
    ~ConnectionThreads() { shutdown(); }
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    // false (the job not taken) once shutdown has begun.
    bool enqueue(std::function<void()> job);
    void shutdown();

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

}  // namespace stand_in
