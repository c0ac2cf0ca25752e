/*
 * Tests the main run loop and loop threads. Tasks posted from another thread run on the target
 * loop in order. invoke runs inline on its own thread when asked to wait and queues otherwise.
 * Stopping a loop thread runs what was posted before it. A virtual clock drives timers across
 * threads. The main-loop tests create a MainLoop in scope, which RunLoop::main() and
 * runOnMainThread then reach. Once it is destroyed, work sent to the main thread is dropped rather
 * than run.
 */
#include "foundation/LoopThread.h"
#include "foundation/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace foundation;

TEST(MainLoop, TasksPostedFromAWorkerRunOnTheMainLoopInOrder) {
    VirtualClock clock;
    MainLoop mainLoop(clock);
    // The test thread must be the main thread for the checks on where tasks ran to mean anything.
    ASSERT_TRUE(RunLoop::isMainThread());
    constexpr int kCount = 200;
    std::vector<int> ran;   // touched only on the main thread
    bool allOnMain = true;
    std::thread worker([&] {
        EXPECT_FALSE(RunLoop::isMainThread());
        for (int i = 0; i < kCount; ++i)
            RunLoop::main().post([&, i] {
                allOnMain = allOnMain && RunLoop::isMainThread();
                ran.push_back(i);
            });
    });
    // runUntil processes main-loop tasks until all 200 have run. ran is read and written only on
    // this thread, so it needs no lock.
    RunLoop::main().runUntil([&] { return ran.size() == kCount; });
    worker.join();
    std::vector<int> expected(kCount);
    for (int i = 0; i < kCount; ++i) expected[i] = i;
    EXPECT_EQ(ran, expected);
    EXPECT_TRUE(allOnMain);
}

TEST(MainLoop, RunOnMainThreadIsInlineOnMainAndQueuedElsewhere) {
    MainLoop mainLoop;
    std::vector<std::string> order;
    // On the main thread the task runs before runOnMainThread returns, so "inline" comes before
    // "after inline".
    runOnMainThread([&] { order.push_back("inline"); });
    order.push_back("after inline");
    std::thread([&] { runOnMainThread([&] { order.push_back("from worker"); }); }).join();
    // Only running the main loop delivers the worker's task.
    EXPECT_EQ(order.size(), 2u);   // the worker did not wait for it
    mainLoop.loop().runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"inline", "after inline", "from worker"}));
}

// A worker reporting while the program ends (the request thread with a reply in flight) must
// neither find a dead loop nor stop the program: what arrives late is dropped.
TEST(MainLoop, RunOnMainThreadFromAWorkerWhileAndAfterTheMainLoopEnds) {
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::thread worker;
    {
        MainLoop mainLoop;
        worker = std::thread([&] {
            while (!stop) {
                runOnMainThread([] {});
                ++posted;
            }
        });
        while (posted < 100) std::this_thread::yield();
        mainLoop.loop().runUntilIdle();
    }
    while (posted < 200) std::this_thread::yield();   // well after the loop ended
    stop = true;
    worker.join();
    bool ran = false;
    // With no main loop alive, even a call from this thread drops the task instead of running it
    // inline.
    runOnMainThread([&] { ran = true; });
    EXPECT_FALSE(ran);
}

TEST(LoopThread, InvokeWaitingReturnsAfterTheTaskRanOnTheLoopThread) {
    LoopThread thread("test-loop");
    std::thread::id ranOn;
    int value = 0;
    // With Wait::UntilDone, invoke blocks until the task has run on the loop thread, so value is
    // already 42 when it returns.
    EXPECT_TRUE(thread.loop().invoke([&] {
        ranOn = std::this_thread::get_id();
        value = 42;
    }, RunLoop::Wait::UntilDone));
    EXPECT_EQ(value, 42);
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(LoopThread, InvokeOnItsOwnThreadRunsInlineWhenWaitingAndQueuesOtherwise) {
    LoopThread thread("test-loop");
    std::vector<std::string> order;   // touched only on the loop thread
    RunLoop& loop = thread.loop();
    loop.invoke([&] {
        // Called on the loop's own thread: Wait::No queues behind the current task, while
        // Wait::UntilDone runs at once. Waiting for a queued task on the thread that must run it
        // could never end.
        loop.invoke([&] { order.push_back("queued"); }, RunLoop::Wait::No);
        loop.invoke([&] { order.push_back("inline"); }, RunLoop::Wait::UntilDone);
        order.push_back("caller goes on");
    }, RunLoop::Wait::UntilDone);
    // This waiting invoke is queued after "queued", so all three entries are in by the time it
    // returns.
    loop.invoke([] {}, RunLoop::Wait::UntilDone);   // the queued task ran before this one
    EXPECT_EQ(order, (std::vector<std::string>{"inline", "caller goes on", "queued"}));
}

TEST(LoopThread, InvokeWithoutWaitingReturnsWhileTheLoopIsBusy) {
    LoopThread thread("test-loop");
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // The posted task blocks the loop thread on the shared future until gate is set.
    thread.loop().post([opened] { opened.wait(); });   // the loop is held here
    bool ran = false;
    EXPECT_TRUE(thread.loop().invoke([&] { ran = true; }, RunLoop::Wait::No));
    gate.set_value();
    // A waiting no-op flushes the queue, so ran can be read afterwards.
    thread.loop().invoke([] {}, RunLoop::Wait::UntilDone);
    EXPECT_TRUE(ran);
}

TEST(LoopThread, StopRunsWhatWasPostedBeforeIt) {
    std::mutex mutex;
    std::vector<int> ran;
    {
        LoopThread thread("test-loop");
        for (int i = 0; i < 50; ++i)
            thread.loop().post([&, i] {
                std::lock_guard lock(mutex);
                ran.push_back(i);
            });
        // stop runs the 50 tasks already queued before the thread ends. The mutex guards ran
        // because those tasks run on the loop thread.
        thread.stop();
    }
    EXPECT_EQ(ran.size(), 50u);
    EXPECT_EQ(ran.back(), 49);
}

TEST(LoopThread, VirtualClockWakesALoopOnAnotherThread) {
    VirtualClock clock;
    LoopThread thread("test-loop", clock);
    std::promise<double> fired;
    Timer timer = thread.loop().addTimer(5, [&] { fired.set_value(clock.now()); });
    // Advancing by 4 leaves the 5-second timer pending. The next step reaches 5 and fires it on
    // the loop thread, which reads clock.now() as 5.0.
    clock.advance(4);
    clock.advance(1);
    EXPECT_EQ(fired.get_future().get(), 5.0);
}
