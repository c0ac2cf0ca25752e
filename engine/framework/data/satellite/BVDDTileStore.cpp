/*
 * Shared download-and-store engine for image tile sources. On the data thread, Request batches the
 * tiles a view lacks into one URL through the subclass's TileUrl and sends it under a fresh
 * request number. The HTTP worker's events reach Update, which appends the body to received_, lets
 * the package parser find newly whole tiles, hands each to the subclass's StoreTile and posts the
 * ready message. requestLock_ guards the request state (pending_, package_, requestNumber_,
 * state_, config_), and storeLock_ guards store_. Init must succeed before Request does anything.
 */
#include "framework/data/satellite/BVDDTileStore.h"

#include <cstring>

#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/id/BVDBID.h"
#include "framework/data/satellite/BVDDCache.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/com/http/VHttpClientPool.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/vsi/posix/VFile.h"
#include "vi/vos/vsi/posix/VMsg.h"

using _tavin_vi::CVArray;
using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

constexpr const char* kStoreInterface = "tavin_base_datastorage_sqlite_engine";
constexpr const char* kPoolComponent = "tavin_base_httpclientpool_0";
constexpr const char* kPoolInterface = "tavin_base_httpclientpool_control";
constexpr uint32_t kReceiveStep = 1024;

// Null when the component server does not return kVComOk.
template <class T>
T* CreateComponent(const char* component, const char* interfaceName) {
    IVInterface* out = nullptr;
    if (_tavin_vi::CVComServer::CreateInstance(CVString(component), CVString(interfaceName), &out) != _tavin_vi::kVComOk)
        return nullptr;
    return static_cast<T*>(out);
}

}  // namespace

// Joins the tile keys of at most kKeysPerRequest ids with commas; three ids give "k0,k1,k2".
CVString BVDDTileKeys(const CVArray<CBVDBID>& batch) {
    CVString keys;
    for (int i = 0; i < batch.GetSize() && i < CBVDDTileStore::kKeysPerRequest; ++i) {
        CVString key;
        batch[i].GetTileKey(key);
        if (i > 0) keys += ",";
        keys += key;
    }
    return keys;
}

// Both locks exist before any method can take them.
CBVDDTileStore::CBVDDTileStore(const tagSetup& setup) : package_(setup.layout), setup_(setup) {
    requestLock_.Create();
    storeLock_.Create();
}

CBVDDTileStore::~CBVDDTileStore() { ReleaseComponents(); }

// The observer is detached before the request is cancelled, so no further event reaches this
// object. The client goes back to the pool before the pool is released, and the store is released
// under its lock.
void CBVDDTileStore::ReleaseComponents() {
    if (client_) {
        client_->DetachHttpEventObserver(this);
        client_->CancelRequest();
        if (pool_) pool_->ReleaseHttpClient(client_);
        client_ = nullptr;
    }
    if (pool_) pool_->Release();
    pool_ = nullptr;
    CBVDBScopedLock hold(&storeLock_);
    if (store_) store_->Release();
    store_ = nullptr;
}

// A repeated Init reuses the existing store component and client, reopens the store ("fifo" under
// the setup's store name) and reapplies the client settings. Setting config_ last, under
// requestLock_, is what lets Request and Update act; it also restarts request numbering and
// forgets anything pending.
int CBVDDTileStore::Init(const CVString& dataDir, const CVString& oldDir, CBVDCConfig* config,
                         _tavin_vi::CVBuffer* buffer, CBVDDCache* cache, int storeA, int storeB, int storeC) {
    if (dataDir.IsEmpty() || !config || !buffer || !cache) return 0;
    dataDir_ = dataDir;
    oldDir_ = oldDir;
    buffer_ = buffer;
    cache_ = cache;
    if (!_tavin_vi::CVFile::IsDirectoryExist(dataDir)) _tavin_vi::CVFile::CreateDirectory(dataDir);
    {
        CBVDBScopedLock hold(&storeLock_);
        if (!store_)
            store_ = CreateComponent<IVDataStorageInterface>(_tavin_vi::kVDataStorageComponent, kStoreInterface);
        if (!store_ || !store_->Open(dataDir, CVString(setup_.storeName), CVString("fifo"), storeA, storeB, storeC))
            return 0;
    }
    if (!client_) {
        if (!pool_) pool_ = CreateComponent<IVHttpClientPoolInterface>(kPoolComponent, kPoolInterface);
        client_ = pool_ ? pool_->GetHttpClient() : nullptr;
        if (!client_) return 0;
        client_->AttachHttpEventObserver(this);
    }
    client_->SetKeepAlive(0);
    client_->SetRequestType(setup_.requestType);
    client_->SetTimeOut(10000);
    client_->SetUseGzip(0);
    CBVDBScopedLock hold(&requestLock_);
    config_ = config;
    requestNumber_ = 0;
    state_ = kIdle;
    ForgetPending();
    return 1;
}

// With config_ null, Request refuses and Update swallows every event until the next Init.
void CBVDDTileStore::Reset() {
    {
        CBVDBScopedLock hold(&requestLock_);
        ForgetPending();
        ++requestNumber_;  // whatever still arrives for the last request is dropped
        state_ = kIdle;
        config_ = nullptr;
    }
    {
        CBVDBScopedLock hold(&storeLock_);
        if (store_) store_->Close();
    }
    dataDir_.Empty();
    oldDir_.Empty();
    buffer_ = nullptr;
    cache_ = nullptr;
}

int CBVDDTileStore::GetRequestNumber() {
    CBVDBScopedLock hold(&requestLock_);
    return requestNumber_;
}

int CBVDDTileStore::GetState() {
    CBVDBScopedLock hold(&requestLock_);
    return state_;
}

bool CBVDDTileStore::HasPendingTiles() {
    CBVDBScopedLock hold(&requestLock_);
    return requestedCount_ > 0;
}

// Every caller holds requestLock_.
void CBVDDTileStore::ForgetPending() {
    watch_.Stop();
    package_.Reset();
    pending_.RemoveAll();
    requestedCount_ = 0;
}

int CBVDDTileStore::IsStored(const CBVDBID& id) {
    CVString key;
    if (!StoreKey(id, key) || key.IsEmpty()) return 0;
    CBVDBScopedLock hold(&storeLock_);
    return store_ && store_->IsKeyExist(key) ? 1 : 0;
}

// Ids are scanned from last to first, skipping null ids, and nothing is sent when every id is
// already pending or all are null. The batch then takes up to kMaxPending ids not yet among the
// current package's completed tiles. Its level comes from the last id examined.
int CBVDDTileStore::Request(const CBVDBID* const* ids, int count) {
    if (!ids || count < 1 || !client_) return 0;
    CVString url;
    int number = 0;
    {
        CBVDBScopedLock hold(&requestLock_);
        if (!config_) return 0;
        // When no event came within the client's timeout, the old request counts as lost and no
        // longer blocks these tiles.
        if (watch_.IsLost(client_->GetTimeOut())) ForgetPending();
        bool allPending = true;
        for (int i = count - 1; i >= 0 && allPending; --i) {
            if (!ids[i]) continue;
            bool pending = false;
            for (int p = 0; p < requestedCount_ && !pending; ++p) pending = pending_[p].IsSameTile(ids[i]);
            allPending = pending;
        }
        if (allPending) return 0;

        CVArray<CBVDBID> batch;
        int level = 0;
        for (int i = count - 1; i >= 0 && batch.GetSize() < kMaxPending; --i) {
            if (!ids[i]) continue;
            level = ids[i]->level;
            bool received = false;
            for (int p = 0; p < package_.Complete() && p < pending_.GetSize() && !received; ++p)
                received = pending_[p].IsSameTile(ids[i]);
            if (received) continue;
            batch.Add(*ids[i]);
        }
        const CVString keys = BVDDTileKeys(batch);
        if (batch.GetSize() == 0 || !TileUrl(level, keys, url)) return 0;
        // While HoldsRequests() is true, the batch is only recorded as pending, with no new
        // request number and no send.
        if (HoldsRequests()) {
            package_.Reset();
            pending_.Copy(batch);
            requestedCount_ = batch.GetSize();
            return 0;
        }
        PrepareBatch(batch);
        number = requestNumber_;
    }
    // The send runs after requestLock_ is released. If it fails, the pending state is dropped only
    // when no newer request has taken the number meanwhile.
    BeforeTileRequest();
    if (SendFromCaller(url, number)) return 1;
    CBVDBScopedLock hold(&requestLock_);
    if (requestNumber_ == number) ForgetPending();
    return 0;
}

// The new number makes Receive ignore replies to any earlier request, and the watch starts timing
// this one.
void CBVDDTileStore::PrepareBatch(const CVArray<CBVDBID>& batch) {
    ++requestNumber_;
    state_ = setup_.receivingState;
    package_.Reset();
    pending_.Copy(batch);
    requestedCount_ = batch.GetSize();
    received_.GetBuffer(kReceiveStep);
    watch_.Heard();
}

int CBVDDTileStore::SendFromCaller(const CVString& url, int number) {
    // The client serves one request at a time and would drop this one while it still
    // serves (or waits to serve) the last: that one is replaced.
    client_->CancelRequest();
    return client_->RequestGet(url, number, 1, 1);
}

// Runs on the worker from EndOfReply with requestLock_ held, and sends the rest of the list under
// a new number. For example, 30 requested and 20 answered sends pending 20..29 as a batch of 10.
int CBVDDTileStore::SendPending(int from) {
    CVArray<CBVDBID> batch;
    int level = 0;
    for (int i = from; i < requestedCount_ && i < pending_.GetSize(); ++i) {
        level = pending_[i].level;
        batch.Add(pending_[i]);
    }
    CVString url;
    const CVString keys = BVDDTileKeys(batch);
    // An empty remainder or a failed URL gives up the whole list.
    if (batch.GetSize() == 0 || !TileUrl(level, keys, url)) {
        ForgetPending();
        return 0;
    }
    PrepareBatch(batch);
    BeforeTileRequest();
    if (client_->RequestGet(url, requestNumber_, 1, 1)) return 1;
    ForgetPending();
    return 0;
}

// Events of another request type get 0; everything else gets 1.
int CBVDDTileStore::Update(_tavin_vi::CVHttpClient* /*client*/, int event, void* data, int length,
                           const _tavin_vi::tagHttpEventInfo& info) {
    CBVDBScopedLock hold(&requestLock_);
    if (!config_) return 1;
    if (info.requestType != setup_.requestType) return 0;
    // Only events of the current, still-pending request keep its watch alive.
    if (info.requestId == requestNumber_ && requestedCount_ > 0) watch_.Heard();
    switch (event) {
        case _tavin_vi::kVHttpEventNetworkError:
        case _tavin_vi::kVHttpEventSendError:
        case _tavin_vi::kVHttpEventDataError:
        case _tavin_vi::kVHttpEventNoMemory:
        case _tavin_vi::kVHttpEventTimeOut:
            // The request is given up; the next view asks again for what it lacks.
            if (info.requestId == requestNumber_) ForgetPending();
            return 1;
        case _tavin_vi::kVHttpEventData:
        case _tavin_vi::kVHttpEventComplete:
            Receive(event, data, length, info.requestId);
            return 1;
        // Handled by the subclass's OnRangesRefused, and only for the current request.
        case _tavin_vi::kVHttpEventRangeIgnored:
            if (info.requestId == requestNumber_) OnRangesRefused();
            return 1;
        default:
            return 1;
    }
}

void CBVDDTileStore::Receive(int event, const void* data, int length, int requestNumber) {
    // Replies tagged with an older number are dropped whole.
    if (requestNumber != requestNumber_) return;
    if (data && length > 0) {
        // The sum is taken in 64 bits so a large length cannot wrap past kMaxBodyBytes. A body
        // over the limit, or an append that cannot allocate, cancels the request and forgets it.
        uint8_t* into = uint64_t(received_.GetSize()) + uint32_t(length) <= _tavin_vi::CVHttpClient::kMaxBodyBytes
                            ? received_.GetAppendBuffer(uint32_t(length), kReceiveStep)
                            : nullptr;
        if (!into) {
            client_->CancelRequest();
            ForgetPending();
            return;
        }
        std::memcpy(into, data, size_t(length));
        received_.SetSize(received_.GetSize() + uint32_t(length));
    }
    // Bytes are appended before this check, so OnOtherReply sees the full body of a reply outside
    // the receiving state.
    if (state_ != setup_.receivingState) {
        OnOtherReply(event);
        return;
    }
    // Each data event reparses everything received; on the complete event the reply is then judged
    // whole or not.
    ProcessPackage();
    if (event == _tavin_vi::kVHttpEventComplete) EndOfReply();
}

void CBVDDTileStore::ProcessPackage() {
    if (requestedCount_ < 1) return;  // given up: later data stores nothing
    const uint8_t* bytes = received_.GetData();
    if (!package_.Parse(bytes, received_.GetSize(), requestedCount_)) return;
    bool stored = false;
    // Tile i answers pending_[i], the i-th id of the batch sent. A length of 0 or less reaches
    // StoreTile as is, so the subclass can store a placeholder.
    for (int i = package_.Handed(); i < package_.Complete(); ++i) {
        const int32_t length = package_.TileLength(i);
        const uint8_t* tile = package_.TileBytes(bytes, i);
        if (length > 0 && !tile) continue;  // absent
        if (StoreTile(pending_[i], tile, length)) stored = true;
    }
    // One message is posted per pass, however many tiles it stored.
    if (stored) PostData(setup_.readyMessage, 0);
    // Answered in full: its tiles are neither pending nor received any more, so one asked
    // for again (expired, say) while the reply's last bytes still come goes out.
    if (setup_.forgetAnsweredRequest && package_.IsDone() && package_.TileCount() == requestedCount_) ForgetPending();
}

void CBVDDTileStore::EndOfReply() {
    watch_.Stop();  // answered; the next part of the list, if any, starts a watch of its own
    if (requestedCount_ < 1) return;
    // A reply that ended before its package did, or answered nothing, leaves nothing
    // pending: the next view asks again for what it still lacks.
    if (!package_.IsDone() || package_.TileCount() == 0) {
        ForgetPending();
        return;
    }
    // With 30 requested and a finished package of 20, tiles 20..29 are asked for next; a package
    // of 30 needs nothing more.
    if (package_.TileCount() < requestedCount_) SendPending(package_.Complete());
}

void CBVDDTileStore::PostData(int64_t wparam, int64_t lparam) {
    _tavin_vi::CVMsg::PostMessage(kDataMessage, wparam, lparam, nullptr);
}

int CBVDDTileStore::StoreSize() {
    CBVDBScopedLock hold(&storeLock_);
    return store_ ? store_->GetSize() : 0;
}

// Pending tiles are forgotten first, so a reply still arriving stores nothing more. The memory
// cache is only asked to clear, and the previous run's files are removed only when they lie in
// another directory.
int CBVDDTileStore::ClearEverything() {
    {
        CBVDBScopedLock hold(&requestLock_);
        ForgetPending();
    }
    {
        CBVDBScopedLock hold(&storeLock_);
        if (store_) store_->Clear();
    }
    if (cache_) cache_->Clear();
    if (!oldDir_.IsEmpty() && oldDir_ != dataDir_) {
        _tavin_vi::CVFile::Remove(oldDir_ + setup_.oldIndexName + ".tmp");
        _tavin_vi::CVFile::Remove(oldDir_ + setup_.storeName + ".tmp");
    }
    return 1;
}

int CBVDDTileStore::CommitStore() {
    // Waits a bounded time (2000) for the lock rather than blocking, and reports 0 when it does
    // not get it.
    if (!storeLock_.Lock(2000)) return 0;
    const int result = store_ ? store_->Commit() : 0;
    storeLock_.Unlock();
    return result;
}

}  // namespace _tavin_framework
