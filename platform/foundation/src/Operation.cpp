/*
 * Runs an operation through its life cycle. An operation is ready once every dependency has
 * finished, or once it is cancelled. start() runs main() unless the operation is cancelled, then
 * marks it finished. Finishing runs the finished callback, tells the operation's queue, and asks
 * the queues of its dependents in other queues to reschedule. Cancelling asks the operation's own
 * queue to reschedule.
 */
#include "foundation/Operation.h"

#include "QueueCore.h"

namespace foundation {
namespace {

// A value between two levels takes the level nearer Normal: above Normal it rounds down, below
// Normal it rounds up. Values past VeryHigh or VeryLow are clamped to those levels.
QueuePriority nearestLevelTowardNormal(int priority) {
    if (priority >= int(QueuePriority::VeryHigh)) return QueuePriority::VeryHigh;
    if (priority >= int(QueuePriority::High)) return QueuePriority::High;
    if (priority > int(QueuePriority::Low)) return QueuePriority::Normal;
    if (priority > int(QueuePriority::VeryLow)) return QueuePriority::Low;
    return QueuePriority::VeryLow;
}

}  // namespace

Operation::~Operation() = default;

void Operation::start() {
    if (isCancelled()) {
        markFinished();
        return;
    }
    markExecuting();
    main();
    markFinished();
}

void Operation::cancel() { markCancelled(); }

bool Operation::isReady() const {
    // A cancelled operation counts as ready whatever its dependencies, so its queue can start it
    // and start() finishes it at once.
    if (isCancelled()) return true;
    std::lock_guard lock(mutex_);
    for (const auto& dependency : dependencies_)
        if (!dependency->isFinished()) return false;
    return true;
}

void Operation::addDependency(const std::shared_ptr<Operation>& operation) {
    if (!operation || operation.get() == this) return;
    {
        std::lock_guard lock(mutex_);
        dependencies_.push_back(operation);
    }
    // Uses shared_from_this, so this operation must already be owned by a shared_ptr. Null and
    // self-dependencies are ignored.
    operation->addDependent(shared_from_this());
}

void Operation::addDependent(const std::shared_ptr<Operation>& dependent) {
    std::lock_guard lock(mutex_);
    dependents_.push_back(dependent);
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const {
    std::lock_guard lock(mutex_);
    return dependencies_;
}

void Operation::setQueuePriority(int priority) { priority_.store(nearestLevelTowardNormal(priority)); }

void Operation::setFinishedCallback(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    finishedCallback_ = std::move(callback);
}

void Operation::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    finishedCondition_.wait(lock, [this] { return isFinished(); });
}

std::shared_ptr<QueueCore> Operation::queue() const {
    std::lock_guard lock(mutex_);
    return queue_.lock();
}

void Operation::markExecuting() { executing_.store(true); }

void Operation::markCancelled() {
    if (cancelled_.exchange(true)) return;
    // A waiting operation is now ready: let its queue start (and so finish) it.
    if (auto queue = this->queue()) queue->schedule();
}

void Operation::markFinished() {
    std::function<void()> callback;
    std::vector<std::weak_ptr<Operation>> dependents;
    std::shared_ptr<QueueCore> queue;
    {
        std::lock_guard lock(mutex_);
        if (finished_.load()) return;
        executing_.store(false);
        finished_.store(true);
        callback = std::move(finishedCallback_);
        dependents = std::move(dependents_);
        queue = queue_.lock();
        finishedCondition_.notify_all();
    }
    // All of these run after the lock is released, because the queue and the dependents take their
    // own locks.
    if (callback) callback();
    if (queue) queue->operationFinished(*this);
    for (const auto& weak : dependents) {
        const auto dependent = weak.lock();
        if (!dependent) continue;
        // The finishing queue has already rescheduled in operationFinished, so only other queues
        // are asked.
        if (auto dependentQueue = dependent->queue(); dependentQueue && dependentQueue != queue)
            dependentQueue->schedule();
    }
}

}  // namespace foundation
