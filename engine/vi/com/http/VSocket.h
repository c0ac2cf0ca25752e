// One non-blocking IPv4 TCP connection driven by the socket manager's worker thread.
#pragma once

#include <cstdint>

#include "vi/com/http/VHttpLock.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_vi {

class CVSocketMan;

// Socket states; the ones marked "callback" are reported through the socket's callback.
enum VSocketState : int {
    kVSockIdle = 0,
    kVSockConnecting = 4,
    kVSockConnected = 5,       // callback
    kVSockDataReady = 6,       // callback
    kVSockWaitingData = 7,
    kVSockSent = 8,            // callback
    kVSockSending = 9,
    kVSockConnectFailed = 10,  // callback
    kVSockConnectTimeout = 11, // callback
    kVSockRecvFailed = 12,
    kVSockRecvTimeout = 13,    // callback
    kVSockSendTimeout = 15,    // callback
    kVSockNoResolver = 16,     // callback
    kVSockDnsTimeout = 17,     // callback
    kVSockKeepAlive = 18,
    kVSockResolving = 19,
};

using VSocketCallback = void (*)(void* argument);

// The caller queues commands (open, connect, close) that the worker runs on its next
// pass; the worker reports state changes through the callback, on the worker thread,
// with the manager's list lock and this socket's lock held (both recursive, so the
// callback may use the socket). Send and Recv take the socket lock, and the worker
// closes the descriptor only under it, so I/O never meets a closed or reused descriptor.
// Owned by its manager; never deleted while the manager lives.
class CVSocket {
public:
    CVSocket();
    virtual ~CVSocket();

    // Stores the callback, resets the state (kept when 18) and queues an open. 1.
    int Create(int unused, void* argument, VSocketCallback callback);
    // Stores the target (the state stays 18 for the same host and port, else 0) and
    // queues a connect. A host of 128 bytes or more fails the connect (state 10). 0.
    int Connect(const CVString& host, int port);
    // Marks the socket closing, drops queued commands and queues a close.
    void Close();
    // Bytes sent (state 9, the worker reports 8 when the peer can take more), 0 when the
    // kernel buffer is full (state 9), -1 without descriptor, while sending, or on error.
    // Never raises SIGPIPE.
    int Send(const void* buffer, int length);
    // In state 6: bytes read (state stays 6, so the caller reads until it gets -2), -2 when
    // nothing more is there (state 7), 0 when the peer closed and -1 on an error (state 12).
    // In other states: -1 without descriptor or in state 7, else state 7 and -2.
    int Recv(void* buffer, int length);

    int SetTimeOut(int ms);
    int GetState();
    void SetState(int state);
    bool IsClosing();
    CVMutex& GetMutex() { return mutex_; }

    // The host as zero-terminated code page 0 text; false (out empty) when it needs 128
    // bytes or more.
    static bool HostText(const CVString& host, char (&out)[128]);

private:
    friend class CVSocketMan;

    enum Command { kCommandClose = 1, kCommandOpen = 2, kCommandConnect = 3 };

    void RunOpen();
    void RunClose();
    // Runs one connect command; false when it must run again on the next pass.
    bool RunConnect();
    void CloseDescriptor();
    void ConnectTo(uint32_t address);
    void Report(int state);
    // The V_GetTickCount value at which the worker must look at this socket again, or
    // 0 when no time-out runs.
    uint32_t Deadline() const;
    // poll() events this state waits for.
    short PollEvents() const;

    VSocketCallback callback_ = nullptr;
    CVArray<int> commands_;
    char host_[128] = {};
    int port_ = 0;
    int hostTooLong_ = 0;
    int closing_ = 0;
    int descriptor_ = -1;
    CVMutex mutex_;
    int state_ = kVSockIdle;
    void* argument_ = nullptr;
    int inUse_ = 0;
    int timeOut_ = 10000;
    uint32_t lastActivity_ = 0;
    CVSocketMan* owner_ = nullptr;
};

}  // namespace _tavin_vi
