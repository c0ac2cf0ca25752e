// A unit of work for an OperationQueue: plain (its main() runs on a queue worker)
// or concurrent (start() sets the work going elsewhere and the operation reports
// its own finish later, from any thread).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace foundation {

class QueueCore;

// The five standard levels; other numbers are taken to the nearest level toward
// Normal (so 10 is VeryHigh and 3 is Normal).
enum class QueuePriority { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };

// State moves once: waiting → executing → finished; cancelled may be set at any
// time and stays. Made with std::make_shared (dependencies and queues share it).
// All members are thread-safe.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    Operation() = default;
    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Runs the operation. For a plain operation: main() unless cancelled, then
    // finished. A concurrent operation overrides it, calls markExecuting() and
    // later markFinished(). The queue calls it on one of its workers.
    virtual void start();
    // Marks the operation cancelled. A waiting operation then counts as ready and
    // finishes without running main(); a running one is expected to look at
    // isCancelled(). Concurrent operations override it to stop their work.
    virtual void cancel();
    // Whether start() only sets the work going. The queue treats both kinds alike:
    // start() on a worker, the slot held until markFinished().
    virtual bool isConcurrent() const { return false; }

    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const { return executing_.load(); }
    bool isFinished() const { return finished_.load(); }
    // Every dependency finished, or the operation was cancelled.
    bool isReady() const;

    // Dependencies are added before the operation is queued.
    void addDependency(const std::shared_ptr<Operation>& operation);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    QueuePriority queuePriority() const { return priority_.load(); }
    void setQueuePriority(int priority);
    void setQueuePriority(QueuePriority priority) { setQueuePriority(int(priority)); }

    // Called once, on the thread that finishes the operation, before its queue
    // counts it as finished.
    void setFinishedCallback(std::function<void()> callback);
    // Blocks until finished; never call it on the thread that must finish it.
    void waitUntilFinished();

protected:
    virtual void main() {}
    void markExecuting();
    void markCancelled();
    // Ends the operation: runs the finished callback, then releases dependents
    // and frees the operation's slot in its queue. Later calls do nothing.
    void markFinished();

private:
    friend class QueueCore;
    void addDependent(const std::shared_ptr<Operation>& dependent);
    std::shared_ptr<QueueCore> queue() const;

    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<QueuePriority> priority_{QueuePriority::Normal};

    mutable std::mutex mutex_;
    std::condition_variable finishedCondition_;
    std::vector<std::shared_ptr<Operation>> dependencies_;
    std::vector<std::weak_ptr<Operation>> dependents_;
    std::function<void()> finishedCallback_;
    std::weak_ptr<QueueCore> queue_;
};

// A plain operation around a function.
class BlockOperation final : public Operation {
public:
    explicit BlockOperation(std::function<void()> work) : work_(std::move(work)) {}

protected:
    void main() override { work_(); }

private:
    std::function<void()> work_;
};

}  // namespace foundation
