// Locks, events and thread handles of the engine over POSIX threads.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace _tavin_vi {

constexpr uint32_t kVWaitForever = 0xFFFFFFFF;

// Recursive lock with a polled time-out. Usable after Create.
class CVMutex {
public:
    CVMutex() = default;
    CVMutex(const CVMutex&) = delete;
    CVMutex& operator=(const CVMutex&) = delete;
    virtual ~CVMutex();

    // The name is not used. Returns the platform result, 0 on success.
    int Create(const unsigned short* name = nullptr);
    // 1 when locked, 0 on time-out. A finite time-out t makes 1 + t/10 attempts 10 ms
    // apart; kVWaitForever waits until the lock is free, woken as its holder lets go.
    int Lock(uint32_t timeoutMs = kVWaitForever);
    int Unlock();

private:
    pthread_mutex_t mutex_{};
    bool created_ = false;
};

// Manual- or auto-reset event. Close wakes every waiter (their Wait returns 0) and the
// shared state lives until the last waiter has left, so closing never pulls the state
// from under a thread that waits on it.
class CVEvent {
public:
    CVEvent() = default;
    CVEvent(const CVEvent&) = delete;
    CVEvent& operator=(const CVEvent&) = delete;
    virtual ~CVEvent() { Close(); }

    int Create(bool autoReset);
    int SetEvent();
    int ResetEvent();
    // 1 when signalled, 0 on time-out, when closed or when not created.
    int Wait(uint32_t timeoutMs = kVWaitForever);
    int Close();

private:
    struct State;
    std::shared_ptr<State> Current() const;

    mutable std::mutex stateLock_;  // guards the state_ pointer only
    std::shared_ptr<State> state_;
};

using VThreadProc = void* (*)(void*);

// Handle of one thread. The thread is joined when the handle is closed or destroyed, so
// an owner that stops a worker (stop flag, wake-up) and closes the handle knows the
// worker is gone.
class CVThread {
public:
    CVThread() = default;
    CVThread(const CVThread&) = delete;
    CVThread& operator=(const CVThread&) = delete;
    virtual ~CVThread() { Close(); }

    // 1 on success; 0 when a thread already exists or the platform refuses.
    int CreateThread(VThreadProc entry, void* argument);
    void* GetHandle() const { return record_; }
    // Joins the thread (detaches it when called from the thread itself) and frees the
    // record: 1, or 0 when there is none.
    int Close();

    // Ends the calling thread; its owner's Close joins it. Does not return.
    [[noreturn]] static void ExitThread();
    // Names nothing; -1.
    static int SetName(const char* name);

private:
    struct Record;
    Record* record_ = nullptr;
};

}  // namespace _tavin_vi
