// The map engine's HTTP/1.1 client: requests run on the socket manager's worker over a
// few HTTP sockets and are reported to observers as numbered events.
#pragma once

#include <atomic>
#include <cstdint>

#include "vi/com/http/VHttpLock.h"
#include "vi/vos/VBundle.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VMapSimple.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_vi {

class CVHttpClient;
class CVHttpSocket;
class CVHttpRequestBase;
class CVHttpPost;

// Observer events.
enum VHttpEvent : int {
    kVHttpEventConnected = 1000,
    kVHttpEventStatus = 1001,
    kVHttpEventData = 1002,
    kVHttpEventComplete = 1003,
    kVHttpEventNetworkError = 1004,
    kVHttpEventSendError = 1005,
    kVHttpEventDataError = 1006,
    kVHttpEventNoMemory = 1007,
    kVHttpEventRangeIgnored = 1008,
    kVHttpEventResourceChanged = 1009,
    kVHttpEventTimeOut = 1011,
    kVHttpEventConnectTimeOut = 1012,
    kVHttpEventSendTimeOut = 1013,
    kVHttpEventReceiveTimeOut = 1014,
    kVHttpEventDnsError = 1015,
    kVHttpEventDnsTimeOut = 1016,
    kVHttpEventFirstActivity = 1100,
    kVHttpEventRedirect = 1120,
};

struct tagHttpEventInfo {
    int method;  // 0 GET, 1 POST
    int requestType;
    int requestId;
};

// Hears a client's events on the socket worker. For events without data, data is null
// and length is the request id. Returning 1 keeps the event from later observers.
// Must not attach or detach observers of the same client from inside Update.
class CVHttpEventObserver {
public:
    virtual ~CVHttpEventObserver() = default;
    virtual int Update(CVHttpClient* client, int event, void* data, int length, const tagHttpEventInfo& info) = 0;
};

// One POST part: bytes from memory (data set) or a file (data null).
struct tag_PostDataInfo {
    CVString name;
    CVString filePath;
    CVString contentType;
    uint32_t length = 0;
    const void* data = nullptr;
};

// Serves one request at a time. Callers on any thread queue requests and change
// settings; everything else (ticks, socket events, retries, observer calls) runs on the
// socket worker. Only http:// is spoken: other schemes are refused. A GET over two or
// more sockets with the range flag fetches fixed-size blocks in parallel and hands the
// body to the observers strictly in order. Bodies the client must hold whole (gzip,
// ranges) are limited to kMaxBodyBytes.
class CVHttpClient {
public:
    static constexpr int kMaxBodyBytes = 256 << 20;
    static constexpr int kDataEventBytes = 102400;
    // Redirects followed for one request; the next one fails it with 1006.
    static constexpr int kMaxRedirects = 20;

    // Marks the module started and starts the socket worker; its result.
    static int GlobalInit();
    // From now on requests are refused. 1.
    static int GlobalUnInit();
    // Base of the map service's range proxy ("http://host[:port]"); empty (the default)
    // sends proxied requests directly.
    static void SetProxyEndpoint(const CVString& base);

    CVHttpClient();
    ~CVHttpClient();
    CVHttpClient(const CVHttpClient&) = delete;
    CVHttpClient& operator=(const CVHttpClient&) = delete;

    // 1 when every socket registered, 0 when refused (already initialised, count or block
    // size below 1) or when a socket could not register.
    int Init(int socketCount, int blockSize);
    void UnInit();

    // 1 when queued; 0 for an empty or non-http URL and while the module is stopped.
    int RequestGet(const CVString& url, int requestId, int callerValue, int newRequest);
    int RequestPost(const CVString& url, int requestId, int newRequest);
    // Follows the redirect of event 1120 (useRedirect 1) or repeats the last URL. A POST
    // answered with 301, 302 or 303 goes on as a GET; 307 and 308 keep the method.
    int RepeatRequest(int useRedirect, int keepStatistics);
    void CancelRequest();
    bool IsBusy();

    void SetRequestType(int type) { requestType_ = type; }
    void SetMaxTimeoutRetry(int count);
    void SetTimeOut(int ms);
    void SetUseGzip(int on) { gzip_ = on; }
    void SetKeepAlive(int) { keepAlive_ = 0; }
    // 1 when set; 0 and nothing changed for a block size below 1.
    int SetRangeDownload(int on, int blockSize);
    void SetRangeInQuery(int on) { rangeInQuery_ = on; }
    void SetUseProxy(int use);
    void SetProxyAvailable(int available) { proxyAvailable_ = available; }
    void SetDetailedErrorCodes(int on) { detailedErrors_ = on; }
    // How long errors are retried without progress (default 5000 ms); tests shorten it.
    void SetErrorWindow(int ms) { errorWindow_ = ms; }
    void SetForcedOptions(int enabled, int range, int gzip, int fourth);
    void AddRequestHeader(const CVString& name, const CVString& value);
    void ClearRequestHeaders();
    // The POST lists the next RequestPost sends.
    void AddPostField(const CVString& name, const CVString& value);
    void AddPostPart(const tag_PostDataInfo& part);
    void ClearPostData();
    int AttachHttpEventObserver(CVHttpEventObserver* observer);
    int DetachHttpEventObserver(CVHttpEventObserver* observer);

    int ReadData(char* buffer, int size);
    int GetStatusCode();
    int GetTotalSize();
    // Where the current reply's Content-Range starts, -1 when it has none (a resumed
    // download appends only a range that starts at the bytes it holds).
    int GetRangeStart();
    void GetCheckCode(CVString& out);
    int IsGzipResponse() const { return responseGzip_; }
    CVBundle GetStatisticsBundle();

    // Read back by the pool and the tests.
    int GetTimeOut() const { return timeOut_; }
    int GetUseGzip() const { return gzip_; }
    int GetRangeFlag() const { return rangeFlag_; }
    int GetBlockSize() const { return blockSize_; }
    int GetUseProxy() const { return useProxy_; }
    int GetRangeInQuery() const { return rangeInQuery_; }
    int GetObserverCount();

private:
    static void OnSocketEvent(void* self, CVHttpSocket* socket, int flag);
    void Tick();
    // Event 1100, once per process, on the first tick of a client with sockets.
    void AnnounceFirstActivity();
    void HandleEvent(int index, int code);
    bool IsRangeDownload() const;
    void ResetResponseBuffer();
    void ResetRangeBookkeeping();
    void ApplyForcedOptions();
    // hops: redirects already followed on the way to url.
    int StartGet(const CVString& url, int requestId, int callerValue, int newRequest, int hops);
    int QueueRequest(const CVString& url, int method, int requestId, int newRequest, int hops);
    // Hand the request to the first socket; false when it could not be built or kept.
    bool SendGetRequest(const CVString& url);
    bool SendPostRequest(const CVString& url);
    // The parts every request has; a range (rangeStart from 0 up) goes through the proxy
    // when that is on.
    bool BuildRequest(CVHttpRequestBase& request, const CVString& url, int rangeStart, int rangeEnd);
    // The form fields and parts, into the POST being built.
    void AddPostLists(CVHttpPost& post);
    CVString BuildProxyUrl(const CVString& url);
    int DispatchRanges();
    void TakeReference(int index);
    bool CheckAgainstReference(int index, int code);
    int StoreData(int index, bool* readableChanged);
    int AppendData(int index, int count);
    int PlaceRangeData(int index, int count, bool* readableChanged);
    // Room for needed bytes from the head; false over kMaxBodyBytes or without memory.
    bool GrowBody(int64_t needed);
    int ReadableBound() const;
    // Consumes count readable bytes from the front; their address, valid until the buffer
    // is written again. Under dataMutex_.
    char* TakeFront(int count);
    void NotifyData(int index, int stored, bool readableChanged, int code);
    void Complete(int index, int storeResult);
    int FinishData();
    bool CheckRedirect();
    void NotifyComplete();
    void DropBody();
    // On the worker, for the exchange it serves: the sockets drop it on their next pass. A
    // request a caller queued meanwhile is newer than that exchange and still goes out.
    void EndExchange();
    // Under pendingMutex_: every socket drops what it was handed so far.
    void AddCancelMarkers();
    void MarkSocketsCancelled();
    void Retry(int index, bool timeOut, int failure);
    void PutRangeBack(int index);
    int Notify(int event, void* data = nullptr, int length = -1);
    void StampProgress(const char* key);
    void RestartErrorWindow();
    int SocketIndex(CVHttpSocket* socket) const;

    // Body buffer, guarded by dataMutex_. The body starts at head_; filled_ bytes from there
    // hold data (ranges may lie beyond the readable_ prefix).
    char* body_ = nullptr;
    int head_ = 0;
    int filled_ = 0;
    int readable_ = 0;
    int capacity_ = 0;
    int consumed_ = 0;
    CVMutex dataMutex_;

    CVString pendingUrl_;
    CVHttpLock pendingMutex_;
    std::atomic<bool> urlPending_{false};  // pendingUrl_ is set (set and cleared under pendingMutex_)
    uint32_t cancels_ = 0;        // CancelRequest calls, under pendingMutex_
    uint32_t servedCancels_ = 0;  // cancels_ when the request being served was taken
    CVString lastUrl_;
    CVString redirectUrl_;
    int redirectMethod_ = 0;  // the method that follows redirectUrl_
    std::atomic<int> redirectHops_{0};

    std::atomic<int> method_{0};
    std::atomic<int> gzip_{0};
    int timeoutCount_ = 0;
    std::atomic<uint32_t> errorWindowStart_{0};
    std::atomic<int> maxTimeouts_{3};
    std::atomic<int> errorWindow_{5000};
    std::atomic<int> repeatCount_{0};
    std::atomic<int> lastSocketEvent_{0};
    std::atomic<int> requestType_{-1};
    int currentId_ = 0;
    std::atomic<int> requestedId_{0};
    int dataNotify_ = 1;
    std::atomic<int> callerValue_{0};
    std::atomic<int> detailedErrors_{0};
    uint32_t retryNotBefore_ = 0;

    CVHttpSocket* sockets_ = nullptr;  // counted array
    int socketCount_ = 0;
    int* rangeStartOf_ = nullptr;  // per socket: start of its range, -1 for none
    int* rangeEndOf_ = nullptr;
    int* copiedOf_ = nullptr;      // per socket: body bytes of its response already stored

    std::atomic<int> keepAlive_{0};
    std::atomic<int> rangeInQuery_{0};
    std::atomic<int> timeOut_{10000};
    std::atomic<int> proxyAvailable_{0};
    std::atomic<int> useProxy_{0};
    std::atomic<int> blockSize_{204800};
    CVArray<int> pendingStarts_;
    CVMapULongToULong doneOf_;  // range start -> 1 when complete
    int firstByte_ = 0;
    int lastByte_ = 0;

    CVMapStringToString headers_;
    CVHttpLock headerMutex_;
    CVMapStringToString postFields_;
    CVArray<tag_PostDataInfo> postParts_;
    CVHttpLock postMutex_;

    int keptStatus_ = 0;
    int keptTotal_ = 0;
    CVString keptCheckCode_;  // under dataMutex_
    CVMapStringToString keptHeaders_;

    CVArray<CVHttpEventObserver*> observers_;
    CVMutex observerMutex_;
    int initialised_ = 0;
    std::atomic<int> responseGzip_{0};
    int rangeStop_ = 0;
    int proxyRetryCode_ = 0;
    std::atomic<int> rangeFlag_{0};
    std::atomic<int> forced_[4] = {0, -1, -1, -1};
    CVHttpLock statsMutex_;
    CVBundle stats_;
    CVBundle progress_;
};

}  // namespace _tavin_vi
