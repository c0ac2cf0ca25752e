// What the satellite and heat-map temporary stores share: a key -> bytes store on disk of
// the tiles downloaded, and their download in packages of up to 30 tiles, each tile stored
// as soon as its last byte has arrived.
#pragma once

#include <cstdint>

#include "framework/data/common/BVDBRequestWatch.h"
#include "framework/data/common/BVDBStoreReopen.h"
#include "framework/data/satellite/BVDDTilePackage.h"
#include "vi/com/http/VHttpClient.h"
#include "vi/vos/VBuffer.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

class CBVDCConfig;
class CBVDDCache;
class CBVDBID;
class IVDataStorageInterface;
class IVHttpClientPoolInterface;

// The data thread calls Request, IsStored, the loads and the commands; the HTTP client's
// worker delivers the reply events. Two locks, both recursive: the request lock (request
// number, state, pending identifiers, receive buffer, package) and the store lock (every
// call into the store). A reply is parsed under the request lock, which takes the store
// lock per tile. Requests are sent outside the request lock (the worker holds the client's
// own lock while it calls Update), the next one of a reply from inside Update once the
// reply has ended: the client serves one request at a time, and one asked for while it
// still serves another is dropped, so a new request of the data thread cancels the last.
class CBVDDTileStore : public _tavin_vi::CVHttpEventObserver {
public:
    static constexpr int kKeysPerRequest = 30;
    static constexpr int kMaxPending = CBVDDTilePackage::kMaxTiles;
    static constexpr int kIdle = -1;
    static constexpr uint32_t kDataMessage = 65289;

    ~CBVDDTileStore() override;
    CBVDDTileStore(const CBVDDTileStore&) = delete;
    CBVDDTileStore& operator=(const CBVDDTileStore&) = delete;

    // 0 for an empty dataDir or a null configuration, buffer or cache. Makes dataDir when
    // missing, opens the store there (engine "fifo", the three limits passed through), takes
    // an HTTP client from the pool and sets it up; request number 0, idle. 1.
    int Init(const _tavin_vi::CVString& dataDir, const _tavin_vi::CVString& oldDir, CBVDCConfig* config,
             _tavin_vi::CVBuffer* buffer, CBVDDCache* cache, int storeA, int storeB, int storeC);
    // Forgets the folders, pointers and pending tiles and closes the store.
    void Reset();

    // Asks for the listed tiles (null entries skipped), walking from the last: the first 30
    // named in the request, up to 500 pending for the requests that follow. 0 when nothing
    // is left to ask, every one is pending already, or the request is refused. A request
    // silent for longer than the client's time-out is taken for lost: its tiles are asked again.
    int Request(const CBVDBID* const* ids, int count);
    // Whether the store holds a value under the tile's key.
    int IsStored(const CBVDBID& id);
    // Closes the store (its changes committed) / opens it again as it was opened / commits
    // its batch once that has waited its age: 1, or 0 without a store (or nothing due).
    int CloseStore() { return CloseStoreLocked(storeLock_, store_); }
    int ReopenStore() { return ReopenStoreLocked(storeLock_, store_); }
    int CommitStoreIfDue() { return CommitStoreIfDueLocked(storeLock_, store_); }

    int Update(_tavin_vi::CVHttpClient* client, int event, void* data, int length,
               const _tavin_vi::tagHttpEventInfo& info) override;

    // For tests: the request number and state, whether tiles are still pending (a reply
    // being parsed has finished with its messages once this says no), and the HTTP client.
    int GetRequestNumber();
    int GetState();
    bool HasPendingTiles();
    _tavin_vi::CVHttpClient* GetHttpClient() { return client_; }

protected:
    struct tagSetup {
        const char* storeName;      // also the old directory's "<name>.tmp"
        const char* oldIndexName;   // the old directory's "<name>.tmp"
        int requestType;            // the client's request type, echoed in its events
        int receivingState;         // the state while tiles arrive
        CBVDDTilePackage::Layout layout;
        uint32_t readyMessage;      // wparam of 65289 when tiles were stored
        bool forgetAnsweredRequest; // a package answered in full leaves nothing pending
    };
    explicit CBVDDTileStore(const tagSetup& setup);

    // The commands both stores have: the store's size; clearing everything (nothing
    // pending, store and cache emptied, the old directory's two files deleted); committing
    // (the store lock waited for 2 s at most).
    int StoreSize();
    int ClearEverything();
    int CommitStore();

    // The key a tile is stored under; 0 when there is none.
    virtual int StoreKey(const CBVDBID& id, _tavin_vi::CVString& key) const = 0;
    // The URL asking for the tiles of keys ("x_y" joined by ","); 0 when none can be made.
    virtual int TileUrl(int level, const _tavin_vi::CVString& keys, _tavin_vi::CVString& url) = 0;
    // Under the request lock: stores one tile of the package (id is the pending entry, its
    // fields may be filled in); true when the store took a value.
    virtual bool StoreTile(CBVDBID& id, const uint8_t* bytes, int32_t length) = 0;
    // Under the request lock, when a request of the data thread is to go out: true parks it
    // in the pending list instead (it is sent by SendPending later).
    virtual bool HoldsRequests() { return false; }
    // Right before a tile request is sent.
    virtual void BeforeTileRequest() {}
    // Under the request lock: a reply event (1002, 1003) of the current request while the
    // state is not the receiving one.
    virtual void OnOtherReply(int /*event*/) {}
    // Event 1008: the server does not serve byte ranges.
    virtual void OnRangesRefused() {}

    // Sends a request from a caller's thread (never under the request lock), in place of
    // whatever the client still serves; 1 when it was taken.
    int SendFromCaller(const _tavin_vi::CVString& url, int number);
    // Under the request lock: sends the pending tiles from index from on as the next
    // request (keys of the first 30). 1 when it went out; otherwise nothing is pending.
    int SendPending(int from);
    // Under the request lock: nothing pending, the package forgotten; late events of the
    // current request are ignored.
    void ForgetPending();
    // Detaches from the HTTP client and gives back the client, the pool and the store. The
    // concrete store's destructor calls it first: the client's worker may be calling Update
    // until then, which must not meet a destructor that already turned the object into a
    // base. Again later it does nothing.
    void ReleaseComponents();
    // The reply buffer of the current request.
    _tavin_vi::CVBuffer& Received() { return received_; }
    void PostData(int64_t wparam, int64_t lparam);

    _tavin_vi::CVString dataDir_;
    _tavin_vi::CVString oldDir_;
    CBVDCConfig* config_ = nullptr;  // read by the worker under the request lock
    CBVDDCache* cache_ = nullptr;
    _tavin_vi::CVBuffer* buffer_ = nullptr;
    _tavin_vi::CVMutex requestLock_;
    _tavin_vi::CVHttpClient* client_ = nullptr;
    int requestNumber_ = 0;
    int state_ = kIdle;
    CBVDDTilePackage package_;
    _tavin_vi::CVArray<CBVDBID> pending_;
    int requestedCount_ = 0;
    _tavin_vi::CVMutex storeLock_;
    IVDataStorageInterface* store_ = nullptr;

private:
    // Under the request lock: batch becomes the current request (a new request number).
    void PrepareBatch(const _tavin_vi::CVArray<CBVDBID>& batch);
    void Receive(int event, const void* data, int length, int requestNumber);
    void ProcessPackage();
    // At the end of a reply of tiles: the rest of the pending list, done, or forgotten.
    void EndOfReply();

    const tagSetup setup_;
    CBVDBRequestWatch watch_;  // under the request lock
    IVHttpClientPoolInterface* pool_ = nullptr;
    _tavin_vi::CVBuffer received_;
};

// Joins the tile keys ("x_y") of the first 30 identifiers of a batch with ",".
_tavin_vi::CVString BVDDTileKeys(const _tavin_vi::CVArray<CBVDBID>& batch);

}  // namespace _tavin_framework
