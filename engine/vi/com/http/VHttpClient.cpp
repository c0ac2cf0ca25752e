/*
 * Runs HTTP GET and POST exchanges for one client over a fixed array of sockets served by a shared
 * socket worker. Callers on any thread publish a URL under pendingMutex_ and wake the worker. Each
 * socket's tick reaches Tick, which hands the URL to the sockets through SendGetRequest or
 * SendPostRequest. Socket state changes come back through OnSocketEvent into HandleEvent, which
 * stamps progress statistics, tells observers, stores body data, and retries or ends the exchange.
 * Cancels put markers on every socket under that same lock, and the body is read out through
 * ReadData under dataMutex_. Init must run before any request is accepted.
 */
#include "vi/com/http/VHttpClient.h"

#include <cstring>
#include <mutex>

#include "vi/com/http/VHttpPost.h"
#include "vi/com/http/VHttpRequest.h"
#include "vi/com/http/VHttpSocket.h"
#include "vi/com/http/VSocketMan.h"
#include "vi/vos/VErrorInfo.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vbase/VTime.h"

namespace _tavin_vi {
namespace {

// A failed connection is tried again after this pause, not in a tight loop.
constexpr uint32_t kRetryPauseMs = 10;

// Process-wide, not per client: the first-activity event goes out once per process, from whichever
// client ticks first while the manager reports network type 2.
std::atomic<int> g_firstActivitySent{0};

// Guards ProxyEndpoint between SetProxyEndpoint on a caller thread and BuildProxyUrl on the
// worker.
std::mutex& ProxyLock() {
    static std::mutex lock;
    return lock;
}
// Never destroyed: the socket worker reads it until the process ends.
CVString& ProxyEndpoint() {
    static CVString* const base = VNew<CVString>(V_FILE_LINE);
    return *base;
}

// Lets u"" format literals be passed to CVString::Format, which this file calls with unsigned
// short text.
const unsigned short* Units(const char16_t* text) { return reinterpret_cast<const unsigned short*>(text); }

// The number after the first c in text, 0 when there is none.
int NumberAfter(const CVString& text, unsigned short c) {
    // Only the first occurrence of c counts. For "bytes=1000-5000" with '=' this yields 1000, and
    // with '-' it yields 5000.
    const int at = text.Find(c);
    if (at < 0) return 0;
    int64_t n = 0;
    // Digits are read until the first non-digit, so no digits after c also gives 0.
    for (int i = at + 1; i < text.GetLength() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + (text[i] - '0');
        // Checked at every digit: the previous value is at most INT32_MAX, so n*10+9 cannot
        // overflow int64_t before this test rejects it.
        if (n > INT32_MAX) return 0;
    }
    return int(n);
}

}  // namespace

// QueueRequest and StartGet refuse every request while the module is not started.
int CVHttpClient::GlobalInit() { return CVHttpSocket::SetModuleStarted(true); }

int CVHttpClient::GlobalUnInit() { return CVHttpSocket::SetModuleStarted(false); }

// An empty base turns proxy rewriting off, because BuildProxyUrl then returns the URL unchanged.
void CVHttpClient::SetProxyEndpoint(const CVString& base) {
    std::lock_guard<std::mutex> hold(ProxyLock());
    ProxyEndpoint() = base;
}

CVHttpClient::CVHttpClient() : doneOf_(10), headers_(10), postFields_(10), keptHeaders_(10) {
    dataMutex_.Create();
    observerMutex_.Create();
    // Every other call in this file passes false and copes with a null manager.
    CVHttpSocket::SocketMan(true);
}

CVHttpClient::~CVHttpClient() {
    // Detaches the sockets from the worker before the body buffer is freed.
    UnInit();
    CVMem::Deallocate(body_);
}

int CVHttpClient::Init(int socketCount, int blockSize) {
    // A second Init is refused while the client stays initialised. The UnInit call clears whatever
    // a failed earlier Init left.
    if (initialised_ || socketCount < 1 || blockSize < 1) return 0;
    UnInit();
    sockets_ = VNewArray<CVHttpSocket>(uint32_t(socketCount), V_FILE_LINE);
    rangeStartOf_ = VNewArray<int>(uint32_t(socketCount), V_FILE_LINE);
    rangeEndOf_ = VNewArray<int>(uint32_t(socketCount), V_FILE_LINE);
    copiedOf_ = VNewArray<int>(uint32_t(socketCount), V_FILE_LINE);
    if (!sockets_ || !rangeStartOf_ || !rangeEndOf_ || !copiedOf_) {
        UnInit();
        return 0;
    }
    socketCount_ = socketCount;
    // Two or more sockets turn range downloading on by default.
    if (socketCount >= 2) rangeFlag_ = 1;
    blockSize_ = blockSize;
    int registered = 0;
    for (int i = 0; i < socketCount; ++i) {
        // -1 marks a socket as holding no range; Retry checks for a value of 0 or more.
        rangeStartOf_[i] = -1;
        sockets_[i].SetCallback(OnSocketEvent, this);
        sockets_[i].SetTimeOut(timeOut_);
        registered += sockets_[i].Init();
    }
    // The client is still marked initialised after this; the return value alone tells whether
    // every socket registered.
    if (registered != socketCount)
        CVErrorInfo::Report("Error: iSocketCnt != m_iSocketCnt", "vi/vos/com/http", __FILE__, __LINE__);
    ResetRangeBookkeeping();
    keptHeaders_.RemoveAll();
    initialised_ = 1;
    return registered == socketCount ? 1 : 0;
}

void CVHttpClient::UnInit() {
    if (sockets_) {
        // Take every socket off the worker at once, so no event of one reaches this client
        // while another is being destroyed.
        if (CVSocketMan* manager = CVHttpSocket::SocketMan(false)) {
            manager->LockWorker();
            for (int i = 0; i < socketCount_; ++i) sockets_[i].Detach();
            manager->UnlockWorker();
        }
        VDelete(sockets_);
    }
    // Reset so that UnInit can run again, for example from the destructor after an explicit call.
    sockets_ = nullptr;
    socketCount_ = 0;
    VDelete(rangeStartOf_);
    VDelete(rangeEndOf_);
    VDelete(copiedOf_);
    rangeStartOf_ = rangeEndOf_ = copiedOf_ = nullptr;
    initialised_ = 0;
}

int CVHttpClient::SocketIndex(CVHttpSocket* socket) const {
    for (int i = 0; i < socketCount_; ++i)
        if (&sockets_[i] == socket) return i;
    // -1 for a socket not owned by this client; OnSocketEvent drops such events.
    return -1;
}

// Needs at least two sockets, the range flag, and a GET (method 0); a POST never downloads in
// ranges.
bool CVHttpClient::IsRangeDownload() const { return socketCount_ >= 2 && rangeFlag_ && method_ == 0; }

// ---- requests (any thread) ----

int CVHttpClient::QueueRequest(const CVString& url, int method, int requestId, int newRequest, int hops) {
    // Refused before Init (no sockets) as well as for an empty URL.
    if (url.IsEmpty() || !CVHttpSocket::IsModuleStarted() || !sockets_) return 0;
    CVString scheme, host, path;
    int port = 80;
    if (!CVHttpRequestBase::ParseUrl(url, scheme, host, path, port) || scheme.Compare("HTTP") != 0) {
        // No TLS here: an https:// request is refused rather than sent in the clear.
        CVErrorInfo::Report("Error: only http:// URLs are supported", "vi/vos/com/http", __FILE__, __LINE__);
        return 0;
    }
    // A repeat with keepStatistics passes newRequest as 0, so the counts, the error window and the
    // statistics carry over.
    if (newRequest)
        for (int i = 0; i < socketCount_; ++i) sockets_[i].ResetCounts();
    // Everything the worker reads goes in before the URL is published: the worker may
    // connect (and stamp the statistics) before this call returns. The body buffer is reset
    // by the tick itself, never under a request the worker is serving.
    if (newRequest) {
        RestartErrorWindow();
        repeatCount_ = 0;
        CVHttpHold hold(statsMutex_);
        stats_.Clear();
        progress_.Clear();
        stats_.SetBool(CVString("range"), rangeFlag_);
        stats_.SetInt(CVString("scnt"), socketCount_);
        stats_.SetBool(CVString("gzip"), gzip_);
        stats_.SetInt(CVString("socketreqtm"), int(V_GetTickCount()));
    }
    // Tick copies requestedId_ into currentId_ when it hands the request over.
    requestedId_ = requestId;
    redirectHops_ = hops;
    {
        CVHttpHold hold(pendingMutex_);  // the tick takes the URL and its method together
        method_ = method;
        pendingUrl_ = url;
        urlPending_ = true;
    }
    // A GET goes to every socket (a range download may use them all), a POST to the first.
    for (int i = 0; i < (method == 0 ? socketCount_ : 1); ++i) sockets_[i].AddUrl(url);
    // Wakes the worker so a tick reaches Tick and takes the URL.
    CVHttpSocket::WakeWorker();
    return 1;
}

int CVHttpClient::StartGet(const CVString& url, int requestId, int callerValue, int newRequest, int hops) {
    if (url.IsEmpty() || !CVHttpSocket::IsModuleStarted()) return 0;
    // Forced options are applied before queueing so they shape this GET. POST requests skip them.
    ApplyForcedOptions();
    callerValue_ = callerValue;
    return QueueRequest(url, 0, requestId, newRequest, hops);
}

int CVHttpClient::RequestGet(const CVString& url, int requestId, int callerValue, int newRequest) {
    return StartGet(url, requestId, callerValue, newRequest, 0);
}

int CVHttpClient::RequestPost(const CVString& url, int requestId, int newRequest) {
    return QueueRequest(url, 1, requestId, newRequest, 0);
}

int CVHttpClient::RepeatRequest(int useRedirect, int keepStatistics) {
    // For example, with redirectHops_ at 2 and useRedirect set, the repeated request carries 3
    // hops.
    const CVString url = useRedirect ? redirectUrl_ : lastUrl_;
    const int method = useRedirect ? redirectMethod_ : method_.load();
    // Nothing to repeat gives 1, the same value as a queued request.
    if (url.IsEmpty() || (method != 0 && method != 1)) return 1;
    const int hops = redirectHops_ + (useRedirect ? 1 : 0);
    if (method == 0) return StartGet(url, currentId_, callerValue_, !keepStatistics, hops);
    return QueueRequest(url, 1, currentId_, !keepStatistics, hops);
}

void CVHttpClient::CancelRequest() {
    // Under the pending lock a tick hands its request to the sockets wholly before the
    // markers (which then drop it) or wholly after them (a request queued after this call).
    {
        CVHttpHold hold(pendingMutex_);
        AddCancelMarkers();
        // With the URL cleared, a Tick that has not yet taken it finds nothing to send.
        pendingUrl_.Empty();
        urlPending_ = false;
    }
    CVHttpSocket::WakeWorker();
}

void CVHttpClient::EndExchange() {
    {
        // Unlike CancelRequest, the pending URL stays, so a request queued but not yet handed over
        // is still sent.
        CVHttpHold hold(pendingMutex_);
        AddCancelMarkers();
    }
    CVHttpSocket::WakeWorker();
}

void CVHttpClient::AddCancelMarkers() {
    // Tick copies this count into servedCancels_ when it hands a request over.
    ++cancels_;
    for (int i = 0; i < socketCount_; ++i) sockets_[i].AddCancelMarker();
}

void CVHttpClient::MarkSocketsCancelled() {
    for (int i = 0; i < socketCount_; ++i) sockets_[i].MarkCancelled();
}

bool CVHttpClient::IsBusy() {
    {
        CVHttpHold hold(pendingMutex_);
        // A URL queued but not yet taken by Tick already counts as busy.
        if (!pendingUrl_.IsEmpty()) return true;
    }
    for (int i = 0; i < socketCount_; ++i)
        if (sockets_[i].IsBusy()) return true;
    return false;
}

// ---- settings ----

void CVHttpClient::SetMaxTimeoutRetry(int count) {
    // Negative counts are ignored. With 0 the first timeout ends the exchange; with 3, the first
    // two timeouts are retried and the third ends it.
    if (count >= 0) maxTimeouts_ = count;
}

void CVHttpClient::SetTimeOut(int ms) {
    // Also stored so that sockets made by a later Init start with it.
    timeOut_ = ms;
    for (int i = 0; i < socketCount_; ++i) sockets_[i].SetTimeOut(ms);
}

int CVHttpClient::SetRangeDownload(int on, int blockSize) {
    // Takes effect at the next send, where IsRangeDownload and blockSize_ are read.
    if (blockSize < 1) return 0;
    rangeFlag_ = on;
    blockSize_ = blockSize;
    return 1;
}

void CVHttpClient::SetUseProxy(int use) {
    // Turning the proxy off leaves proxyAvailable_ set, so a forced range option can turn the
    // proxy on again.
    if (!use) {
        useProxy_ = 0;
        return;
    }
    proxyAvailable_ = 1;
    useProxy_ = use;
    proxyRetryCode_ = 0;
}

void CVHttpClient::SetForcedOptions(int enabled, int range, int gzip, int fourth) {
    forced_[0] = enabled;
    forced_[1] = range;
    forced_[2] = gzip;
    forced_[3] = fourth;
}

void CVHttpClient::ApplyForcedOptions() {
    // Slot 0 switches the whole set on; in the other slots -1 means leave the current setting.
    if (!forced_[0]) return;
    const int range = forced_[1];
    // Forced range 1 sets 204800-byte blocks and also uses the proxy when one was made available.
    // Any value other than 1 or -1 turns both range and proxy off.
    if (range == 1) {
        rangeFlag_ = 1;
        blockSize_ = 204800;
        if (proxyAvailable_) {
            useProxy_ = 1;
            proxyRetryCode_ = 0;
        }
    } else if (range != -1) {
        rangeFlag_ = 0;
        blockSize_ = 204800;
        useProxy_ = 0;
    }
    if (forced_[2] != -1) gzip_ = forced_[2].load();
}

void CVHttpClient::AddRequestHeader(const CVString& name, const CVString& value) {
    // SetAt replaces the value of a name already present.
    if (name.IsEmpty()) return;
    CVHttpHold hold(headerMutex_);
    headers_.SetAt(name, value);
}

void CVHttpClient::ClearRequestHeaders() {
    CVHttpHold hold(headerMutex_);
    headers_.RemoveAll();
}

void CVHttpClient::AddPostField(const CVString& name, const CVString& value) {
    CVHttpHold hold(postMutex_);
    postFields_.SetAt(name, value);
}

void CVHttpClient::AddPostPart(const tag_PostDataInfo& part) {
    CVHttpHold hold(postMutex_);
    // Parts are kept in the order added, and AddPostLists sends them in that order after the plain
    // fields.
    postParts_.Add(part);
}

void CVHttpClient::ClearPostData() {
    CVHttpHold hold(postMutex_);
    postFields_.RemoveAll();
    postParts_.RemoveAll();
}

int CVHttpClient::AttachHttpEventObserver(CVHttpEventObserver* observer) {
    // Null and an observer already attached are refused with 0.
    if (!observer) return 0;
    CVHttpHold hold(observerMutex_);
    for (int i = 0; i < observers_.GetSize(); ++i)
        if (observers_[i] == observer) return 0;
    observers_.Add(observer);
    return 1;
}

int CVHttpClient::DetachHttpEventObserver(CVHttpEventObserver* observer) {
    CVHttpHold hold(observerMutex_);
    // Null detaches every observer and gives 1 only when there was at least one.
    if (!observer) {
        const int had = observers_.GetSize();
        observers_.RemoveAll();
        return had ? 1 : 0;
    }
    for (int i = 0; i < observers_.GetSize(); ++i) {
        if (observers_[i] != observer) continue;
        observers_.RemoveAt(i);
        return 1;
    }
    return 0;
}

int CVHttpClient::GetObserverCount() {
    CVHttpHold hold(observerMutex_);
    return observers_.GetSize();
}

// ---- results ----

int CVHttpClient::ReadData(char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    CVHttpHold hold(dataMutex_);
    // Copies at most the bytes made readable so far, and 0 when none are.
    const int count = readable_ < size ? readable_ : size;
    if (count <= 0) return 0;
    std::memcpy(buffer, TakeFront(count), size_t(count));
    return count;
}

// The caller holds dataMutex_ and keeps count within readable_. For example, with filled_ 100 and
// head_ 0, taking 40 leaves head_ 40 and filled_ 60. Taking the other 60 empties the buffer and
// moves head_ back to 0.
char* CVHttpClient::TakeFront(int count) {
    char* front = body_ + head_;
    head_ += count;
    readable_ -= count;
    filled_ -= count;
    consumed_ += count;
    if (filled_ == 0) head_ = 0;
    return front;
}

int CVHttpClient::GetStatusCode() {
    // In a range download the status kept from the reference response is preferred over socket 0's
    // own response.
    if (IsRangeDownload() && keptStatus_) return keptStatus_;
    return socketCount_ ? sockets_[0].GetResponse().GetStatusCode() : 0;
}

int CVHttpClient::GetTotalSize() {
    if (IsRangeDownload() && keptTotal_) return keptTotal_;
    if (!socketCount_) return 0;
    CVHttpResponse& response = sockets_[0].GetResponse();
    // The range total is used when the response reports one (0 or more); otherwise it is the byte
    // count received.
    return response.GetRangeTotal() >= 0 ? response.GetRangeTotal() : response.GetReceivedCount();
}

int CVHttpClient::GetRangeStart() { return socketCount_ ? sockets_[0].GetResponse().GetRangeStart() : -1; }

void CVHttpClient::GetCheckCode(CVString& out) {
    CVHttpHold hold(dataMutex_);
    out = keptCheckCode_;
}

CVBundle CVHttpClient::GetStatisticsBundle() {
    CVHttpHold hold(statsMutex_);
    // The current status, size, repeat count and last socket event are written in at read time, on
    // top of what the exchange stamped.
    stats_.SetInt(CVString("ver"), 1);
    stats_.SetInt(CVString("repeatcnt"), repeatCount_);
    stats_.SetInt(CVString("httpcode"), GetStatusCode());
    stats_.SetInt(CVString("dosize"), GetTotalSize());
    stats_.SetInt(CVString("neterrorcode"), lastSocketEvent_);
    stats_.SetBundle(CVString("progress"), progress_);
    return stats_;
}

// ---- the worker side ----

int CVHttpClient::Notify(int event, void* data, int length) {
    // Without data, length carries the request id instead, or 0 for the first-activity event.
    if (!data) length = event == kVHttpEventFirstActivity ? 0 : currentId_;
    const tagHttpEventInfo info{method_, requestType_, event == kVHttpEventFirstActivity ? 0 : currentId_};
    CVHttpHold hold(observerMutex_);
    for (int i = 0; i < observers_.GetSize(); ++i)
        if (observers_[i]->Update(this, event, data, length, info) == 1) return 1;
    return 0;
}

void CVHttpClient::StampProgress(const char* key) {
    CVHttpHold hold(statsMutex_);
    // Each key keeps only its latest tick count, so a repeated event overwrites its earlier stamp.
    progress_.SetInt(CVString(key), int(V_GetTickCount()));
}

void CVHttpClient::RestartErrorWindow() { errorWindowStart_ = V_GetTickCount(); }

void CVHttpClient::OnSocketEvent(void* self, CVHttpSocket* socket, int flag) {
    auto* client = static_cast<CVHttpClient*>(self);
    // Flag 0 is the worker's tick for this client; any other flag reports a change of the socket's
    // state.
    if (flag == 0) {
        client->Tick();
        return;
    }
    const int index = client->SocketIndex(socket);
    if (index >= 0) client->HandleEvent(index, socket->GetState());
}

void CVHttpClient::Tick() {
    if (!g_firstActivitySent) AnnounceFirstActivity();
    // Every socket ticks its client on every pass: most ticks find nothing queued.
    if (!urlPending_) return;
    CVSocketMan* manager = CVHttpSocket::SocketMan(false);
    bool handedOver;
    {
        // Held until the request is with the sockets: see CancelRequest.
        CVHttpHold hold(pendingMutex_);
        if (pendingUrl_.IsEmpty()) return;
        // The signed difference survives tick-count wraparound. With retryNotBefore_ 10 ms ahead
        // it is -10, so the tick asks the worker to wake at that time and returns.
        if (retryNotBefore_ && int32_t(V_GetTickCount() - retryNotBefore_) < 0) {
            if (manager) manager->WakeAt(retryNotBefore_);
            return;
        }
        retryNotBefore_ = 0;
        const CVString url = pendingUrl_;
        // Events before this point belong to the previous request's id.
        currentId_ = requestedId_;
        servedCancels_ = cancels_;
        // Every socket starts the new request with no range and nothing copied.
        for (int i = 0; i < socketCount_; ++i) {
            rangeStartOf_[i] = -1;
            copiedOf_[i] = 0;
        }
        ResetResponseBuffer();
        handedOver = method_ == 0 ? SendGetRequest(url) : SendPostRequest(url);
        {
            CVHttpHold statsHold(statsMutex_);
            stats_.SetInt(CVString("socketreqtm"), int(V_GetTickCount()));
        }
        pendingUrl_.Empty();
        urlPending_ = false;
    }
    // Observers are told outside the pending lock.
    if (!handedOver) Notify(kVHttpEventNetworkError);
}

void CVHttpClient::AnnounceFirstActivity() {
    CVSocketMan* manager = CVHttpSocket::SocketMan(false);
    // Without sockets, a manager or network type 2 the flag stays 0, so the check repeats on the
    // next tick.
    if (!socketCount_ || !manager || manager->GetNetworkType() != 2) return;
    g_firstActivitySent = 1;
    Notify(kVHttpEventFirstActivity);
}

void CVHttpClient::ResetResponseBuffer() {
    {
        CVHttpHold hold(dataMutex_);
        readable_ = consumed_ = filled_ = head_ = 0;
    }
    rangeStop_ = 0;
    // Range bookkeeping is cleared only when two or more sockets and the range flag allow a range
    // download.
    if (socketCount_ >= 2 && rangeFlag_) ResetRangeBookkeeping();
}

void CVHttpClient::ResetRangeBookkeeping() {
    doneOf_.RemoveAll();
    pendingStarts_.RemoveAll();
    keptStatus_ = keptTotal_ = 0;
    CVHttpHold hold(dataMutex_);
    keptCheckCode_.Empty();
}

CVString CVHttpClient::BuildProxyUrl(const CVString& url) {
    CVString base;
    {
        std::lock_guard<std::mutex> hold(ProxyLock());
        base = ProxyEndpoint();
    }
    if (base.IsEmpty()) return url;
    CVString text = base + "/?qt=rg&mmproxyver=1&url=" + CVCMMap::UrlEncode(url);
    CVString code;
    code.Format(Units(u"&rc=%d"), proxyRetryCode_);
    return text + code;
}

bool CVHttpClient::BuildRequest(CVHttpRequestBase& request, const CVString& url, int rangeStart, int rangeEnd) {
    const bool ranged = rangeStart >= 0;
    // Only ranged requests go through the proxy; a request without a range always uses the URL as
    // given.
    const CVString target = ranged && useProxy_ ? BuildProxyUrl(url) : url;
    if (!request.SetUrl(target)) return false;
    if (rangeInQuery_) request.SetRangeInQuery(1);
    if (gzip_) request.AddHeader(CVString("Accept-Encoding"), CVString("gzip"));
    CVString checkCode;
    GetCheckCode(checkCode);
    // A check code kept from an earlier response is sent back on every following request until the
    // range bookkeeping is reset.
    if (!checkCode.IsEmpty()) request.AddHeader(CVString("CheckCode"), checkCode);
    {
        CVHttpHold hold(headerMutex_);
        void* position = headers_.GetStartPosition();
        while (position) {
            CVString name, value;
            headers_.GetNextAssoc(position, name, value);
            request.AddHeader(name, value);
        }
    }
    if (ranged) {
        CVString range;
        // For example, start 0 with 204800-byte blocks gives "bytes=0-204799".
        range.Format(Units(u"bytes=%d-%d"), rangeStart, rangeEnd);
        request.AddHeader(CVString("Range"), range);
    }
    return true;
}

void CVHttpClient::AddPostLists(CVHttpPost& post) {
    CVHttpHold hold(postMutex_);
    void* position = postFields_.GetStartPosition();
    while (position) {
        CVString name, value;
        postFields_.GetNextAssoc(position, name, value);
        post.AddPostParam(name, value);
    }
    for (int i = 0; i < postParts_.GetSize(); ++i) {
        const tag_PostDataInfo& part = postParts_[i];
        // A part with data is sent inline; a part without data names a file by path and content
        // type.
        if (part.data)
            post.AddPostData(part.name, part.data, part.length);
        else
            post.AddPostFile(part.name, part.filePath, part.contentType);
    }
}

bool CVHttpClient::SendGetRequest(const CVString& url) {
    // Marks every socket cancelled first, so the worker drops what they were still serving from an
    // earlier request.
    MarkSocketsCancelled();
    lastUrl_ = url;
    CVHttpGet request;
    bool built;
    if (IsRangeDownload()) {
        CVString range;
        {
            CVHttpHold hold(headerMutex_);
            headers_.Lookup(CVString("Range"), range);
        }
        // The caller's Range header sets the span: "bytes=1000-5000" gives a first byte of 1000
        // and a last byte of 5000. Without such a header both are 0.
        firstByte_ = NumberAfter(range, u'=');
        lastByte_ = NumberAfter(range, u'-');
        // Only socket 0 gets a range here, the first block from firstByte_. The other sockets get
        // theirs later from NotifyData.
        built = BuildRequest(request, url, firstByte_, firstByte_ + blockSize_ - 1);
        rangeStartOf_[0] = firstByte_;
        rangeEndOf_[0] = firstByte_ + blockSize_ - 1;
        copiedOf_[0] = 0;
    } else {
        built = BuildRequest(request, url, -1, -1);
    }
    return built && sockets_[0].SendRequest(request);
}

bool CVHttpClient::SendPostRequest(const CVString& url) {
    MarkSocketsCancelled();
    lastUrl_ = url;
    CVHttpPost request;
    const bool built = BuildRequest(request, url, -1, -1);
    if (built) AddPostLists(request);
    return built && sockets_[0].SendRequest(request);
}

void CVHttpClient::HandleEvent(int index, int code) {
    lastSocketEvent_ = code;
    // Every code from kVHttpConnectError to kVHttpRangeUnsupported, in enum order, counts as a
    // repeat in the statistics.
    if (code >= kVHttpConnectError && code <= kVHttpRangeUnsupported) ++repeatCount_;
    // With detailed errors off, each failure is reported only as a general timeout or network
    // error.
    const bool detailed = detailedErrors_ != 0;
    switch (code) {
        case kVHttpConnected:
            StampProgress("conoktm");
            Notify(kVHttpEventConnected);
            // A request queued after this one started has already taken over the id, so its body
            // must start from an empty buffer.
            if (requestedId_ != currentId_) {
                currentId_ = requestedId_;
                ResetResponseBuffer();
            }
            return;
        case kVHttpStatusLine:
            StampProgress("resstoktm");
            RestartErrorWindow();
            Notify(kVHttpEventStatus);
            responseGzip_ = sockets_[index].GetResponse().IsGzip() ? 1 : 0;
            CheckAgainstReference(index, code);
            return;
        case kVHttpHeaders:
            StampProgress("resheadctm");
            RestartErrorWindow();
            if (!IsRangeDownload()) return;
            // The socket whose range starts at the first byte, and which reports headers while
            // nothing is kept, becomes the reference. The other sockets are checked against it.
            if (!keptStatus_ && rangeStartOf_[index] == firstByte_) {
                TakeReference(index);
                return;
            }
            CheckAgainstReference(index, code);
            return;
        case kVHttpData: {
            StampProgress("resdatartm");
            RestartErrorWindow();
            bool changed = false;
            const int stored = StoreData(index, &changed);
            // A negative store ends the exchange on every socket before observers hear of the data
            // error.
            if (stored < 0) {
                EndExchange();
                Notify(kVHttpEventDataError);
                return;
            }
            NotifyData(index, stored, changed, code);
            return;
        }
        case kVHttpComplete: {
            StampProgress("resdatactm");
            timeoutCount_ = 0;
            RestartErrorWindow();
            bool changed = false;
            const int stored = StoreData(index, &changed);
            if (stored >= 0) NotifyData(index, stored, changed, code);
            // A failed store, a plain download, or a range download without a known total finishes
            // at once.
            if (stored < 0 || !IsRangeDownload() || !keptTotal_) {
                Complete(index, stored);
                return;
            }
            // NotifyData dispatched the next ranges; finish once nothing is left.
            if (pendingStarts_.GetSize()) return;
            for (int i = 0; i < socketCount_; ++i)
                if (sockets_[i].IsBusy()) return;
            Complete(index, stored);
            return;
        }
        case kVHttpConnectError:
            StampProgress("conerrtm");
            Retry(index, false, kVHttpEventNetworkError);
            return;
        case kVHttpConnectTimeout:
            StampProgress("contouttm");
            Retry(index, true, detailed ? kVHttpEventConnectTimeOut : kVHttpEventTimeOut);
            return;
        case kVHttpSendError:
            StampProgress("serrtm");
            Retry(index, false, detailed ? kVHttpEventSendError : kVHttpEventNetworkError);
            return;
        case kVHttpSendTimeout:
            StampProgress("stouttm");
            Retry(index, true, detailed ? kVHttpEventSendTimeOut : kVHttpEventTimeOut);
            return;
        case kVHttpRecvError:
            StampProgress("rerrtm");
            Retry(index, false, detailed ? kVHttpEventDataError : kVHttpEventNetworkError);
            return;
        case kVHttpRecvTimeout:
            StampProgress("rtouttm");
            Retry(index, true, detailed ? kVHttpEventReceiveTimeOut : kVHttpEventTimeOut);
            return;
        case kVHttpDnsError:
            StampProgress("dnserrtm");
            Retry(index, false, detailed ? kVHttpEventDnsError : kVHttpEventNetworkError);
            return;
        case kVHttpDnsTimeout:
            StampProgress("dnstouttm");
            Retry(index, true, detailed ? kVHttpEventDnsTimeOut : kVHttpEventTimeOut);
            return;
        case kVHttpDataError:
            StampProgress("dataerrtm");
            EndExchange();
            Notify(kVHttpEventDataError);
            return;
        case kVHttpNoMemory:
            StampProgress("allocerrtm");
            EndExchange();
            Notify(kVHttpEventNoMemory);
            return;
        case kVHttpRangeUnsupported:
            StampProgress("nsuprangetm");
            EndExchange();
            // Through the proxy, ranges are dropped and the same request is repeated as one plain
            // GET, keeping the statistics.
            if (rangeFlag_ && useProxy_) {
                rangeFlag_ = 0;
                RepeatRequest(0, 1);
                return;
            }
            // Without the proxy the exchange stays ended, and observers are told the range was
            // ignored.
            rangeStop_ = 1;
            Notify(kVHttpEventRangeIgnored);
            return;
        default:
            return;
    }
}

void CVHttpClient::Retry(int index, bool timeOut, int failure) {
    bool again;
    // Timeouts are counted against maxTimeouts_. Other failures retry while less than errorWindow_
    // ms have passed since the window was last restarted by a new request, a status line, headers
    // or data.
    if (timeOut) {
        again = ++timeoutCount_ < maxTimeouts_;
    } else {
        // Unsigned subtraction keeps the elapsed time right across tick-count wraparound.
        again = V_GetTickCount() - errorWindowStart_ < uint32_t(errorWindow_);
    }
    if (!again) {
        EndExchange();
        Notify(failure);
        timeoutCount_ = 0;
        return;
    }
    // With a known total, only this socket's range is put back for another socket, and the rest of
    // the download continues.
    if (IsRangeDownload() && keptTotal_ && rangeStartOf_[index] >= 0) {
        PutRangeBack(index);
        return;
    }
    sockets_[index].MarkCancelled();
    {
        CVHttpHold hold(pendingMutex_);
        // Tick waits until this time before it hands the repeated request over, so a failing host
        // is not retried in a tight loop.
        retryNotBefore_ = V_GetTickCount() + kRetryPauseMs;
    }
    RepeatRequest(0, 1);
}

}  // namespace _tavin_vi
