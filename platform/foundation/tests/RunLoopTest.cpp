#include "foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace foundation;

namespace {

constexpr const char* kRequestMode = "HTTPRequestRunLoopMode";

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void writeByte() { ASSERT_EQ(::write(fds[1], "x", 1), 1); }
    void readByte() {
        char c;
        ASSERT_EQ(::read(fds[0], &c, 1), 1);
    }
    int fds[2];
};

}  // namespace

TEST(RunLoop, OneShotTimerFiresOnceAtItsDeadline) {
    VirtualClock clock;
    RunLoop loop(clock);
    std::vector<double> firedAt;
    Timer timer = loop.addTimer(2.0, [&] { firedAt.push_back(clock.now()); });

    clock.advance(1.999);
    EXPECT_TRUE(firedAt.empty());
    EXPECT_TRUE(timer.isValid());
    clock.advance(0.001);
    EXPECT_EQ(firedAt, std::vector<double>{2.0});
    EXPECT_FALSE(timer.isValid());
    clock.advance(10);
    EXPECT_EQ(firedAt.size(), 1u);
}

TEST(RunLoop, CancelledDelayedTasksNeverRun) {
    VirtualClock clock;
    RunLoop loop(clock);
    std::vector<std::string> ran;
    const int owner = 0, otherOwner = 0;
    TaskToken byToken = loop.postDelayed(1.0, [&] { ran.push_back("token"); });
    loop.postDelayed(1.0, [&] { ran.push_back("owner-a"); }, &owner);
    loop.postDelayed(2.0, [&] { ran.push_back("owner-b"); }, &owner);
    loop.postDelayed(1.5, [&] { ran.push_back("other"); }, &otherOwner);
    Timer timerOfOwnerCode = loop.addTimer(1.0, [&] { ran.push_back("timer"); });

    EXPECT_TRUE(byToken.isPending());
    byToken.cancel();
    loop.cancelDelayedTasks(&owner);
    EXPECT_FALSE(byToken.isPending());
    clock.advance(5);
    EXPECT_EQ(ran, (std::vector<std::string>{"timer", "other"}));
}

TEST(RunLoop, DelayedTaskCancelledByAnEarlierTaskDoesNotRun) {
    VirtualClock clock;
    RunLoop loop(clock);
    bool laterRan = false;
    TaskToken later = loop.postDelayed(1.0, [&] { laterRan = true; });
    loop.postDelayed(0.5, [&] { later.cancel(); });
    clock.advance(2);
    EXPECT_FALSE(laterRan);
}

TEST(RunLoop, RepeatingTimerTicksEveryIntervalUntilInvalidated) {
    VirtualClock clock;
    RunLoop loop(clock);
    std::vector<double> ticks;
    Timer timer;
    timer = loop.addRepeatingTimer(0.25, [&] {
        ticks.push_back(clock.now());
        if (ticks.size() == 5) timer.invalidate();   // as a status timer does from its own tick
    });
    clock.advance(1.0);
    EXPECT_EQ(ticks, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    clock.advance(1.0);
    EXPECT_EQ(ticks.size(), 5u);
    EXPECT_FALSE(timer.isValid());
}

TEST(RunLoop, RepeatingTimerMergesTicksMissedWhileNotPumped) {
    VirtualClock clock;
    RunLoop loop(clock);
    int ticks = 0;
    Timer timer = loop.addRepeatingTimer(0.25, [&] { ++ticks; }, {kRequestMode});
    clock.advance(1.0);   // the loop idles in the default mode: the timer waits
    loop.runUntilIdle(kRequestMode);
    EXPECT_EQ(ticks, 1);
    clock.advance(0.25);
    loop.runUntilIdle(kRequestMode);
    EXPECT_EQ(ticks, 2);
}

TEST(RunLoop, TimersFireInDeadlineOrderThenInOrderAdded) {
    VirtualClock clock;
    RunLoop loop(clock);
    std::vector<std::string> order;
    std::vector<Timer> timers;
    timers.push_back(loop.addTimer(3, [&] { order.push_back("3"); }));
    timers.push_back(loop.addTimer(1, [&] { order.push_back("1a"); }));
    timers.push_back(loop.addTimer(2, [&] { order.push_back("2"); }));
    timers.push_back(loop.addTimer(1, [&] { order.push_back("1b"); }));
    clock.advance(5);
    EXPECT_EQ(order, (std::vector<std::string>{"1a", "1b", "2", "3"}));
}

TEST(RunLoop, TimerFiresOnlyWhileRunningOneOfItsModes) {
    VirtualClock clock;
    RunLoop loop(clock);
    std::vector<std::string> fired;
    Timer requestOnly = loop.addTimer(1, [&] { fired.push_back("request"); }, {kRequestMode});
    Timer both = loop.addTimer(1, [&] { fired.push_back("both"); },
                               {std::string(kDefaultRunLoopMode), kRequestMode});

    clock.advance(1);   // pumps the default mode
    EXPECT_EQ(fired, std::vector<std::string>{"both"});
    loop.runUntilIdle("SomeOtherMode");
    EXPECT_EQ(fired.size(), 1u);
    loop.runUntilIdle(kRequestMode);
    EXPECT_EQ(fired, (std::vector<std::string>{"both", "request"}));
}

TEST(RunLoop, PostedTasksRunInOrderAndOnlyInTheDefaultMode) {
    VirtualClock clock;
    RunLoop loop(clock);
    std::vector<int> ran;
    for (int i = 0; i < 3; ++i) loop.post([&, i] { ran.push_back(i); });
    loop.runUntilIdle(kRequestMode);
    EXPECT_TRUE(ran.empty());
    loop.post([&] { loop.post([&] { ran.push_back(4); }); });   // posted while running: runs later
    loop.post([&] { ran.push_back(3); });
    loop.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(RunLoop, FdSourceFiresWhenReadableInItsModes) {
    VirtualClock clock;
    RunLoop loop(clock);
    Pipe pipe;
    std::vector<FdEvent> events;
    FdSource source = loop.addFdSource(pipe.fds[0], FdEvent::Readable, [&](FdEvent e) {
        events.push_back(e);
        pipe.readByte();
    }, {kRequestMode});

    loop.runUntilIdle(kRequestMode);
    EXPECT_TRUE(events.empty());
    pipe.writeByte();
    loop.runUntilIdle();   // not scheduled in the default mode
    EXPECT_TRUE(events.empty());
    loop.runUntilIdle(kRequestMode);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(hasEvent(events[0], FdEvent::Readable));

    source.setInterest(FdEvent::None);
    pipe.writeByte();
    loop.runUntilIdle(kRequestMode);
    EXPECT_EQ(events.size(), 1u);
    source.setInterest(FdEvent::Readable);
    loop.runUntilIdle(kRequestMode);
    EXPECT_EQ(events.size(), 2u);

    source.remove();
    pipe.writeByte();
    loop.runUntilIdle(kRequestMode);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_FALSE(source.isActive());
}

TEST(RunLoop, FdSourceReportsHangUpWhenTheWriterCloses) {
    RunLoop loop;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    FdEvent seen = FdEvent::None;
    FdSource source = loop.addFdSource(fds[0], FdEvent::Readable, [&](FdEvent e) {
        seen = e;
        source.remove();   // removing itself from inside its callback is allowed
    });
    ::close(fds[1]);
    loop.runUntilIdle();
    EXPECT_TRUE(hasEvent(seen, FdEvent::HangUp));
    ::close(fds[0]);
}

TEST(RunLoop, PostFromAnotherThreadWakesAWaitingLoop) {
    VirtualClock clock;   // nothing moves it: only the wake-up can end the wait
    RunLoop loop(clock);
    bool done = false;
    std::thread poster([&] { loop.post([&] { done = true; }); });
    EXPECT_TRUE(loop.runUntil([&] { return done; }));
    poster.join();
}

TEST(RunLoop, RunReturnsAfterAHandledSourceOrWhenStopped) {
    VirtualClock clock;
    RunLoop loop(clock);
    int ran = 0;
    loop.post([&] { ++ran; });
    EXPECT_EQ(loop.run(kDefaultRunLoopMode, 1e10, true), RunLoop::RunResult::HandledSource);
    EXPECT_EQ(ran, 1);

    loop.post([&] {
        EXPECT_EQ(loop.currentMode(), kDefaultRunLoopMode);
        loop.stop();
    });
    EXPECT_EQ(loop.run(kDefaultRunLoopMode, 1e10), RunLoop::RunResult::Stopped);
    EXPECT_EQ(loop.currentMode(), "");
}

// What a window host runs between frames: each kind of work ends the run once done, a timer too
// (a run that waits only for sources goes on past it), and the work due later stays undone.
TEST(RunLoop, RunUntilWorkDoneReturnsAfterThePassThatDidSome) {
    RunLoop loop;   // the real clock: a run that missed its work ends at its limit, and fails
    Pipe pipe;
    int done = 0;
    FdSource source = loop.addFdSource(pipe.fds[0], FdEvent::Readable, [&](FdEvent) {
        pipe.readByte();
        ++done;
    });
    Timer later = loop.addTimer(60, [&] { ADD_FAILURE() << "a timer due later fired"; });
    const struct {
        const char* work;
        std::function<void()> give;
    } cases[] = {
        {"a due timer", [&] { (void)loop.postDelayed(0, [&] { ++done; }); }},
        {"a posted task", [&] { loop.post([&] { ++done; }); }},
        {"a readable source", [&] { pipe.writeByte(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.work);
        done = 0;
        c.give();
        EXPECT_EQ(loop.runUntilWorkDone(kDefaultRunLoopMode, 30), RunLoop::RunResult::HandledSource);
        EXPECT_EQ(done, 1);
    }
    EXPECT_EQ(loop.runUntilWorkDone(kDefaultRunLoopMode, 0), RunLoop::RunResult::TimedOut);
}

TEST(RunLoop, RunInAModeEndsWhenItsTimeIsUp) {
    VirtualClock clock;
    RunLoop loop(clock);
    // A timer moves the clock past the run's limit from inside the run.
    Timer mover = loop.addTimer(0, [&] { clock.advance(3); }, {kRequestMode});
    EXPECT_EQ(loop.run(kRequestMode, 2.0), RunLoop::RunResult::TimedOut);
}

TEST(RunLoop, HandlesOutlivingTheirLoopAreHarmless) {
    Timer timer;
    TaskToken token;
    {
        RunLoop loop;
        timer = loop.addTimer(1, [] {});
        token = loop.postDelayed(1, [] {});
    }
    EXPECT_FALSE(timer.isValid());
    EXPECT_FALSE(token.isPending());
    token.cancel();
    timer.invalidate();
}

TEST(RunLoop, CurrentIsTheLoopOfTheCallingThread) {
    RunLoop loop;
    EXPECT_EQ(&RunLoop::current(), &loop);
    RunLoop* other = nullptr;
    std::thread([&] { other = &RunLoop::current(); EXPECT_TRUE(other->isCurrent()); }).join();
    EXPECT_NE(other, &loop);
}
