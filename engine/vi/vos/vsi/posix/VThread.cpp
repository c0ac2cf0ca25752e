/*
 * Gives the engine POSIX-backed mutexes, events and threads. CVMutex wraps a recursive pthread
 * mutex whose Lock first tries once, then waits in one-second timed steps when unlimited, or polls
 * every 10 ms when bounded. CVEvent keeps its flags in a shared State, so Close and Create can
 * replace it while waiters still hold the old State and wake from it. CVThread owns at most one
 * pthread record, from CreateThread until Close.
 */
#include "vi/vos/vsi/posix/VThread.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>

#include "vi/vos/VMem.h"

namespace _tavin_vi {
namespace {
constexpr uint32_t kPollMs = 10;
}

CVMutex::~CVMutex() {
    if (created_) pthread_mutex_destroy(&mutex_);
}

int CVMutex::Create(const unsigned short*) {
    // Creating again first destroys the previous mutex.
    if (created_) pthread_mutex_destroy(&mutex_);
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive: the holding thread may lock again, and each Lock needs its own Unlock.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    const int result = pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
    // Marked created only on success, so the destructor destroys only an initialized mutex.
    created_ = result == 0;
    return result;
}

int CVMutex::Lock(uint32_t timeoutMs) {
    if (pthread_mutex_trylock(&mutex_) == 0) return 1;
    // Without a limit the wait sleeps on the lock itself, woken as its holder lets go:
    // polling would cost a contended lock up to a whole pause after the release. It waits in
    // timed steps, which ThreadSanitizer takes for tries, as it took the polled waits: its
    // lock-order check of the engine's locks stays as it was (the HTTP worker takes its
    // socket and list locks in both orders, kept apart by its task lock).
    if (timeoutMs == kVWaitForever) {
        for (;;) {
            timespec until{};
            clock_gettime(CLOCK_REALTIME, &until);
            // pthread_mutex_timedlock takes a wall-clock deadline. A timeout starts another
            // one-second step; any other error returns 0.
            until.tv_sec += 1;
            const int result = pthread_mutex_timedlock(&mutex_, &until);
            if (result == 0) return 1;
            if (result != ETIMEDOUT) return 0;
        }
    }
    // A timeout of 35 gives left values of 25, 15 and 5: three 10 ms sleeps, each followed by a
    // try. A timeout below 10 gives only the first try.
    for (int64_t left = int64_t(timeoutMs) - kPollMs; left >= 0; left -= kPollMs) {
        usleep(kPollMs * 1000);
        if (pthread_mutex_trylock(&mutex_) == 0) return 1;
    }
    return 0;
}

int CVMutex::Unlock() {
    pthread_mutex_unlock(&mutex_);
    return 1;
}

struct CVEvent::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    bool autoReset = false;
    bool closed = false;
};

// The copy keeps the State alive for a caller even if Close or Create replaces it meanwhile.
std::shared_ptr<CVEvent::State> CVEvent::Current() const {
    std::lock_guard<std::mutex> hold(stateLock_);
    return state_;
}

int CVEvent::Create(bool autoReset) {
    // Closing the old State first makes its waiters return 0.
    Close();
    auto state = std::make_shared<State>();
    state->autoReset = autoReset;
    std::lock_guard<std::mutex> hold(stateLock_);
    state_ = std::move(state);
    return 1;
}

int CVEvent::SetEvent() {
    auto state = Current();
    if (!state) return 0;
    std::lock_guard<std::mutex> hold(state->mutex);
    state->signalled = true;
    // Wakes every waiter. With auto-reset, the first to recheck clears the flag under the mutex,
    // so the rest see it false and keep waiting.
    state->changed.notify_all();
    return 1;
}

int CVEvent::ResetEvent() {
    auto state = Current();
    if (!state) return 0;
    std::lock_guard<std::mutex> hold(state->mutex);
    state->signalled = false;
    state->changed.notify_all();
    return 1;
}

int CVEvent::Wait(uint32_t timeoutMs) {
    auto state = Current();
    if (!state) return 0;
    std::unique_lock<std::mutex> hold(state->mutex);
    const auto ready = [&] { return state->signalled || state->closed; };
    if (timeoutMs == kVWaitForever) {
        state->changed.wait(hold, ready);
    } else {
        // A steady clock keeps wall-clock changes from moving the timeout.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // False means the deadline passed with the event neither set nor closed.
        if (!state->changed.wait_until(hold, deadline, ready)) return 0;
    }
    // Closed wins even when the event is also signalled.
    if (state->closed) return 0;
    if (state->autoReset) state->signalled = false;
    return 1;
}

int CVEvent::Close() {
    std::shared_ptr<State> state;
    {
        std::lock_guard<std::mutex> hold(stateLock_);
        // Detaches the State under stateLock_, then marks it closed under its own mutex, so the
        // two locks are never held together. Returns 0 when the event was never created or is
        // already closed.
        state.swap(state_);
    }
    if (!state) return 0;
    std::lock_guard<std::mutex> hold(state->mutex);
    state->closed = true;
    state->changed.notify_all();
    return 1;
}

struct CVThread::Record {
    pthread_t handle{};
};

int CVThread::CreateThread(VThreadProc entry, void* argument) {
    // One thread per object: a second CreateThread is refused until Close.
    if (record_ || !entry) return 0;
    Record* record = VNew<Record>(V_FILE_LINE);
    if (!record) return 0;
    if (pthread_create(&record->handle, nullptr, entry, argument) != 0) {
        VDelete(record);
        return 0;
    }
    record_ = record;
    return 1;
}

int CVThread::Close() {
    if (!record_) return 0;
    // A thread closing its own CVThread cannot join itself, so it detaches. Any other caller
    // blocks until the thread ends.
    if (pthread_equal(record_->handle, pthread_self()))
        pthread_detach(record_->handle);
    else
        pthread_join(record_->handle, nullptr);
    VDelete(record_);
    record_ = nullptr;
    return 1;
}

void CVThread::ExitThread() { pthread_exit(nullptr); }

// The name is ignored and -1 is returned.
int CVThread::SetName(const char*) { return -1; }

}  // namespace _tavin_vi
