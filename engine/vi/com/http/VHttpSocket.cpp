#include "vi/com/http/VHttpSocket.h"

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

class Hold {
public:
    explicit Hold(CVMutex& m) : m_(m) { m_.Lock(); }
    ~Hold() { m_.Unlock(); }

private:
    CVMutex& m_;
};

std::mutex& ManagerLock() {
    static std::mutex lock;
    return lock;
}
CVSocketMan* g_manager = nullptr;
bool g_started = false;
bool g_sized = false;

}  // namespace

CVSocketMan* CVHttpSocket::SocketMan(bool create) {
    std::lock_guard<std::mutex> hold(ManagerLock());
    if (!g_manager && create) {
        g_manager = VNew<CVSocketMan>(V_FILE_LINE);
        g_sized = false;
        if (g_manager && g_started) g_manager->StartThread();
    }
    return g_manager;
}

int CVHttpSocket::SetModuleStarted(bool started) {
    std::lock_guard<std::mutex> hold(ManagerLock());
    g_started = started;
    if (!started) return 1;
    if (!g_manager) {
        g_manager = VNew<CVSocketMan>(V_FILE_LINE);
        g_sized = false;
    }
    return g_manager ? g_manager->StartThread() : 0;
}

bool CVHttpSocket::IsModuleStarted() {
    std::lock_guard<std::mutex> hold(ManagerLock());
    return g_started;
}

CVHttpSocket::CVHttpSocket() {
    actionMutex_.Create(reinterpret_cast<const unsigned short*>(u"action_mutex"));
    socketMutex_.Create();
}

CVHttpSocket::~CVHttpSocket() {
    UnInit();
    VDelete(pending_);
    VDelete(current_);
    VDelete(sendBuffer_);
    VDelete(receiveBuffer_);
}

int CVHttpSocket::Init() {
    CVSocketMan* manager = SocketMan(true);
    if (!manager) return 0;
    {
        std::lock_guard<std::mutex> hold(ManagerLock());
        if (!g_sized) {
            if (!manager->SetMaxSocketCount(kMaxConnections)) return 0;
            g_sized = true;
        }
    }
    if (manager->GetSocketCount() >= kMaxConnections) {
        CVErrorInfo::Report("Error: socket counts exceeded 256", "vi/vos/com/http", __FILE__, __LINE__);
        return 0;
    }
    if (!registered_) manager->AddTaskProc(this, TaskProc);
    registered_ = 1;
    return 1;
}

void CVHttpSocket::Detach() {
    CVSocketMan* manager = SocketMan(false);
    if (!manager || !registered_) return;
    manager->RemoveTaskProc(this);
    registered_ = 0;
    Hold hold(socketMutex_);
    ReleaseConnection();
}

void CVHttpSocket::UnInit() {
    CVSocketMan* manager = SocketMan(false);
    if (!manager) return;
    if (registered_) {
        manager->LockWorker();
        Detach();
        manager->UnlockWorker();
    }
    {
        std::lock_guard<std::mutex> hold(ManagerLock());
        if (g_manager != manager || manager->GetTaskProcCount() > 0) return;
        g_manager = nullptr;
    }
    VDelete(manager);  // stops and joins the worker, outside the lock the worker takes
}

void CVHttpSocket::SetCallback(VHttpSocketCallback callback, void* argument) {
    Hold hold(actionMutex_);  // the worker picks it up at its next task pass
    callback_ = callback;
    argument_ = argument;
}

int CVHttpSocket::SendRequest(const CVHttpRequestBase& request) {
    CVHttpRequestBase* clone = request.Clone();
    if (!clone) return 0;
    CVHttpRequestBase* old;
    {
        Hold hold(actionMutex_);
        old = pending_;
        pending_ = clone;
        cancelled_ = 0;
        state_ = kVHttpHandedOver;
    }
    VDelete(old);
    if (CVSocketMan* manager = SocketMan(false)) manager->Wake();  // start it on the next pass
    return 1;
}

void CVHttpSocket::QueueUrl(const CVString& url) {
    {
        Hold hold(actionMutex_);
        const bool oneUrlWaiting = urls_.GetSize() == 1 && urls_[0].Compare(kCancelKey) != 0;
        if (!oneUrlWaiting) urls_.Add(url);
    }
    CVThreadControlMan::GetInstance()->Resume(kSocketGate, 0);
    if (CVSocketMan* manager = SocketMan(false)) manager->Wake();
}

void CVHttpSocket::Cancel(bool withMarker) {
    cancelled_ = 1;
    if (!withMarker) return;
    {
        Hold hold(actionMutex_);
        urls_.RemoveAll();
        urls_.Add(CVString(kCancelKey));
    }
    if (CVSocketMan* manager = SocketMan(false)) manager->Wake();
}

bool CVHttpSocket::IsBusy() const {
    if (cancelled_) return false;
    const int state = state_;
    return state >= kVHttpHandedOver && state <= kVHttpComplete;
}

void CVHttpSocket::TaskProc(void* self) { static_cast<CVHttpSocket*>(self)->RunTask(); }

void CVHttpSocket::RunTask() {
    CVArray<CVString> taken;
    VHttpSocketCallback callback;
    void* argument;
    {
        Hold hold(actionMutex_);
        taken.Copy(urls_);
        urls_.RemoveAll();
        callback = callback_;
        argument = argument_;
    }
    bool ticked = false;
    for (int i = 0; i < taken.GetSize() && !ticked; ++i) {
        if (taken[i].Compare(kCancelKey) != 0) {
            if (callback) callback(argument, this, 0);
            ticked = true;
            continue;
        }
        CVHttpRequestBase* dropped;
        {
            Hold hold(socketMutex_);
            ReleaseConnection();
        }
        {
            Hold hold(actionMutex_);
            dropped = pending_;
            pending_ = nullptr;
            state_ = kVHttpIdle;
            cancelled_ = 0;
        }
        VDelete(dropped);
        if (i == taken.GetSize() - 1) return;
    }
    if (taken.GetSize() == 0 && callback) callback(argument, this, 0);
    StartPending();
}

void CVHttpSocket::StartPending() {
    CVHttpRequestBase* request;
    {
        Hold hold(actionMutex_);
        request = pending_;
        pending_ = nullptr;
    }
    if (!request) return;
    CVSocketMan* manager = SocketMan(false);
    Hold hold(socketMutex_);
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
    Hold hold(const_cast<CVMutex&>(actionMutex_));
    return pending_ == nullptr;
}

void CVHttpSocket::OnConnectionEvent() {
    Hold hold(socketMutex_);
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
    if (!receiveBuffer_ && !(receiveBuffer_ = VNewArray<char>(kReceiveSize, V_FILE_LINE))) {
        Fail(kVHttpNoMemory);
        return -1;
    }
    // Read everything the kernel holds now; each read is fed and reported on its own.
    for (;;) {
        const int got = connection_->Recv(receiveBuffer_, kReceiveSize);
        if (got == -2) return 0;
        if (got < 1) {
            if (got == 0 && response_.FinishAtClose()) {
                Complete();
                return 0;
            }
            Fail(kVHttpRecvError);
            return -4;
        }
        if (!Consume(got)) return 0;
    }
}

bool CVHttpSocket::Consume(int count) {
    const bool hadStatus = response_.HasStatusLine();
    const bool hadHeaders = response_.HasHeaders();
    const int receivedBefore = response_.GetReceivedCount();
    lastFeed_ = response_.Feed(receiveBuffer_, count);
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
