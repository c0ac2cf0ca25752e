/*
 * Runs one probe request and passes its verdict to registered HTTP clients. CreateInstance makes a
 * single shared engine whose constructor borrows a client from the pool. StartDetect resets the
 * result to 0 for every registered client and sends a GET to the configured base. Update gathers
 * the reply into reply_, and on completion JudgeReply parses the JSON and sets the result to 1
 * when "result"."err_no" is a number. InstanceLock guards the singleton, the reference count and
 * the base; clientsMutex_ guards the client list and replyMutex_ the reply buffer.
 */
#include "vi/com/http/NetworkDetectEngine.h"

#include <cstring>
#include <mutex>

#include "vi/com/http/VHttpClientPool.h"
#include "vi/com/util/json/VJson.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"

namespace _tavin_framework {
namespace {

using _tavin_vi::CVHttpClient;
using _tavin_vi::CVHttpHold;
using _tavin_vi::CVString;

const char kInterfaceName[] = "tavin_base_networkdetect_interface";

std::mutex& InstanceLock() {
    static std::mutex lock;
    return lock;
}
CNetworkDetectEngine* g_instance = nullptr;

CVString& ServiceBase() {
    static CVString base;
    return base;
}

}  // namespace

uint32_t CNetworkDetectEngine::CreateInstance(const CVString& name, IVInterface** out) {
    if (!out || name.Compare(kInterfaceName) != 0) return _tavin_vi::kVComNoInterface;
    CNetworkDetectEngine* engine;
    {
        std::lock_guard<std::mutex> hold(InstanceLock());
        // references_ starts at 0, so the AddRef inside QueryInterface gives the first reference;
        // a failed VNew returns no interface.
        if (!g_instance) g_instance = _tavin_vi::VNew<CNetworkDetectEngine>(V_FILE_LINE);
        engine = g_instance;
    }
    // Called after the lock is dropped because AddRef takes the same non-recursive mutex.
    return engine ? engine->QueryInterface(name, out) : _tavin_vi::kVComNoInterface;
}

void CNetworkDetectEngine::SetServiceBase(const CVString& base) {
    std::lock_guard<std::mutex> hold(InstanceLock());
    ServiceBase() = base;
}

CNetworkDetectEngine::CNetworkDetectEngine() {
    IVInterface* pool = nullptr;
    if (_tavin_vi::CVComServer::CreateInstance(CVString("tavin_base_httpclientpool_0"),
                                               CVString("tavin_base_httpclientpool_control"), &pool) == 0 &&
        pool) {
        pool_ = static_cast<IVHttpClientPoolInterface*>(pool);
        // When the pool cannot be had, client_ stays null and StartDetect returns 0.
        client_ = pool_->GetHttpClient();
    }
}

CNetworkDetectEngine::~CNetworkDetectEngine() {
    if (pool_) {
        if (client_) {
            client_->CancelRequest();
            pool_->ReleaseHttpClient(client_);
        }
        pool_->Release();
    }
}

uint32_t CNetworkDetectEngine::QueryInterface(const CVString& name, IVInterface** out) {
    if (!out || name.Compare(kInterfaceName) != 0) return _tavin_vi::kVComNoInterface;
    AddRef();
    *out = this;
    return _tavin_vi::kVComOk;
}

int CNetworkDetectEngine::AddRef() {
    std::lock_guard<std::mutex> hold(InstanceLock());
    return int(++references_);
}

int CNetworkDetectEngine::Release() {
    {
        std::lock_guard<std::mutex> hold(InstanceLock());
        // At zero the singleton pointer is cleared under the lock, so a later CreateInstance
        // builds a new engine rather than returning this one.
        if (--references_ > 0) return int(references_);
        if (g_instance == this) g_instance = nullptr;
    }
    _tavin_vi::VDelete(this);
    return 0;
}

int CNetworkDetectEngine::StartDetect() {
    CVString base;
    {
        std::lock_guard<std::mutex> hold(InstanceLock());
        // Copied under the lock so SetServiceBase may run at the same time.
        base = ServiceBase();
    }
    detectResult_ = 0;
    // Every registered client sees 0 until a reply confirms 1, even when no probe is sent.
    SetDetectResult(0);
    if (!client_ || base.IsEmpty()) return 0;
    client_->CancelRequest();
    client_->SetRequestType(kRequestType);
    client_->AttachHttpEventObserver(this);
    client_->SetUseGzip(1);
    client_->SetUseProxy(1);
    client_->SetRangeDownload(1, 50);
    DropReply();
    // The incremented id lets Update ignore events of earlier probes: after two calls requestId_
    // is 2, and events tagged 1 return 1 without touching reply_.
    return client_->RequestGet(base + "/rchksdk.dat?", ++requestId_, 1, 1);
}

int CNetworkDetectEngine::AddHttpClient(CVHttpClient* client) {
    if (!client) return 0;
    CVHttpHold hold(clientsMutex_);
    for (int i = 0; i < clients_.GetSize(); ++i)
        if (clients_[i] == client) return 1;
    clients_.Add(client);
    // A newly registered client gets the current result at once.
    client->SetForcedOptions(1, detectResult_, -1, -1);
    return 1;
}

int CNetworkDetectEngine::RemoveHttpClient(CVHttpClient* client) {
    CVHttpHold hold(clientsMutex_);
    for (int i = 0; i < clients_.GetSize(); ++i) {
        if (clients_[i] != client) continue;
        clients_.RemoveAt(i);
        client->SetForcedOptions(0, -1, -1, -1);
        return 1;
    }
    return 0;
}

int CNetworkDetectEngine::SetDetectResult(int value) {
    CVHttpHold hold(clientsMutex_);
    for (int i = 0; i < clients_.GetSize(); ++i) clients_[i]->SetForcedOptions(1, value, -1, -1);
    return 1;
}

void CNetworkDetectEngine::AppendReply(const void* data, int length) {
    if (!data || length < 1) return;
    CVHttpHold hold(replyMutex_);
    uint8_t* room = reply_.GetAppendBuffer(uint32_t(length), 1024);
    if (!room) return;
    std::memcpy(room, data, size_t(length));
    // The size grows only after the copy, so readers never see unwritten bytes.
    reply_.SetSize(reply_.GetSize() + uint32_t(length));
}

void CNetworkDetectEngine::DropReply() {
    CVHttpHold hold(replyMutex_);
    reply_.Free();
}

int CNetworkDetectEngine::JudgeReply() {
    char* text = nullptr;
    {
        CVHttpHold hold(replyMutex_);
        int length = 0;
        if (reply_.GetSize())
            text = _tavin_vi::CVCMMap::Utf8ToAnsi(reinterpret_cast<const char*>(reply_.GetData()),
                                                   int(reply_.GetSize()), &length);
        // Freed in the same hold, so the next reply starts empty.
        reply_.Free();
    }
    if (!text) return 0;
    _tavin_vi::VJson* root = _tavin_vi::VJson_Parse(text);
    _tavin_vi::VDelete(text);
    if (!root) return 0;
    _tavin_vi::VJson* result = _tavin_vi::VJson_GetObjectItem(root, "result");
    const bool isObject = result && result->type == _tavin_vi::VJson_Object;
    _tavin_vi::VJson* error = isObject ? _tavin_vi::VJson_GetObjectItem(result, "err_no") : nullptr;
    if (error && error->type == _tavin_vi::VJson_Number) {
        detectResult_ = 1;
        SetDetectResult(1);
    }
    _tavin_vi::VJson_Delete(root);
    // Returns 1 whenever "result" is an object, even without "err_no"; the result then stays 0.
    return isObject ? 1 : 0;
}

int CNetworkDetectEngine::Update(CVHttpClient* client, int event, void* data, int length,
                                 const _tavin_vi::tagHttpEventInfo& info) {
    if (client != client_) return 0;
    // Events of stale requests are accepted but ignored.
    if (info.requestType != kRequestType || info.requestId != requestId_) return 1;
    switch (event) {
        case _tavin_vi::kVHttpEventConnected:
        case _tavin_vi::kVHttpEventStatus:
            return 1;
        case _tavin_vi::kVHttpEventData:
            // Gzip chunks are not gathered; only the completion event's data is kept.
            if (!client->IsGzipResponse()) AppendReply(data, length);
            return 1;
        case _tavin_vi::kVHttpEventComplete: {
            AppendReply(data, length);
            bool empty;
            {
                CVHttpHold hold(replyMutex_);
                empty = reply_.GetSize() == 0;
            }
            // An empty reply reports 1 and leaves the result at 0.
            return empty ? 1 : JudgeReply();
        }
        case _tavin_vi::kVHttpEventRedirect:
            // The partial body of the redirect is dropped before repeating.
            DropReply();
            client->RepeatRequest(1, 0);
            return 1;
        default:
            // Any other event, such as a failure, discards what was gathered.
            DropReply();
            return 1;
    }
}

}  // namespace _tavin_framework
