#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "vi/vos/vsi/posix/VThread.h"

using namespace _tavin_vi;

namespace {

struct Holder {
    CVMutex* mutex;
    CVEvent locked;
    CVEvent release;
};

void* HoldMutex(void* arg) {
    auto* h = static_cast<Holder*>(arg);
    h->mutex->Lock();
    h->locked.SetEvent();
    h->release.Wait();
    h->mutex->Unlock();
    return nullptr;
}

TEST(Mutex, TimedLockGivesUpWhileAnotherThreadHoldsIt) {
    CVMutex mutex;
    ASSERT_EQ(mutex.Create(), 0);
    Holder h{&mutex, {}, {}};
    h.locked.Create(false);
    h.release.Create(false);
    CVThread holder;
    ASSERT_EQ(holder.CreateThread(HoldMutex, &h), 1);
    ASSERT_EQ(h.locked.Wait(), 1);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mutex.Lock(25), 0);  // three attempts, two 10 ms pauses between them
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_EQ(mutex.Lock(0), 0);

    h.release.SetEvent();
    EXPECT_EQ(holder.Close(), 1);  // joined: the holder has unlocked
    EXPECT_EQ(mutex.Lock(0), 1);
    EXPECT_EQ(mutex.Lock(0), 1);  // recursive
    mutex.Unlock();
    mutex.Unlock();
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
