/*
 * QueueCore holds an OperationQueue's state under one mutex. Operations wait in waiting_ until
 * they are ready. scheduleLocked then moves the best ready one into running_ and toStart_ while
 * slots remain. Worker threads take from toStart_ and run each operation unlocked; finishing calls
 * operationFinished, which frees the slot and schedules again. Workers are created on demand and
 * live until shutDown, which cancels everything, finishes never-started operations itself and
 * joins the workers. OperationQueue forwards each call to the core.
 */
#include "foundation/OperationQueue.h"

#include "QueueCore.h"

#include <algorithm>
#include <cassert>

namespace foundation {

// ---- the shared state

QueueCore::QueueCore(int maxConcurrent) : maxConcurrent_(std::max(maxConcurrent, 1)) {}

bool QueueCore::add(const std::shared_ptr<Operation>& operation) {
    if (!operation || operation->isFinished()) return false;
    {
        std::lock_guard operationLock(operation->mutex_);
        // An operation belongs to at most one queue; it stays claimed for as long as that queue's
        // core lives.
        if (!operation->queue_.expired()) return false;
        operation->queue_ = weak_from_this();
    }
    std::lock_guard lock(mutex_);
    waiting_.push_back(operation);
    scheduleLocked();
    return true;
}

void QueueCore::schedule() {
    std::lock_guard lock(mutex_);
    scheduleLocked();
}

void QueueCore::scheduleLocked() {
    if (suspended_ || shuttingDown_) return;
    while (running_.size() < size_t(maxConcurrent_)) {
        auto operation = takeBestReadyLocked();
        if (!operation) return;
        running_.push_back(operation);
        toStart_.push_back(std::move(operation));
        // A thread is added only when pending starts outnumber idle workers. For example, with 2
        // idle workers and a third entry in toStart_, 2 < 3, so one worker is created.
        if (idleWorkers_ < toStart_.size()) {
            ++idleWorkers_;   // counted idle until it takes its first operation
            workers_.emplace_back([this] { workerLoop(); });
        }
        workAvailable_.notify_one();
    }
}

std::shared_ptr<Operation> QueueCore::takeBestReadyLocked() {
    auto best = waiting_.end();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        // Only a strictly higher priority can replace the current best, so among equals the
        // earliest-added ready operation wins. Operations of lower or equal priority are skipped
        // without calling isReady.
        if (best != waiting_.end() && (*it)->queuePriority() <= (*best)->queuePriority()) continue;
        if ((*it)->isReady()) best = it;
    }
    if (best == waiting_.end()) return nullptr;
    auto operation = std::move(*best);
    waiting_.erase(best);
    return operation;
}

void QueueCore::workerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        workAvailable_.wait(lock, [this] { return !toStart_.empty() || shuttingDown_; });
        if (toStart_.empty()) return;   // shutting down with nothing left to start
        auto operation = std::move(toStart_.front());
        toStart_.pop_front();
        --idleWorkers_;
        lock.unlock();
        operation->start();
        // Released before relocking, so the operation's destructor never runs under the queue
        // mutex.
        operation.reset();
        lock.lock();
        ++idleWorkers_;
    }
}

void QueueCore::operationFinished(const Operation& operation) {
    std::lock_guard lock(mutex_);
    const auto same = [&](const auto& o) { return o.get() == &operation; };
    std::erase_if(running_, same);
    // An operation can finish without this queue starting it, for instance when start() is called
    // directly, so it is also removed from waiting_.
    std::erase_if(waiting_, same);
    scheduleLocked();
    if (running_.empty() && waiting_.empty()) becameEmpty_.notify_all();
}

int QueueCore::maxConcurrent() const {
    std::lock_guard lock(mutex_);
    return maxConcurrent_;
}

void QueueCore::setMaxConcurrent(int count) {
    std::lock_guard lock(mutex_);
    maxConcurrent_ = std::max(count, 1);
    scheduleLocked();
}

bool QueueCore::isSuspended() const {
    std::lock_guard lock(mutex_);
    return suspended_;
}

void QueueCore::setSuspended(bool suspended) {
    std::lock_guard lock(mutex_);
    suspended_ = suspended;
    scheduleLocked();
}

void QueueCore::cancelAll() {
    // Cancelling reschedules, which takes the lock: cancel outside it.
    for (const auto& operation : operations()) operation->cancel();
}

void QueueCore::waitUntilEmpty() {
    std::unique_lock lock(mutex_);
    becameEmpty_.wait(lock, [this] { return running_.empty() && waiting_.empty(); });
}

std::vector<std::shared_ptr<Operation>> QueueCore::operations() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Operation>> all = waiting_;
    all.insert(all.end(), running_.begin(), running_.end());
    return all;
}

void QueueCore::shutDown() {
    std::vector<std::shared_ptr<Operation>> neverStarted;
    {
        std::lock_guard lock(mutex_);
        // Set first, so scheduleLocked starts nothing more and idle workers exit once toStart_ is
        // empty.
        shuttingDown_ = true;
        neverStarted.swap(waiting_);
    }
    // cancelAll now sees only running operations. Those never started are cancelled and finished
    // here, which wakes their waiters and notifies their dependents.
    cancelAll();
    for (const auto& operation : neverStarted) {
        operation->cancel();
        operation->markFinished();
    }
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
        workAvailable_.notify_all();
    }
    for (auto& worker : workers) {
        assert(worker.get_id() != std::this_thread::get_id() && "a queue destroyed by its own operation");
        worker.join();
    }
}

// ---- the public face

OperationQueue::OperationQueue(int maxConcurrentOperationCount)
    : core_(std::make_shared<QueueCore>(maxConcurrentOperationCount)) {}

// Joins every worker, so destruction waits until running operations return.
OperationQueue::~OperationQueue() { core_->shutDown(); }

bool OperationQueue::addOperation(const std::shared_ptr<Operation>& operation) { return core_->add(operation); }

std::shared_ptr<Operation> OperationQueue::addOperation(std::function<void()> work) {
    auto operation = std::make_shared<BlockOperation>(std::move(work));
    core_->add(operation);
    return operation;
}

int OperationQueue::maxConcurrentOperationCount() const { return core_->maxConcurrent(); }

void OperationQueue::setMaxConcurrentOperationCount(int count) { core_->setMaxConcurrent(count); }

bool OperationQueue::isSuspended() const { return core_->isSuspended(); }

void OperationQueue::setSuspended(bool suspended) { core_->setSuspended(suspended); }

void OperationQueue::cancelAllOperations() { core_->cancelAll(); }

void OperationQueue::waitUntilAllOperationsAreFinished() { core_->waitUntilEmpty(); }

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const { return core_->operations(); }

// Counts waiting and running operations; those handed to a worker but not yet started are in
// running_ too.
size_t OperationQueue::operationCount() const { return core_->operations().size(); }

}  // namespace foundation
