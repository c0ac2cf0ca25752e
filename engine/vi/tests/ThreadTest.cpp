#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <testkit/Patience.h>

#include "vi/vos/vsi/posix/VThread.h"

using namespace _tavin_vi;

namespace {

// A lock taken by a thread of its own and held until Release, which joins the thread.
class HeldMutex {
public:
    HeldMutex() {
        mutex.Create();
        locked_.Create(false);
        release_.Create(false);
    }
    // True once the holder has the lock.
    bool Hold() { return holder_.CreateThread(&HeldMutex::Holding, this) == 1 && locked_.Wait() == 1; }
    // 1 once the holder has let go and ended.
    int Release() {
        release_.SetEvent();
        return holder_.Close();
    }

    CVMutex mutex;

private:
    static void* Holding(void* self) {
        auto* held = static_cast<HeldMutex*>(self);
        held->mutex.Lock();
        held->locked_.SetEvent();
        held->release_.Wait();
        held->mutex.Unlock();
        return nullptr;
    }

    CVEvent locked_;
    CVEvent release_;
    CVThread holder_;
};

TEST(Mutex, TimedLockGivesUpWhileAnotherThreadHoldsIt) {
    HeldMutex held;
    CVMutex& mutex = held.mutex;
    ASSERT_TRUE(held.Hold());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mutex.Lock(25), 0);  // three attempts, two 10 ms pauses between them
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_EQ(mutex.Lock(0), 0);

    EXPECT_EQ(held.Release(), 1);  // joined: the holder has unlocked
    EXPECT_EQ(mutex.Lock(0), 1);
    EXPECT_EQ(mutex.Lock(0), 1);  // recursive
    mutex.Unlock();
    mutex.Unlock();
}

// The system call a thread of this process is blocked in (the first field of its
// /proc/self/task/TID/syscall), or -1 while it runs or when that cannot be read.
long BlockedSyscall(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string first;
    if (!(in >> first) || first == "running") return -1;
    return std::strtol(first.c_str(), nullptr, 10);
}

// A wait without a limit sleeps on the lock itself, woken when the holder lets go, not in
// timed pauses that keep a contended lock taken up to a pause after its release.
TEST(Mutex, AWaitWithoutLimitSleepsOnTheLockItself) {
    HeldMutex held;
    CVMutex& mutex = held.mutex;
    ASSERT_TRUE(held.Hold());

    std::atomic<pid_t> waiterId{0};
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        waiterId = pid_t(::syscall(SYS_gettid));
        EXPECT_EQ(mutex.Lock(), 1);
        got = true;
        mutex.Unlock();
    });
    // The waiter's first blocking call, once it waits: on the lock, or a timed pause.
    long blockedIn = -1;
    const auto deadline = std::chrono::steady_clock::now() + testkit::duration();
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t tid = waiterId.load();
        const long call = tid ? BlockedSyscall(tid) : -1;
        if (call == SYS_futex || call == SYS_clock_nanosleep || call == SYS_nanosleep) {
            blockedIn = call;
            break;
        }
        std::this_thread::yield();
    }
    EXPECT_EQ(blockedIn, SYS_futex);
    EXPECT_FALSE(got.load());

    EXPECT_EQ(held.Release(), 1);
    waiter.join();
    EXPECT_TRUE(got.load());
}

TEST(Event, AutoAndManualReset) {
    CVEvent none;
    EXPECT_EQ(none.SetEvent(), 0);
    EXPECT_EQ(none.Wait(0), 0);
    EXPECT_EQ(none.Close(), 0);

    CVEvent autoReset;
    autoReset.Create(true);
    EXPECT_EQ(autoReset.Wait(0), 0);
    autoReset.SetEvent();
    EXPECT_EQ(autoReset.Wait(0), 1);
    EXPECT_EQ(autoReset.Wait(0), 0);

    CVEvent manual;
    manual.Create(false);
    manual.SetEvent();
    EXPECT_EQ(manual.Wait(0), 1);
    EXPECT_EQ(manual.Wait(0), 1);
    manual.ResetEvent();
    EXPECT_EQ(manual.Wait(1), 0);
}

struct Waiter {
    CVEvent* event;
    std::atomic<int> result{-1};
};

void* WaitForever(void* arg) {
    auto* w = static_cast<Waiter*>(arg);
    w->result = w->event->Wait();
    return nullptr;
}

TEST(Event, CloseWakesAWaiterWithoutFreeingItsState) {
    CVEvent event;
    event.Create(false);
    Waiter w{&event};
    CVThread thread;
    ASSERT_EQ(thread.CreateThread(WaitForever, &w), 1);
    EXPECT_EQ(event.Close(), 1);  // whether the waiter is already waiting or not
    thread.Close();
    EXPECT_EQ(w.result, 0);
}

void* Nothing(void*) { return nullptr; }

void* EndsEarly(void* arg) {
    static_cast<std::atomic<int>*>(arg)->store(1);
    CVThread::ExitThread();
}

TEST(Thread, OneThreadPerHandleJoinedOnClose) {
    CVThread thread;
    EXPECT_EQ(thread.GetHandle(), nullptr);
    EXPECT_EQ(thread.Close(), 0);
    ASSERT_EQ(thread.CreateThread(Nothing, nullptr), 1);
    EXPECT_NE(thread.GetHandle(), nullptr);
    EXPECT_EQ(thread.CreateThread(Nothing, nullptr), 0);
    EXPECT_EQ(thread.Close(), 1);
    EXPECT_EQ(thread.GetHandle(), nullptr);

    std::atomic<int> ran{0};
    ASSERT_EQ(thread.CreateThread(EndsEarly, &ran), 1);
    thread.Close();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(CVThread::SetName("worker"), -1);
}

}  // namespace
