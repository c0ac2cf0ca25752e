/*
 * enqueue queues a job under the mutex and starts a thread when the queued jobs outnumber idle
 * threads. Each thread loops in work, taking jobs from the front. shutdown sets stopping_, wakes
 * every thread and joins them once the queue is drained.
 */
#include "ConnectionThreads.h"

namespace stand_in {

bool ConnectionThreads::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        jobs_.push_back(std::move(job));
        // With 2 idle threads and 3 queued jobs, a thread is added unless maxThreads_ are running
        // already.
        if (idle_ < jobs_.size() && threads_.size() < maxThreads_) threads_.emplace_back([this] { work(); });
    }
    wake_.notify_one();
    return true;
}

void ConnectionThreads::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // The join happens outside the lock, because the workers need the lock to finish. enqueue
        // refuses jobs from now on, so threads_ cannot grow.
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread& thread : threads) thread.join();
}

void ConnectionThreads::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --idle_;
        // While stopping, a thread keeps taking jobs until the queue is empty.
        if (jobs_.empty()) return;   // stopping, and nothing left to run
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // The lock is released while a job runs, so other threads can enqueue and take jobs.
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace stand_in
