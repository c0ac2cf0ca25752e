/*
 * Keeps downloaded vector-map data blocks in a local data-storage component and fetches missing
 * ones from the map-units server in batches. The data thread calls Has and Read, while Request
 * sends a batch. The HTTP worker's Update appends the reply and lets the tracker find newly
 * complete parts, which StorePart writes; when the reply ends, the unanswered rest is sent.
 * requestLock_ guards the config, tracker, request number and state, and storageLock_ guards the
 * store and its read mode. Init must succeed before Request does anything, and Reset detaches the
 * config so that late worker events are ignored.
 */
#include "framework/data/vmap/BVMDDataTMP.h"

#include <atomic>
#include <cstring>

#include "framework/data/cache/BVMDCache.h"
#include "framework/data/common/BVDBComponent.h"
#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/geo/BVDBBytes.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "framework/data/vmap/BVMDDataBlock.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/com/http/VHttpClientPool.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vsi/posix/VFile.h"
#include "vi/vos/vsi/posix/VMsg.h"

using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

constexpr const char* kStoreName = "DTTempdat";
constexpr const char* kStoreInterface = "tavin_base_datastorage_sqlite_engine";
constexpr uint32_t kDataMessage = 65289;
constexpr int kDataReady = 11;
constexpr uint32_t kReceiveStep = 1024;
// The one-byte marker stored for a block the server has no data for; BVMDIsNoDataRecord recognises
// it.
const uint8_t kNoDataRecord[1] = {0};

// A stored record, freed when the holder goes.
struct StoredRecord {
    // The bytes that GetData hands out are freed here on every return path of the caller.
    ~StoredRecord() { _tavin_vi::CVMem::Deallocate(bytes); }
    bool IsNoDataMarker() const { return BVMDIsNoDataRecord(bytes, uint32_t(length)); }
    BVMDBlockCheck Check(tagBVMDBlockHeader& header) const { return BVMDCheckRecord(bytes, uint32_t(length), header); }
    unsigned char* bytes = nullptr;
    int length = 0;
};

}  // namespace

CBVMDDataTMP::CBVMDDataTMP() {
    requestLock_.Create();
    storageLock_.Create();
}

CBVMDDataTMP::~CBVMDDataTMP() {
    if (client_) {
        client_->DetachHttpEventObserver(this);
        client_->CancelRequest();
        if (pool_) pool_->ReleaseHttpClient(client_);
    }
    if (pool_) pool_->Release();
    ReleaseStore();
}

void CBVMDDataTMP::ReleaseStore() {
    CBVDBScopedLock hold(&storageLock_);
    if (store_) store_->Release();
    store_ = nullptr;
}

int CBVMDDataTMP::Init(const CVString& tmpRoot, const CVString& tmpPast, CBVDCConfig* config,
                       _tavin_vi::CVBuffer* buffer, CBVMDCache* cache, int storeMode, int period, int limit) {
    // Init is refused without a root, config, buffer or cache, and the temporary directory is
    // created when absent.
    if (tmpRoot.IsEmpty() || !config || !buffer || !cache) return 0;
    tmpRoot_ = tmpRoot;
    tmpPast_ = tmpPast;
    {
        CBVDBScopedLock hold(&requestLock_);
        config_ = config;
    }
    buffer_ = buffer;
    cache_ = cache;
    if (!_tavin_vi::CVFile::IsDirectoryExist(tmpRoot)) _tavin_vi::CVFile::CreateDirectory(tmpRoot);
    // A disabled store, or one that fails to open, makes Init return 0 before any HTTP client is
    // taken.
    if (!enabled_ || !OpenStore(storeMode, period, limit)) return 0;
    // The client is taken and observed only once; a later Init reuses it and only sets its options
    // again.
    if (!client_) {
        if (!pool_) pool_ = BVDBCreateHttpClientPool();
        client_ = pool_ ? pool_->GetHttpClient() : nullptr;
        if (!client_) return 0;
        client_->AttachHttpEventObserver(this);
    }
    client_->SetKeepAlive(0);
    client_->SetRequestType(kRequestType);
    client_->SetTimeOut(10000);
    client_->SetUseGzip(0);
    CBVDBScopedLock hold(&requestLock_);
    requestNumber_ = 0;
    state_ = -1;
    return 1;
}

bool CBVMDDataTMP::OpenStore(int storeMode, int period, int limit) {
    CBVDBScopedLock hold(&storageLock_);
    if (!store_) store_ = BVDBCreateComponent<IVDataStorageInterface>(_tavin_vi::kVDataStorageComponent, kStoreInterface);
    // The store component is created once and opened here with the given mode, period and limit.
    return store_ && store_->Open(tmpRoot_, CVString(kStoreName), CVString("fifo"), storeMode, period, limit);
}

void CBVMDDataTMP::Reset() {
    {
        CBVDBScopedLock hold(&requestLock_);
        ForgetPending();
        config_ = nullptr;  // the worker reads it under the request lock
    }
    {
        CBVDBScopedLock hold(&storageLock_);
        if (store_) store_->Close();
        readMode_ = 1;
    }
    tmpRoot_.Empty();
    tmpPast_.Empty();
    buffer_ = nullptr;
    cache_ = nullptr;
}

// The loader's update check raises it on the HTTP worker while the data thread reads it here.
uint32_t CBVMDDataTMP::CurrentDataVersion() const {
    // Returns 0 without a config, so after Reset no stored stamp counts as old.
    return config_ ? uint32_t(std::atomic_ref<int32_t>(config_->version.local.d).load(std::memory_order_relaxed)) : 0;
}

int CBVMDDataTMP::Has(CBVDBID& id) {
    if (!store_ || !enabled_) return 0;
    CVString key;
    id.GetDataKey(key);
    CBVDBScopedLock hold(&storageLock_);
    // Read mode 0 answers from the key alone, without reading or checking the record.
    if (readMode_ == 0) return store_->IsKeyExist(key) ? 1 : 0;
    StoredRecord record;
    if (!store_->GetData(key, &record.bytes, &record.length) || !record.bytes) return 0;
    if (record.IsNoDataMarker()) return 1;
    tagBVMDBlockHeader header;
    // A wrong format is removed, and so is a record shorter than a header. Any other short or
    // bad-length record is kept but reported as missing.
    switch (record.Check(header)) {
        case BVMDBlockCheck::kGood:
            break;
        case BVMDBlockCheck::kBadFormat:
            store_->Remove(key);
            return 0;
        case BVMDBlockCheck::kShort:
            // Shorter than its header says: not usable (a sound store never holds one).
            if (record.length < int(tagBVMDBlockHeader::kSize)) store_->Remove(key);
            return 0;
        case BVMDBlockCheck::kBadLength:
            return 0;
    }
    // For a stamp older than the current data version, the id takes the held stamp and 0 is
    // returned so that the block is asked for. A -2 part for it later only restamps the held
    // record.
    if (header.stamp < CurrentDataVersion()) {
        id.version = header.stamp;  // asked again with the stamp it holds
        return 0;
    }
    return 1;
}

CBVDBEntiy* CBVMDDataTMP::Read(const CBVDBID& id) {
    if (!store_ || !enabled_ || !buffer_) return nullptr;
    CVString key;
    id.GetDataKey(key);
    CBVDBScopedLock hold(&storageLock_);
    StoredRecord record;
    if (!store_->GetData(key, &record.bytes, &record.length) || !record.bytes) return nullptr;
    CBVDBEntiy* entity = _tavin_vi::VNew<CBVDBEntiy>(V_FILE_LINE);
    if (!entity) return nullptr;
    entity->SetID(id);
    // The no-data marker gives an entity with status 1 and no content.
    if (record.IsNoDataMarker()) {
        entity->status = 1;
        return entity;
    }
    tagBVMDBlockHeader header;
    const BVMDBlockCheck check = record.Check(header);
    // buffer_ is the inflate scratch shared by every Read, and it is used only under the storage
    // lock.
    if (check == BVMDBlockCheck::kGood &&
        BVMDDecodeBlock(header, record.bytes + tagBVMDBlockHeader::kSize, *entity, *buffer_))
        return entity;
    _tavin_vi::VDelete(entity);
    // A failed decode or a damaged header removes the record so that it is fetched again; only a
    // bad-length record is kept.
    if (check != BVMDBlockCheck::kBadLength) store_->Remove(key);
    return nullptr;
}

int CBVMDDataTMP::Request(const CBVDBID* const* ids, int count) {
    if (!ids || count < 1 || !enabled_ || !client_ || !config_) return 0;
    CVString url;
    int number = 0;
    {
        CBVDBScopedLock hold(&requestLock_);
        // A request that the watch judges lost after the client's timeout is dropped before the
        // new one is considered.
        if (watch_.IsLost(client_->GetTimeOut())) ForgetPending();
        bool allRequested = true;
        // Nothing is sent when every given id is already part of the batch in flight.
        for (int i = count - 1; i >= 0 && allRequested; --i)
            allRequested = ids[i] && tracker_.IsRequested(*ids[i]);
        if (allRequested) return 0;
        _tavin_vi::CVArray<CBVDBID> pending;
        // Ids are taken from the last given to the first, skipping those whose parts have already
        // arrived, up to kMaxPending; the tracker keeps that order.
        for (int i = count - 1; i >= 0 && pending.GetSize() < kMaxPending; --i)
            if (ids[i] && !tracker_.IsComplete(*ids[i])) pending.Add(*ids[i]);
        if (pending.GetSize() == 0 || !PrepareBatch(pending, url)) return 0;
        number = requestNumber_;
    }
    // Sent without the request lock: the worker takes it while it holds the client's own.
    if (client_->RequestGet(url, number, 0, 1)) return 1;
    CBVDBScopedLock hold(&requestLock_);
    // A failed send forgets the batch only if no newer request has replaced it in the meantime.
    if (requestNumber_ == number) ForgetPending();
    return 0;
}

int CBVMDDataTMP::GetRequestNumber() {
    CBVDBScopedLock hold(&requestLock_);
    return requestNumber_;
}

int CBVMDDataTMP::PrepareBatch(const _tavin_vi::CVArray<CBVDBID>& pending, CVString& url) {
    CVString keys, versions;
    // Only the first kKeysPerRequest ids go into the URL, yet the tracker keeps every pending one;
    // SendNextBatch asks for the rest once this reply ends.
    for (int i = 0; i < pending.GetSize() && i < kKeysPerRequest; ++i) {
        CVString key, version;
        pending[i].GetUnitKey(key);
        pending[i].GetVersionKey(version);
        if (i > 0) {
            keys += ",";
            versions += ",";
        }
        keys += key;
        versions += version;
    }
    // A URL that cannot be built leaves the current request state untouched.
    if (!CBVDBUrlComposer().GetMapUnitsUrl(url, keys, versions)) return 0;
    retried_ = 0;
    // The new number makes Update drop every event still arriving for the previous request.
    ++requestNumber_;
    state_ = kWaitingForTiles;
    // Records stored for the previous batch are announced before the tracker is reset.
    EndBatch();
    tracker_.Reset();
    tracker_.SetRequest(pending, pending.GetSize());
    received_.GetBuffer(kReceiveStep);
    watch_.Heard();
    return 1;
}

int CBVMDDataTMP::Update(_tavin_vi::CVHttpClient* client, int event, void* data, int length,
                         const _tavin_vi::tagHttpEventInfo& info) {
    if (client != client_) return 1;
    CBVDBScopedLock hold(&requestLock_);
    // Events from another client, events after Reset and events for an older request number are
    // ignored; every event returns 1.
    if (!config_ || info.requestId != requestNumber_) return 1;
    if (state_ == kWaitingForTiles) watch_.Heard();
    switch (event) {
        case _tavin_vi::kVHttpEventData:
        case _tavin_vi::kVHttpEventComplete: {
            if (data && length > 0) {
                // A body that would pass the client's maximum, or a buffer that cannot grow,
                // cancels the request and forgets the batch.
                uint8_t* into = uint64_t(received_.GetSize()) + uint32_t(length) <= _tavin_vi::CVHttpClient::kMaxBodyBytes
                                    ? received_.GetAppendBuffer(uint32_t(length), kReceiveStep)
                                    : nullptr;
                if (!into) {
                    client_->CancelRequest();
                    ForgetPending();
                    return 1;
                }
                std::memcpy(into, data, size_t(length));
                received_.SetSize(received_.GetSize() + uint32_t(length));
            }
            // The whole buffer is parsed again after each piece, and only the newly completed
            // parts get stored.
            if (state_ == kWaitingForTiles) ParseReply();
            if (event == _tavin_vi::kVHttpEventComplete) SendNextBatch();
            return 1;
        }
        case _tavin_vi::kVHttpEventNetworkError:
        case _tavin_vi::kVHttpEventSendError:
        case _tavin_vi::kVHttpEventDataError:
        case _tavin_vi::kVHttpEventTimeOut:
            ForgetPending();
            return 1;
        case _tavin_vi::kVHttpEventRangeIgnored:
            // A server that ignored the range is asked once more per batch, since PrepareBatch
            // resets retried_; a second occurrence is let pass.
            if (!retried_) {
                retried_ = 1;
                client_->RepeatRequest(0, 1);
            }
            return 1;
        default:
            return 1;
    }
}

void CBVMDDataTMP::ParseReply() {
    tracker_.Parse(received_.GetData(), received_.GetSize());
    if (!tracker_.HasNewParts()) return;
    const uint8_t* reply = received_.GetData();
    // Part i answers requested id i, so the parts from the previous count up to the complete count
    // are the new ones.
    for (int i = tracker_.GetPreviousCount(); i < tracker_.GetCompleteCount(); ++i)
        StorePart(tracker_.GetRequested()[i], reply + tracker_.GetPartOffset(i), tracker_.GetPartLength(i));
    // Once every announced part is stored, the batch's writes are announced without waiting for
    // the reply to end.
    if (tracker_.GetCompleteCount() == tracker_.GetAnnouncedCount()) EndBatch();
}

void CBVMDDataTMP::SendNextBatch() {
    // The client serves one request at a time: the next batch goes out once the reply has
    // ended. A reply that ended without answering every identifier of its batch leaves none
    // of them pending, so the next view asks again.
    const int answered = tracker_.GetAnnouncedCount();
    if (answered < 1 || tracker_.GetCompleteCount() < answered) {
        ForgetPending();
        return;
    }
    _tavin_vi::CVArray<CBVDBID> rest;
    // Example: with 30 ids requested and a reply announcing 20, ids 20 to 29 go out as the next
    // batch; when none are left, the batch is forgotten.
    for (int i = answered; i < tracker_.GetRequestedCount(); ++i) rest.Add(tracker_.GetRequested()[i]);
    CVString url;
    if (rest.GetSize() == 0 || !PrepareBatch(rest, url) || !client_->RequestGet(url, requestNumber_, 0, 1))
        ForgetPending();
}

void CBVMDDataTMP::StorePart(const CBVDBID& id, const uint8_t* part, int32_t length) {
    CVString key;
    id.GetDataKey(key);
    const uint32_t current = CurrentDataVersion();
    CBVDBScopedLock hold(&storageLock_);
    if (!store_) return;
    const BVMDReplyPart kind = BVMDReplyPartOf(part, length);
    if (kind == BVMDReplyPart::kRecord) {
        // The part is copied so that its stamp can be raised without touching the reply buffer.
        _tavin_vi::CVBuffer copy;
        uint8_t* record = copy.GetBuffer(uint32_t(length));
        if (!record) return;
        std::memcpy(record, part, size_t(length));
        if (BVReadU32(record) < current)
            for (int b = 0; b < 4; ++b) record[b] = uint8_t(current >> (8 * b));
        store_->Remove(key);
        if (store_->SetData(key, record, length)) wroteRecords_ = true;
    } else if (kind == BVMDReplyPart::kUnchanged) {
        // Only a whole record is stamped again; the one-byte marker has no stamp.
        StoredRecord record;
        // A missing record, or one shorter than a header, is left as it is.
        if (!store_->GetData(key, &record.bytes, &record.length) || !record.bytes ||
            record.length < int(tagBVMDBlockHeader::kSize))
            return;
        for (int b = 0; b < 4; ++b) record.bytes[b] = uint8_t(current >> (8 * b));
        if (store_->SetData(key, record.bytes, record.length)) wroteRecords_ = true;
    } else if (kind == BVMDReplyPart::kNoData) {
        store_->Remove(key);
        if (store_->SetData(key, kNoDataRecord, 1)) wroteRecords_ = true;
    }
}

void CBVMDDataTMP::EndBatch() {
    // At most one message per batch, and only when something was written.
    if (wroteRecords_) _tavin_vi::CVMsg::PostMessage(kDataMessage, kDataReady, 1, nullptr);
    wroteRecords_ = false;
}

void CBVMDDataTMP::ForgetPending() {
    CBVDBScopedLock hold(&requestLock_);
    EndBatch();
    watch_.Stop();
    tracker_.Reset();
    state_ = -1;
    ++requestNumber_;
}

int CBVMDDataTMP::Command(int id, void* param) {
    switch (id) {
        case 300: {
            if (!param) return 0;
            CBVDBScopedLock hold(&storageLock_);
            // The param is read as an int32 read mode; 0 makes Has check keys only.
            readMode_ = *static_cast<const int32_t*>(param);
            return 1;
        }
        case 301: {
            CBVDBScopedLock hold(&storageLock_);
            return store_ ? store_->Commit() : 0;
        }
        case 302: {
            if (!enabled_) return 0;
            // The pending batch is dropped first, and its new request number makes Update ignore
            // late parts instead of storing them in the cleared store.
            ForgetPending();
            {
                CBVDBScopedLock hold(&storageLock_);
                if (store_) store_->Clear();
            }
            if (cache_) cache_->RequestClear();  // this is the caller's thread, not the cache's
            // Leftover files in a separate past root are removed by name; nothing is removed when
            // the two roots are the same.
            if (!tmpPast_.IsEmpty() && tmpPast_ != tmpRoot_)
                for (const char* name : {"DTTempidx.tmp", "DTTempdat.tmp", "DTTempdat.sdb"})
                    _tavin_vi::CVFile::Remove(tmpPast_ + name);
            return 1;
        }
        case 303: {
            // Unlike command 301, this waits at most 2000 for the storage lock and returns 0 when
            // the lock is not taken.
            if (!storageLock_.Lock(2000)) return 0;
            const int result = store_ ? store_->Commit() : 0;
            storageLock_.Unlock();
            return result;
        }
        default:
            return 0;
    }
}

}  // namespace _tavin_framework
