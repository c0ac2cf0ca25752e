#include "vi/com/http/VHttpSocket.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "vi/com/http/VHttpRequest.h"
#include "vi/com/http/VSocket.h"
#include "vi/com/http/VSocketMan.h"
#include "vi/vos/VErrorInfo.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vsi/posix/VThreadControl.h"

namespace _tavin_vi {

const char CVHttpSocket::kCancelKey[] = "default_cancel_key";

namespace {

constexpr int kMaxConnections = 256;
constexpr int kSocketGate = 201;

std::mutex& ManagerLock() {
    static std::mutex lock;
    return lock;
}
// The worker reads the manager and the started flag on every pass, so both are atomics:
// the worker never takes ManagerLock, which guards making and dropping the manager and
// the count of registered sockets (a registered socket keeps the manager alive).
std::atomic<CVSocketMan*> g_manager{nullptr};
std::atomic<bool> g_started{false};
int g_users = 0;

// Makes the manager when there is none; under ManagerLock.
CVSocketMan* MakeManager() {
    CVSocketMan* manager = g_manager;
    if (manager) return manager;
    manager = VNew<CVSocketMan>(V_FILE_LINE);
    if (!manager) return nullptr;
    manager->SetMaxSocketCount(kMaxConnections);
    if (g_started) manager->StartThread();
    g_manager = manager;
    return manager;
}

// One registered socket fewer; the last one takes the manager down.
void DropUser() {
    CVSocketMan* dropped = nullptr;
    {
        std::lock_guard<std::mutex> hold(ManagerLock());
        if (--g_users > 0) return;
        dropped = g_manager.exchange(nullptr);
    }
    VDelete(dropped);  // stops and joins the worker
}

}  // namespace

CVSocketMan* CVHttpSocket::SocketMan(bool create) {
    if (CVSocketMan* manager = g_manager) return manager;
    if (!create) return nullptr;
    std::lock_guard<std::mutex> hold(ManagerLock());
    return MakeManager();
}

int CVHttpSocket::SetModuleStarted(bool started) {
    std::lock_guard<std::mutex> hold(ManagerLock());
    g_started = started;
    if (!started) return 1;
    CVSocketMan* manager = MakeManager();
    return manager ? manager->StartThread() : 0;
}

bool CVHttpSocket::IsModuleStarted() { return g_started; }

CVHttpSocket::CVHttpSocket() { socketMutex_.Create(); }

CVHttpSocket::~CVHttpSocket() {
    UnInit();
    VDelete(pending_);
    VDelete(current_);
    VDelete(sendBuffer_);
}

int CVHttpSocket::Init() {
    if (registered_) return 1;
    CVSocketMan* manager;
    {
        std::lock_guard<std::mutex> hold(ManagerLock());
        manager = MakeManager();
        if (!manager) return 0;
        ++g_users;
    }
    if (manager->GetSocketCount() >= kMaxConnections) {
        CVErrorInfo::Report("Error: socket counts exceeded 256", "vi/vos/com/http", __FILE__, __LINE__);
        DropUser();
        return 0;
    }
    manager->AddTaskProc(this, TaskProc);
    registered_ = 1;
    counted_ = 1;
    return 1;
}

void CVHttpSocket::Detach() {
    CVSocketMan* manager = SocketMan(false);
    if (!manager || !registered_) return;
    manager->RemoveTaskProc(this);
    registered_ = 0;
    CVHttpHold hold(socketMutex_);
    ReleaseConnection();
}

void CVHttpSocket::UnInit() {
    if (registered_) {
        CVSocketMan* manager = SocketMan(false);
        manager->LockWorker();
        Detach();
        manager->UnlockWorker();
    }
    if (!counted_) return;
    counted_ = 0;
    DropUser();
}

void CVHttpSocket::SetCallback(VHttpSocketCallback callback, void* argument) {
    callback_ = callback;
    argument_ = argument;
}

int CVHttpSocket::SendRequest(const CVHttpRequestBase& request) {
    CVHttpRequestBase* clone = request.Clone();
    if (!clone) return 0;
    CVHttpRequestBase* old;
    {
        CVHttpHold hold(actionMutex_);
        old = pending_;
        pending_ = clone;
        requestPending_ = true;
        ++handOvers_;
        cancelled_ = 0;
        state_ = kVHttpHandedOver;
    }
    VDelete(old);
    if (CVSocketMan* manager = SocketMan(false)) manager->Wake();  // start it on the next pass
    return 1;
}

void CVHttpSocket::QueueUrl(const CVString& url) {
    AddUrl(url);
    WakeWorker();
}

void CVHttpSocket::AddUrl(const CVString& url) {
    CVHttpHold hold(actionMutex_);
    const bool oneUrlWaiting = urls_.GetSize() == 1 && urls_[0].Compare(kCancelKey) != 0;
    if (!oneUrlWaiting) urls_.Add(url);
    urlsQueued_ = true;
}

void CVHttpSocket::Cancel(bool withMarker) {
    if (!withMarker) {
        cancelled_ = 1;
        return;
    }
    AddCancelMarker();
    if (CVSocketMan* manager = SocketMan(false)) manager->Wake();
}

void CVHttpSocket::AddCancelMarker() {
    cancelled_ = 1;
    CVHttpHold hold(actionMutex_);
    // A URL already queued ticks the client after the marker: its request may be newer than
    // what the marker drops (a worker-side cancel leaves a caller's new request pending).
    CVString waiting;
    for (int i = 0; i < urls_.GetSize() && waiting.IsEmpty(); ++i)
        if (urls_[i].Compare(kCancelKey) != 0) waiting = urls_[i];
    urls_.RemoveAll();
    urls_.Add(CVString(kCancelKey));
    if (!waiting.IsEmpty()) urls_.Add(waiting);
    markerHandOvers_ = handOvers_;
    urlsQueued_ = true;
}

void CVHttpSocket::WakeWorker() {
    CVThreadControlMan::GetInstance()->Resume(kSocketGate, 0);
    if (CVSocketMan* manager = SocketMan(false)) manager->Wake();
}

bool CVHttpSocket::IsBusy() const {
    if (cancelled_) return false;
    const int state = state_;
    return state >= kVHttpHandedOver && state <= kVHttpComplete;
}

void CVHttpSocket::TaskProc(void* self) { static_cast<CVHttpSocket*>(self)->RunTask(); }

void CVHttpSocket::RunTask() {
    // Every registered socket runs each pass, and on most passes most have nothing queued:
    // those only tick, without a lock. A URL queued meanwhile wakes the worker again.
    if (urlsQueued_) {
        if (!RunQueued()) return;
    } else if (callback_) {
        callback_(argument_, this, 0);
    }
    if (requestPending_) StartPending();
}

bool CVHttpSocket::RunQueued() {
    CVArray<CVString> taken;
    uint32_t marker;
    {
        CVHttpHold hold(actionMutex_);
        taken.Copy(urls_);
        urls_.RemoveAll();
        urlsQueued_ = false;
        marker = markerHandOvers_;
    }
    for (int i = 0; i < taken.GetSize(); ++i) {
        if (taken[i].Compare(kCancelKey) != 0) {
            if (callback_) callback_(argument_, this, 0);
            return true;
        }
        DropCancelled(marker);
    }
    if (taken.GetSize()) return false;  // ended on a cancel marker: nothing starts
    if (callback_) callback_(argument_, this, 0);
    return true;
}

void CVHttpSocket::DropCancelled(uint32_t marker) {
    // A tick can hand this socket a new request after the marker was queued and before this
    // pass takes it (the client's ticks come from every one of its sockets): that request
    // is newer than the cancel, and its start releases the old connection itself.
    {
        CVHttpHold hold(actionMutex_);
        if (handOvers_ != marker) return;
    }
    CVHttpRequestBase* dropped;
    {
        CVHttpHold hold(socketMutex_);
        ReleaseConnection();
    }
    {
        CVHttpHold hold(actionMutex_);
        dropped = pending_;
        pending_ = nullptr;
        requestPending_ = false;
        state_ = kVHttpIdle;
        cancelled_ = 0;
    }
    VDelete(dropped);
}

void CVHttpSocket::StartPending() {
    CVHttpRequestBase* request;
    {
        CVHttpHold hold(actionMutex_);
        request = pending_;
        pending_ = nullptr;
        requestPending_ = false;
    }
    if (!request) return;
    CVSocketMan* manager = SocketMan(false);
    CVHttpHold hold(socketMutex_);
    ReleaseConnection();
    CVSocket* connection = nullptr;
    if (manager && manager->AcquireSocket(&connection, request->GetHost())) {
        connection_ = connection;
        connection_->SetTimeOut(timeOut_);
    }
    VDelete(current_);
    current_ = request;
    bytesSent_ = 0;
    response_.Reset();
    if (!connection_) {
        Report(kVHttpConnectError);
        return;
    }
    connection_->Close();
    connection_->Create(0, this, EventProc);
    connection_->Connect(current_->GetHost(), current_->GetPort());
    state_ = kVHttpConnecting;
}

void CVHttpSocket::EventProc(void* self) { static_cast<CVHttpSocket*>(self)->OnConnectionEvent(); }

bool CVHttpSocket::StillOurs() const {
    if (!callback_ || !argument_ || !connection_ || cancelled_) return false;
    CVHttpHold hold(const_cast<CVHttpLock&>(actionMutex_));
    return pending_ == nullptr;
}

void CVHttpSocket::OnConnectionEvent() {
    CVHttpHold hold(socketMutex_);
    if (!StillOurs() || connection_->IsClosing()) return;
    switch (connection_->GetState()) {
        case kVSockConnected:
            Report(kVHttpConnected);
            if (StillOurs()) Send();
            break;
        case kVSockDataReady: Receive(); break;
        case kVSockSent: Send(); break;
        case kVSockConnectFailed: Fail(kVHttpConnectError); break;
        case kVSockConnectTimeout: Fail(kVHttpConnectTimeout); break;
        case kVSockRecvFailed: Fail(kVHttpRecvError); break;
        case kVSockRecvTimeout: Fail(kVHttpRecvTimeout); break;
        case kVSockSendTimeout: Fail(kVHttpSendTimeout); break;
        case kVSockNoResolver: Fail(kVHttpDnsError); break;
        case kVSockDnsTimeout: Fail(kVHttpDnsTimeout); break;
        default: break;
    }
}

void CVHttpSocket::Report(int state) {
    state_ = state;
    if (callback_) callback_(argument_, this, 1);
}

void CVHttpSocket::Fail(int state) {
    Report(state);
    ReleaseConnection();
}

void CVHttpSocket::ReleaseConnection() {
    if (!connection_) return;
    if (CVSocketMan* manager = SocketMan(false)) manager->ReleaseSocket(connection_);
    connection_ = nullptr;
}

int CVHttpSocket::Send() {
    if (!connection_ || !current_) return -3;
    if (bytesSent_ == current_->GetDataLength()) return Receive();
    if (!sendBuffer_ && !(sendBuffer_ = VNewArray<char>(kSendSlice, V_FILE_LINE))) {
        Fail(kVHttpSendError);
        return -3;
    }
    const int count = current_->ReadData(sendBuffer_, bytesSent_, kSendSlice);
    const int sent = count > 0 ? connection_->Send(sendBuffer_, count) : -1;
    if (sent > 0) bytesSent_ += sent;
    if (sent >= 0) return sent;  // 0: the kernel is full; the worker reports when it drains
    Fail(kVHttpSendError);
    return -3;
}

int CVHttpSocket::Receive() {
    if (!connection_) return -4;
    // Read everything the kernel holds now; each read is fed and reported on its own. Reads
    // go straight into the response's room after its unread body: body bytes stay there.
    for (;;) {
        char* room = response_.ReceiveRoom(kReceiveSize);
        if (!room) {
            Fail(kVHttpNoMemory);
            return -1;
        }
        const int got = connection_->Recv(room, kReceiveSize);
        if (got == -2) return 0;
        if (got < 1) {
            if (got == 0 && response_.FinishAtClose()) {
                Complete();
                return 0;
            }
            Fail(kVHttpRecvError);
            return -4;
        }
        if (!Consume(room, got)) return 0;
    }
}

bool CVHttpSocket::Consume(const char* received, int count) {
    const bool hadStatus = response_.HasStatusLine();
    const bool hadHeaders = response_.HasHeaders();
    const int receivedBefore = response_.GetReceivedCount();
    lastFeed_ = response_.Feed(received, count);
    rawBytes_ += count;
    if (lastFeed_ < 0) {
        Fail(lastFeed_ == CVHttpResponse::kFeedNoMemory ? kVHttpNoMemory : kVHttpDataError);
        return false;
    }
    if (!hadStatus && response_.HasStatusLine()) {
        Report(kVHttpStatusLine);
        if (!StillOurs()) return false;
    }
    if (!hadHeaders && response_.HasHeaders()) {
        CVString range, ignored;
        const int status = response_.GetStatusCode();
        if (current_->GetHeader(CVString("Range"), range) && !response_.GetHeader(CVString("Content-Range"), ignored) &&
            (status == 200 || status == 400)) {
            Fail(kVHttpRangeUnsupported);
            return false;
        }
        Report(kVHttpHeaders);
        if (!StillOurs()) return false;
    }
    if (!response_.IsComplete()) {
        if (response_.GetReceivedCount() > receivedBefore) {
            Report(kVHttpData);
            if (!StillOurs()) return false;
        }
        return true;
    }
    Complete();
    return false;
}

void CVHttpSocket::Complete() {
    Report(kVHttpComplete);
    ReleaseConnection();
}

}  // namespace _tavin_vi
