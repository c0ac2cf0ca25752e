// The locks of the network layer.
#pragma once

#include <mutex>

namespace _tavin_vi {

// A recursive lock that blocks until it is free. The engine's CVMutex retries every
// 10 ms when it finds the lock taken, which would add 10 ms to a request whenever a
// caller and the socket worker met on it. The network layer uses this lock for what
// callers touch while the worker runs (pending URL, URL queue, statistics, headers,
// response bodies, address table, client pool); each is held for a short step and never
// around a socket callback or an observer, so they form no cycle. The worker's own
// structure (socket list, task list, each connection, the observer list and the
// client's body) keeps the engine's CVMutex: on the worker thread those nest in both
// orders (a report made under the list lock may release a connection, a task procedure
// holding a connection may take the list), which is safe on one thread but would be a
// lock-order cycle for blocking locks; callers take them only to set up or tear down.
class CVHttpLock {
public:
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

// Holds a lock (a CVHttpLock or a CVMutex) for one scope.
template <class Lock>
class CVHttpHold {
public:
    explicit CVHttpHold(Lock& lock) : lock_(lock) { lock_.Lock(); }
    ~CVHttpHold() { lock_.Unlock(); }
    CVHttpHold(const CVHttpHold&) = delete;
    CVHttpHold& operator=(const CVHttpHold&) = delete;

private:
    Lock& lock_;
};

}  // namespace _tavin_vi
