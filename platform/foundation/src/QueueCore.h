// The state of one OperationQueue, shared with its operations (weakly) so an
// operation that finishes after its queue is gone simply has nobody to tell.
#pragma once

#include "foundation/Operation.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace foundation {

class QueueCore : public std::enable_shared_from_this<QueueCore> {
public:
    explicit QueueCore(int maxConcurrent);

    bool add(const std::shared_ptr<Operation>& operation);
    // Starts what may start now.
    void schedule();
    void operationFinished(const Operation& operation);

    int maxConcurrent() const;
    void setMaxConcurrent(int count);
    bool isSuspended() const;
    void setSuspended(bool suspended);
    void cancelAll();
    void waitUntilEmpty();
    std::vector<std::shared_ptr<Operation>> operations() const;
    void shutDown();

private:
    void scheduleLocked();
    std::shared_ptr<Operation> takeBestReadyLocked();
    void workerLoop();

    mutable std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable becameEmpty_;
    int maxConcurrent_;
    bool suspended_ = false;
    bool shuttingDown_ = false;
    std::vector<std::shared_ptr<Operation>> waiting_;   // in the order added
    std::vector<std::shared_ptr<Operation>> running_;   // given a slot, not yet finished
    std::deque<std::shared_ptr<Operation>> toStart_;    // given a slot, waiting for a worker
    std::vector<std::thread> workers_;
    size_t idleWorkers_ = 0;
};

}  // namespace foundation
