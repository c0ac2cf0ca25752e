/*
 * Tests OperationQueue: the concurrency limit, dependencies across queues, priority ordering,
 * suspension, cancellation, operations that report their own finish, and teardown. Operations
 * record events into a locked EventLog that tests can wait on. GatedOperation blocks inside main
 * until opened, holding its queue slot, so tests can see which operations run at once.
 * peakConcurrency replays the start and end events to find the most that overlapped.
 * ConcurrentOperation stays executing after start returns, until finishLater marks it finished
 * from a loop thread.
 */
#include "foundation/LoopThread.h"
#include "foundation/OperationQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace foundation;

namespace {

// A thread-safe record of what happened, in order, with a way to wait for it.
class EventLog {
public:
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        // notify_all wakes every waitForCount so each one re-checks its own prefix count.
        changed_.notify_all();
    }
    void waitForCount(const std::string& prefix, size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate runs with the mutex held, so it calls countLocked, which takes no lock. A
        // count already reached returns at once.
        changed_.wait(lock, [&] { return countLocked(prefix) >= count; });
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    size_t count(const std::string& prefix) const {
        std::lock_guard lock(mutex_);
        return countLocked(prefix);
    }

private:
    size_t countLocked(const std::string& prefix) const {
        // A prefix match, so "start" counts "start 0" and "start concurrent" alike.
        return size_t(std::count_if(events_.begin(), events_.end(),
                                    [&](const std::string& e) { return e.starts_with(prefix); }));
    }
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// A plain operation that runs until the test opens its gate.
class GatedOperation final : public Operation {
public:
    GatedOperation(EventLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

protected:
    // Runs on a queue thread. The wait keeps the operation executing, and its slot taken, until
    // open is called. An open that came first still lets it through, since open_ stays true.
    void main() override {
        log_.add("start " + name_);
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
        log_.add("end " + name_);
    }

private:
    EventLog& log_;
    std::string name_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Most operations running at once, read from a log of "start"/"end" events.
int peakConcurrency(const std::vector<std::string>& events) {
    // Each "start" adds one and every other event subtracts one. For example, start 0..3, end 0,
    // start 4 peaks at 4. The count is right only when every event is a start or an end.
    int running = 0, peak = 0;
    for (const auto& e : events) {
        running += e.starts_with("start") ? 1 : -1;
        peak = std::max(peak, running);
    }
    return peak;
}

// Reports its finish later, from a loop thread, as a network request does.
class ConcurrentOperation final : public Operation {
public:
    ConcurrentOperation(EventLog& log, LoopThread& worker) : log_(log), worker_(worker) {}
    bool isConcurrent() const override { return true; }
    void start() override {
        // Marks executing before logging, so once a test sees "start concurrent" in the log,
        // isExecuting is already true.
        markExecuting();
        log_.add("start concurrent");
    }
    void finishLater() {
        // markFinished runs on the worker's loop thread, and finishLater returns only after it
        // has.
        worker_.loop().invoke([this] {
            log_.add("end concurrent");
            markFinished();
        }, RunLoop::Wait::UntilDone);
    }

private:
    EventLog& log_;
    LoopThread& worker_;
};

std::vector<std::shared_ptr<GatedOperation>> gatedOperations(EventLog& log, int count) {
    std::vector<std::shared_ptr<GatedOperation>> operations;
    // Held by shared_ptr because both the queue and the test keep each operation.
    for (int i = 0; i < count; ++i) operations.push_back(std::make_shared<GatedOperation>(log, std::to_string(i)));
    return operations;
}

}  // namespace

TEST(OperationQueue, FourWideQueueRunsFiveOperationsAsFourThenOne) {
    EventLog log;
    OperationQueue queue(4);
    const auto operations = gatedOperations(log, 5);
    for (const auto& operation : operations) queue.addOperation(operation);

    // With a limit of 4, only four of the five start; the fifth waits for a free slot.
    log.waitForCount("start", 4);
    EXPECT_FALSE(operations[4]->isExecuting());
    EXPECT_EQ(queue.operationCount(), 5u);
    // Opening only the first frees one slot, so "start 4" follows "end 0", as the order check
    // below confirms.
    operations[0]->open();
    log.waitForCount("start", 5);
    for (const auto& operation : operations) operation->open();
    queue.waitUntilAllOperationsAreFinished();

    const auto events = log.events();
    EXPECT_EQ(peakConcurrency(events), 4);
    const auto fifthStart = std::find(events.begin(), events.end(), "start 4");
    const auto firstEnd = std::find(events.begin(), events.end(), "end 0");
    EXPECT_LT(firstEnd, fifthStart);
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, OperationStartsOnlyAfterItsDependenciesFinish) {
    EventLog log;
    OperationQueue queue(4);
    OperationQueue otherQueue(1);
    auto op = [&](std::string name) { return std::make_shared<BlockOperation>([&log, name] { log.add(name); }); };
    auto fetch = op("fetch"), parse = op("parse"), show = op("show"), head = op("head");
    show->addDependency(parse);
    parse->addDependency(fetch);
    // A dependency in another queue still counts. head's queue is suspended, so fetch, and
    // everything after it, waits.
    fetch->addDependency(head);   // in another queue
    otherQueue.setSuspended(true);
    otherQueue.addOperation(head);
    // Added in reverse order; the dependencies alone give the run order.
    for (const auto& o : {show, parse, fetch}) queue.addOperation(o);

    EXPECT_FALSE(show->isReady());
    otherQueue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"head", "fetch", "parse", "show"}));
}

TEST(OperationQueue, HigherPriorityStartsFirstThenOrderAdded) {
    EventLog log;
    OperationQueue queue(1);
    // Suspending first lets all six be queued before any starts, so only priority and add order
    // decide.
    queue.setSuspended(true);
    struct Case {
        const char* name;
        int priority;
    };
    const Case cases[] = {{"low", -4}, {"normal-1", 0}, {"head", 10}, {"pac", 4}, {"normal-2", 3}, {"lowest", -100}};
    for (const auto& c : cases) {
        auto operation = std::make_shared<BlockOperation>([&log, name = std::string(c.name)] { log.add(name); });
        operation->setQueuePriority(c.priority);
        queue.addOperation(operation);
    }
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    // 10 starts first, then 4, then 0 and 3 as one normal level in add order, then -4, then -100.
    EXPECT_EQ(log.events(), (std::vector<std::string>{"head", "pac", "normal-1", "normal-2", "low", "lowest"}));
}

TEST(OperationQueue, PriorityNumbersGoToTheNearestLevelTowardNormal) {
    const std::pair<int, QueuePriority> cases[] = {
        {10, QueuePriority::VeryHigh}, {8, QueuePriority::VeryHigh}, {7, QueuePriority::High},
        {4, QueuePriority::High},      {3, QueuePriority::Normal},   {-3, QueuePriority::Normal},
        {-4, QueuePriority::Low},      {-7, QueuePriority::Low},     {-9, QueuePriority::VeryLow},
    };
    for (const auto& [number, level] : cases) {
        SCOPED_TRACE(number);
        BlockOperation operation([] {});
        operation.setQueuePriority(number);
        EXPECT_EQ(operation.queuePriority(), level);
    }
}

TEST(OperationQueue, SuspendedQueueStartsNothingAndCancelledOperationsFinishUnrun) {
    EventLog log;
    OperationQueue queue(2);
    queue.setSuspended(true);
    auto kept = queue.addOperation([&] { log.add("kept"); });
    auto cancelled = std::make_shared<BlockOperation>([&] { log.add("cancelled ran"); });
    auto blocker = std::make_shared<BlockOperation>([] {});
    // A dependency that is never queued never finishes, so without cancel this operation would
    // never be ready.
    cancelled->addDependency(blocker);   // never queued: only cancelling makes it ready
    int finishedCallbacks = 0;
    cancelled->setFinishedCallback([&] { ++finishedCallbacks; });
    queue.addOperation(cancelled);

    EXPECT_EQ(queue.operationCount(), 2u);
    EXPECT_FALSE(kept->isFinished());
    cancelled->cancel();
    // Cancelling makes it ready despite the unfinished dependency.
    EXPECT_TRUE(cancelled->isReady());
    EXPECT_FALSE(cancelled->isFinished());   // suspended: not even started to finish
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    // The cancelled operation finished without running its block, and its callback fired exactly
    // once.
    EXPECT_EQ(log.events(), std::vector<std::string>{"kept"});
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_EQ(finishedCallbacks, 1);
}

TEST(OperationQueue, CancelAllLeavesRunningOperationsToEndThemselves) {
    EventLog log;
    OperationQueue queue(1);
    const auto operations = gatedOperations(log, 3);
    for (const auto& operation : operations) queue.addOperation(operation);
    log.waitForCount("start", 1);
    // All three are marked cancelled. The running one goes on until its main returns; the two
    // waiting ones finish without running.
    queue.cancelAllOperations();
    for (const auto& operation : operations) EXPECT_TRUE(operation->isCancelled());
    operations[0]->open();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"start 0", "end 0"}));
}

TEST(OperationQueue, ConcurrentOperationHoldsItsSlotUntilItReportsItsFinish) {
    EventLog log;
    LoopThread requestThread("request");
    OperationQueue queue(1);
    auto request = std::make_shared<ConcurrentOperation>(log, requestThread);
    bool callbackSawFinished = false;
    // The callback reads isFinished when it is called, so the finish must be marked before the
    // callback runs.
    request->setFinishedCallback([&] { callbackSawFinished = request->isFinished(); });
    queue.addOperation(request);
    auto next = queue.addOperation([&] { log.add("start next"); });

    log.waitForCount("start concurrent", 1);
    EXPECT_TRUE(request->isExecuting());
    // With a limit of 1, the executing concurrent operation holds the only slot, even though start
    // has returned.
    EXPECT_FALSE(next->isFinished());
    request->finishLater();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"start concurrent", "end concurrent", "start next"}));
    EXPECT_TRUE(callbackSawFinished);
    EXPECT_FALSE(request->isExecuting());
}

TEST(OperationQueue, RaisingTheLimitStartsAWaitingOperationAtOnce) {
    EventLog log;
    OperationQueue queue(1);
    const auto operations = gatedOperations(log, 2);
    for (const auto& operation : operations) queue.addOperation(operation);
    log.waitForCount("start", 1);
    queue.setMaxConcurrentOperationCount(2);   // as the PAC fetch does while the queue is full
    // Raising the limit starts the waiting operation while the first is still blocked, without
    // waiting for it to end.
    log.waitForCount("start", 2);
    for (const auto& operation : operations) operation->open();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(peakConcurrency(log.events()), 2);
}

TEST(OperationQueue, DestroyingTheQueueFinishesWaitingOperationsWithoutRunningThem) {
    EventLog log;
    auto waiting = std::make_shared<BlockOperation>([&] { log.add("ran"); });
    int finishedCallbacks = 0;
    waiting->setFinishedCallback([&] { ++finishedCallbacks; });
    {
        OperationQueue queue(1);
        queue.setSuspended(true);
        queue.addOperation(waiting);
    }
    EXPECT_TRUE(waiting->isFinished());
    EXPECT_TRUE(waiting->isCancelled());
    EXPECT_EQ(finishedCallbacks, 1);
    EXPECT_TRUE(log.events().empty());
}

TEST(OperationQueue, AnOperationIsQueuedOnlyOnce) {
    OperationQueue first(1), second(1);
    first.setSuspended(true);
    auto operation = std::make_shared<BlockOperation>([] {});
    EXPECT_TRUE(first.addOperation(operation));
    // Adding an operation that is already queued fails, in the same queue or another one, and
    // still fails after it has finished.
    EXPECT_FALSE(first.addOperation(operation));
    EXPECT_FALSE(second.addOperation(operation));
    first.setSuspended(false);
    first.waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(second.addOperation(operation));   // finished
}
