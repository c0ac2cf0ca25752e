// The vector-map temporary store: downloaded data blocks kept on disk between runs ("DTTempdat",
// a key -> record store), stamped with the data version they belong to, and the download of the
// blocks a view lacks in batch requests of up to 30 keys.
#pragma once

#include <cstdint>

#include "framework/data/common/BVDBRequestWatch.h"
#include "framework/data/common/BVDBStoreReopen.h"
#include "framework/data/vmap/BVMDBatchTracker.h"
#include "vi/com/http/VHttpClient.h"
#include "vi/vos/VBuffer.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

class CBVDBEntiy;
class CBVDCConfig;
class CBVMDCache;
class IVDataStorageInterface;
class IVHttpClientPoolInterface;

// Records: the data block wrapper (BVMDDataBlock.h) stamped with the data version, or one byte
// 0 for a block the server has no data for. Keys: the identifier's data key.
//
// The data thread calls Has, Read and Request; the HTTP client's worker delivers the reply
// events. Two locks: the request lock (pending identifiers, request number, receive buffer)
// and the storage lock (every store access); the reply parse takes the request lock, then
// the storage lock per record. Finished batches that wrote records post 65289 / 11.
class CBVMDDataTMP : public _tavin_vi::CVHttpEventObserver {
public:
    static constexpr int kRequestType = 14;
    static constexpr int kKeysPerRequest = 30;
    static constexpr int kMaxPending = CBVMDBatchTracker::kMaxParts;
    static constexpr int kWaitingForTiles = 7;

    CBVMDDataTMP();
    ~CBVMDDataTMP() override;
    CBVMDDataTMP(const CBVMDDataTMP&) = delete;
    CBVMDDataTMP& operator=(const CBVMDDataTMP&) = delete;

    // The owning dataset enables the store; every storage and download operation needs it.
    void SetEnabled(int enabled) { enabled_ = enabled; }
    // 0 for an empty tmpRoot or a null configuration, buffer or cache, and when not enabled
    // (directories and pointers kept either way). Opens the store "DTTempdat" in tmpRoot
    // (made when missing) and takes an HTTP client from the pool. 1.
    int Init(const _tavin_vi::CVString& tmpRoot, const _tavin_vi::CVString& tmpPast, CBVDCConfig* config,
             _tavin_vi::CVBuffer* buffer, CBVMDCache* cache, int storeMode, int period, int limit);
    // Forgets the directories, pointers and pending identifiers, closes the store; read mode 1.
    void Reset();

    // 1 when a usable record of a current data version is stored. A record of an older
    // version counts as missing and leaves its stamp in id.version, so the request sends it.
    int Has(CBVDBID& id);
    // A new entity (VNew) of the record, the caller owns it: without layers and status 1 for
    // a block without data. Null when there is no usable record; one that fails to decode is
    // removed.
    CBVDBEntiy* Read(const CBVDBID& id);
    // Asks for the listed identifiers (walked from the last) that are not received yet: the
    // first 30 are named in the request, up to 500 stay pending for the requests that follow.
    // 1 when a request went out; 0 when nothing is to be asked or every one is pending. A
    // request silent for longer than the client's time-out is taken for lost and asked again.
    int Request(const CBVDBID* const* ids, int count);
    // For tests: the request number and the HTTP client.
    int GetRequestNumber();
    _tavin_vi::CVHttpClient* GetHttpClient() { return client_; }
    // 300 read mode := *(int32*)param; 301 flush; 302 forget pending, clear store and cache,
    // delete the previous version's files; 303 commit (storage lock waited for 2 s at most).
    int Command(int id, void* param);
    // Closes the store (its changes committed) / opens it again as it was opened / commits
    // its batch once that has waited its age: 1, or 0 without a store (or nothing due).
    int CloseStore() { return CloseStoreLocked(storageLock_, store_); }
    int ReopenStore() { return ReopenStoreLocked(storageLock_, store_); }
    int CommitStoreIfDue() { return CommitStoreIfDueLocked(storageLock_, store_); }

    int Update(_tavin_vi::CVHttpClient* client, int event, void* data, int length,
               const _tavin_vi::tagHttpEventInfo& info) override;

private:
    // The reply received so far, parsed into records. Under the request lock.
    void ParseReply();
    void StorePart(const CBVDBID& id, const uint8_t* part, int32_t length);
    // Makes the pending list the current request (a new request number) and builds the URL
    // naming its first 30. Under the request lock.
    int PrepareBatch(const _tavin_vi::CVArray<CBVDBID>& pending, _tavin_vi::CVString& url);
    // After a reply ended: the next 30 of the pending list, or nothing pending.
    void SendNextBatch();
    // Ends the current batch: posts 65289 / 11 when it wrote records.
    void EndBatch();
    // Drops the pending identifiers; late events of the current request are ignored.
    void ForgetPending();
    uint32_t CurrentDataVersion() const;
    bool OpenStore(int storeMode, int period, int limit);
    void ReleaseStore();

    int enabled_ = 0;
    _tavin_vi::CVString tmpRoot_;
    _tavin_vi::CVString tmpPast_;
    CBVDCConfig* config_ = nullptr;
    CBVMDCache* cache_ = nullptr;
    _tavin_vi::CVBuffer* buffer_ = nullptr;  // the shared read buffer: data thread only
    int readMode_ = 1;
    _tavin_vi::CVMutex requestLock_;
    _tavin_vi::CVHttpClient* client_ = nullptr;
    IVHttpClientPoolInterface* pool_ = nullptr;
    int requestNumber_ = 0;
    int state_ = -1;
    int retried_ = 0;
    bool wroteRecords_ = false;
    _tavin_vi::CVBuffer received_;
    CBVMDBatchTracker tracker_;
    CBVDBRequestWatch watch_;  // under the request lock
    _tavin_vi::CVMutex storageLock_;
    IVDataStorageInterface* store_ = nullptr;
};

}  // namespace _tavin_framework
