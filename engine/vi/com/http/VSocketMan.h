// The socket manager: owns every CVSocket and runs the one worker thread that opens,
// resolves, connects and watches them, and calls the HTTP layer's task procedures.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "vi/com/http/VHttpLock.h"
#include "vi/com/http/VSocket.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

struct pollfd;

namespace _tavin_vi {

struct tagHttpTaskProc {
    void* argument;
    void (*procedure)(void* argument);
};

// One per process (the HTTP client makes it). The worker waits in poll() on every
// descriptor and a wake-up descriptor, with the nearest socket time-out as its limit,
// so it sleeps when nothing happens and answers at once when something does. Each pass
// it runs the task procedures, the queued socket commands, the readiness reports and the
// time-outs, then passes gate 201 of the thread-control hub. Thread-safe; the worker is
// joined by StopThread and by the destructor.
class CVSocketMan {
public:
    CVSocketMan();
    virtual ~CVSocketMan();

    // 1 when the worker runs (already or now), 0 when it cannot be started.
    int StartThread();
    // Stops and joins the worker, then the DNS resolver it used (which never waits for a lookup
    // under way). Not from the worker.
    void StopThread();
    int Init() { return 1; }
    int GetNetworkType() { return 2; }

    void AddTaskProc(void* argument, void (*procedure)(void*));
    // Removes the first entry with this argument. Once it returns, the worker no longer
    // runs that procedure (it waits for a running one to end).
    void RemoveTaskProc(void* argument);
    int GetTaskProcCount();

    // Capacity of the socket list; 1, or 0 when sockets beyond it are already held.
    int SetMaxSocketCount(int count);
    int AddSocket(CVSocket* socket);
    // A free socket: first an idle keep-alive one to the same host, else any free one not
    // in state 18, else a new one. 1, or 0 when the list is full or memory runs out.
    int AcquireSocket(CVSocket** out, const CVString& host);
    // 0 when the socket is not ours; else queues its close and marks it free, 1.
    int ReleaseSocket(CVSocket* socket);
    int GetSocketCount();
    CVString GetProxy();
    void SetProxy(const CVString& proxy);

    // Makes the worker run a pass now.
    void Wake();
    // Makes the worker run a pass no later than this V_GetTickCount value.
    void WakeAt(uint32_t tick);

    // Passes of the worker loop so far: one per wake-up, none while nothing happens.
    uint32_t GetPassCount() const { return passes_; }

    // Holds the worker out of every task procedure and socket report until
    // UnlockWorker, so an owner can take its sockets away in one piece.
    void LockWorker();
    void UnlockWorker();

private:
    friend class CVSocket;

    static void* ThreadEntry(void* self);
    static void OnResolved(void* self);
    void Run();
    void RunTaskProcs();
    // Runs queued commands and collects at most capacity descriptors to poll; returns the
    // poll limit in ms (-1: none).
    int PrepareSockets(::pollfd* fds, CVSocket** polled, int capacity, int* count, uint32_t now);
    void HandleReadiness(const ::pollfd* fds, CVSocket* const* polled, int count);
    void HandleTimeOuts();
    void DrainWake();

    CVArray<CVSocket*> sockets_;
    int maxSockets_ = 256;
    CVString proxy_;
    CVMutex listMutex_;
    CVThread thread_;
    int running_ = 0;
    std::atomic<int> stop_{0};
    std::atomic<uint32_t> passes_{0};
    CVArray<tagHttpTaskProc> taskProcs_;
    CVMutex taskMutex_;
    int wakeDescriptor_ = -1;
    // Guards running_ and timerTick_; taken alone, never around the other locks.
    std::mutex stateLock_;
    uint32_t timerTick_ = 0;  // WakeAt's earliest request, 0 when none
};

}  // namespace _tavin_vi
