// Runs operations on worker threads, at most N at a time, by priority and
// dependency. Stands in for the platform's operation queues (the HTTP library's
// shared queue of 4, the network queue, background work of the progress HUD).
#pragma once

#include "foundation/Operation.h"

#include <functional>
#include <memory>
#include <vector>

namespace foundation {

// Among ready operations (dependencies finished, or cancelled), the highest
// priority starts first, then the earliest added. A concurrent operation holds
// its slot from start() until it reports its finish. Thread-safe.
// Destroying the queue cancels every operation, finishes those not yet started
// without running them, lets workers return from the start() or main() they are
// in and joins them; concurrent operations still running carry on unqueued.
class OperationQueue {
public:
    // At most `maxConcurrentOperationCount` (at least 1) operations run at once.
    explicit OperationQueue(int maxConcurrentOperationCount);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // False, and nothing queued, when the operation is already in a queue or finished.
    bool addOperation(const std::shared_ptr<Operation>& operation);
    std::shared_ptr<Operation> addOperation(std::function<void()> work);

    int maxConcurrentOperationCount() const;
    // Takes effect at once: a raised limit starts waiting operations.
    void setMaxConcurrentOperationCount(int count);

    // A suspended queue starts nothing new; running operations go on.
    bool isSuspended() const;
    void setSuspended(bool suspended);

    void cancelAllOperations();
    // Blocks until every queued operation has finished (a suspended queue with
    // waiting operations never gets there).
    void waitUntilAllOperationsAreFinished();

    // Operations not yet finished: waiting ones in the order added, then running ones.
    std::vector<std::shared_ptr<Operation>> operations() const;
    size_t operationCount() const;

private:
    std::shared_ptr<QueueCore> core_;
};

}  // namespace foundation
