// One connection slot of an HTTP client: the request being sent, the response being
// parsed and a connection borrowed from the socket manager, turned into numbered events.
#pragma once

#include <atomic>
#include <cstdint>

#include "vi/com/http/VHttpLock.h"
#include "vi/com/http/VHttpResponse.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_vi {

class CVHttpRequestBase;
class CVSocket;
class CVSocketMan;
class CVHttpSocket;

// Socket states, which the client reads as event codes.
enum VHttpSocketState : int {
    kVHttpIdle = 0,
    kVHttpHandedOver = 1,
    kVHttpConnecting = 2,
    kVHttpConnected = 3,
    kVHttpStatusLine = 4,
    kVHttpHeaders = 5,
    kVHttpData = 6,
    kVHttpComplete = 7,
    kVHttpConnectError = 100,
    kVHttpConnectTimeout = 101,
    kVHttpSendError = 102,
    kVHttpSendTimeout = 103,
    kVHttpRecvError = 104,
    kVHttpRecvTimeout = 105,
    kVHttpDnsError = 106,
    kVHttpDnsTimeout = 107,
    kVHttpDataError = 108,
    kVHttpNoMemory = 109,
    kVHttpRangeUnsupported = 110,
};

// flag 0: a tick (once per worker pass); flag 1: an event (the socket's state is the code).
using VHttpSocketCallback = void (*)(void* argument, CVHttpSocket* socket, int flag);

// Lives on the socket manager's worker: its task procedure runs once per pass and its
// event procedure when the connection changes state; the client's callback runs there
// too. QueueUrl, Cancel and IsBusy may be called from any thread. Every failure is
// reported once (state and callback) and the connection goes back to the manager at once;
// connections are never kept after a response.
class CVHttpSocket {
public:
    static const char kCancelKey[];  // "default_cancel_key"
    static constexpr int kSendSlice = 5120;
    static constexpr int kReceiveSize = 21504;

    CVHttpSocket();
    ~CVHttpSocket();
    CVHttpSocket(const CVHttpSocket&) = delete;
    CVHttpSocket& operator=(const CVHttpSocket&) = delete;

    // Registers with the process's socket manager (made when there is none): 1, or 0 when
    // it already holds 256 connections ("Error: socket counts exceeded 256").
    int Init();
    // Takes the socket off the worker: no task procedure or event reaches it afterwards.
    // Call with the worker locked (CVSocketMan::LockWorker) or from the worker.
    void Detach();
    // Detach; the last registered socket stops the worker and drops the manager.
    void UnInit();

    void SetTimeOut(int ms) { timeOut_ = ms; }
    // Before Init: the worker reads them without a lock.
    void SetCallback(VHttpSocketCallback callback, void* argument);
    // Keeps a clone of the request for the next pass; state 1. 1, or 0 on exhaustion. On the
    // worker (from a tick or an event).
    int SendRequest(const CVHttpRequestBase& request);
    // Queues the URL for the worker's next pass and wakes the worker (resumes gate 201).
    void QueueUrl(const CVString& url);
    // QueueUrl without the wake-up, for a caller that queues to several sockets and then
    // wakes the worker once with WakeWorker: one wake-up, and a worker that finds every
    // queue filled rather than racing the caller for them.
    void AddUrl(const CVString& url);
    // Marks the socket cancelled; withMarker also puts the cancel marker at the head of the
    // queue, which on the worker's next pass drops what this socket was handed before it: a
    // request handed over after the marker was queued is newer and goes on.
    void Cancel(bool withMarker);
    // Cancel(true) without the wake-up (see AddUrl).
    void AddCancelMarker();
    // Resumes gate 201 and wakes the worker for a pass.
    static void WakeWorker();
    bool IsBusy() const;
    bool IsCancelled() const { return cancelled_ != 0; }
    void MarkCancelled() { cancelled_ = 1; }

    int GetState() const { return state_; }
    CVHttpResponse& GetResponse() { return response_; }
    CVHttpRequestBase* GetCurrentRequest() { return current_; }
    int GetRawByteCount() const { return rawBytes_; }
    int GetLastFeedResult() const { return lastFeed_; }
    void ResetCounts() { rawBytes_ = lastFeed_ = 0; }

    // The process's socket manager, made on first use; its worker starts when started
    // is set (the HTTP module runs). Null on exhaustion.
    static CVSocketMan* SocketMan(bool create);
    // Marks the module started or stopped; starting starts the worker. 1, or 0 on failure.
    static int SetModuleStarted(bool started);
    static bool IsModuleStarted();

private:
    static void TaskProc(void* self);
    static void EventProc(void* self);
    void RunTask();
    // Walks the queued entries (cancel markers, then a URL that ticks the client); false
    // when the walk ended on a marker.
    bool RunQueued();
    // The cancel marker's work: closes the connection and drops the request, unless a
    // request was handed over since the marker (queued at hand-over count marker).
    void DropCancelled(uint32_t marker);
    void OnConnectionEvent();
    void StartPending();
    int Send();
    int Receive();
    // Feeds one read; false when the exchange ended (complete, failed or cancelled).
    bool Consume(const char* received, int count);
    void Complete();
    void Fail(int state);
    void Report(int state);
    void ReleaseConnection();
    bool StillOurs() const;

    std::atomic<int> state_{kVHttpIdle};
    CVMutex socketMutex_;
    CVSocket* connection_ = nullptr;
    std::atomic<int> timeOut_{10000};
    VHttpSocketCallback callback_ = nullptr;
    void* argument_ = nullptr;
    CVHttpRequestBase* pending_ = nullptr;  // under actionMutex_
    std::atomic<int> cancelled_{0};
    CVHttpRequestBase* current_ = nullptr;
    char* sendBuffer_ = nullptr;
    int bytesSent_ = 0;
    CVHttpResponse response_;  // received into: no receive buffer of its own
    CVArray<CVString> urls_;
    std::atomic<bool> urlsQueued_{false};      // urls_ holds entries (set and cleared under actionMutex_)
    std::atomic<bool> requestPending_{false};  // pending_ is set (likewise)
    uint32_t handOvers_ = 0;        // requests handed over so far, under actionMutex_
    uint32_t markerHandOvers_ = 0;  // handOvers_ when the queued marker was queued
    CVHttpLock actionMutex_;
    std::atomic<int> rawBytes_{0};  // reset by the caller, counted by the worker
    std::atomic<int> lastFeed_{0};
    int registered_ = 0;  // the task procedure is on the worker
    int counted_ = 0;     // this socket keeps the manager alive
};

}  // namespace _tavin_vi
