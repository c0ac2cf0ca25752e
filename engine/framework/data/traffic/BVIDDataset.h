// The traffic dataset and its real-time loader: traffic tiles, history tiles and traffic
// events fetched through one HTTP client, the stores and caches they go into, and the
// offline traffic downloads.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/data/mission/BVDBMission.h"
#include "framework/data/traffic/BVIDCache.h"
#include "framework/data/traffic/BVIDDataVMP.h"
#include "framework/data/traffic/BVIDEventStore.h"
#include "framework/data/traffic/BVIDTmpStore.h"
#include "vi/com/http/VHttpClient.h"
#include "vi/com/util/md5/MD5.h"
#include "vi/vos/VBuffer.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

class CBVDBEntiy;
class CBVDBEntiySet;
class CBVDCConfig;
class IVHttpClientPoolInterface;

// Missions: 12 the events of one city (file name: the city's number), 13 traffic tiles
// ("ITSBack"). A tile mission names at most 30 keys (history: every key) and keeps up to
// 400 identifiers pending; once a reply has answered its keys, the rest are asked for in
// the next request. Each mission is sent again once after a network error, a data error or
// a time-out. Replies of an older request number are dropped; a tile reply that carries a
// "CheckCode" is stored only while the MD5 of what has arrived matches it.
//
// The data thread calls Load, GetTileEntity, GetEventEntity and Command; the socket worker
// delivers the reply events. The lock guards the queue, the current mission, the request
// number, the receive buffer and the pending identifiers; requests are sent without it.
class CBVIDDataset : public _tavin_vi::CVHttpEventObserver {
public:
    static constexpr int kRequestType = 17;
    static constexpr uint32_t kEventMission = 12;
    static constexpr uint32_t kTileMission = 13;
    static constexpr int kKeysPerRequest = 30;
    static constexpr int kMaxPending = 400;

    // The map control has just shown the traffic map: the next tile request carries the
    // usage mark "&stat=1&c=<city>" (once).
    static void MarkTrafficShown();

    CBVIDDataset();
    ~CBVIDDataset() override;
    CBVIDDataset(const CBVIDDataset&) = delete;
    CBVIDDataset& operator=(const CBVIDDataset&) = delete;

    // 0 for an empty folder, a null pointer or a negative capacity; any failing part resets
    // everything. The stores, caches, event store and offline downloads start; the client is
    // taken from the pool.
    int Init(const _tavin_vi::CVString& cfgRoot, const _tavin_vi::CVString& vmpRoot,
             const _tavin_vi::CVString& tmpRoot, const _tavin_vi::CVString& tmpPast, CBVDCConfig* config,
             _tavin_vi::CVBuffer* buffer, int eventCapacity, int tileCapacity, int storeA, int storeB, int itsTmpMax);
    void Reset();
    // Tests move time themselves; null goes back to the wall clock.
    void SetClock(const CBVIDClock* clock);
    // The query object's entity set: the caches hand it what it still lists.
    void SetEntityKeeper(CBVDBEntiySet* keeper);

    // 102, 213, 214 offline downloads; 400, 405 the disk store's size and commit; 401 clear
    // the store and every offline file; 402 event by key; 404 the refresh interval; else 0.
    int Command(int id, void* param, void* out);
    CBVIDTmpStore& GetTemporaryStore() { return tmpStore_; }
    // Asks for the tiles of ids (count pointers, the nearest last): 1, or 0 when no request
    // could be made.
    int Load(const CBVDBID* const* ids, int count);
    // The tile decoded and kept in the tile cache, or null when none is held.
    CBVDBEntiy* GetTileEntity(const CBVDBID& id);
    // The event labels lying in the identifier's bound (edges included), as one entity in the
    // event cache; events of cities never asked or due for a refresh are requested. Null when
    // no label lies there.
    CBVDBEntiy* GetEventEntity(const CBVDBID& id);
    void SetWeekHour(uint32_t week, uint32_t hour);
    // Seconds since 1970 on the dataset's clock.
    uint32_t Now() const;
    // The offline traffic downloads the disk store reads tiles from first.
    CBVIDDataVMP& GetOffline() { return offline_; }
    // A request is queued, on its way, or its reply is still being taken in.
    bool IsLoading();
    void GetWeekHour(uint32_t& week, uint32_t& hour) const;

    int Update(_tavin_vi::CVHttpClient* client, int event, void* data, int length,
               const _tavin_vi::tagHttpEventInfo& info) override;

private:
    struct TileMission {
        CBVDBMission mission;
        _tavin_vi::CVArray<CBVDBID> ids;
    };
    // The tile mission over ids (walked from the last): the real-time form names the first
    // 30 keys, the history form every one. False when no key was made or no URL.
    bool BuildTileMission(const CBVDBID* const* ids, int count, bool history, TileMission& out) const;
    void AddUsageMark(TileMission& tiles);
    // Each true when a request went out.
    bool StartNext();
    bool Retry(bool cancelFirst);
    // 0, -1 when the reply is not taken, -2 for a piece of an older request.
    int OnData(const void* data, int length, int tag, bool finished);
    // After a tile reply that answered its part: asks for the identifiers it left. False when
    // none are left.
    bool RequestRest();
    void QueueEventRequest(const CBVDBMission& mission);
    // The request of that number has been dealt with (unless a newer one went out).
    void Settle(uint32_t number);
    // The current mission's request is out and its reply not yet dealt with. Under the lock.
    bool RunningLocked();

    CBVDCConfig* config_ = nullptr;
    _tavin_vi::CVBuffer* buffer_ = nullptr;
    const CBVIDClock* clock_ = nullptr;
    CBVDBMissionQueue queue_;
    _tavin_vi::CVMutex lock_;
    _tavin_vi::CVHttpClient* client_ = nullptr;
    IVHttpClientPoolInterface* pool_ = nullptr;
    uint32_t requestNumber_ = 0;
    uint32_t settledNumber_ = 0;  // the last request whose reply or failure has been dealt with
    CBVDBMission current_;
    uint32_t retried_ = 0;
    _tavin_vi::CVBuffer received_;
    _tavin_vi::MD5 md5_;
    _tavin_vi::MD5_CTX receivedDigest_{};
    CBVIDEventStore events_;
    CBVIDTmpStore tmpStore_;
    CBVIDDataVMP offline_;
    CBVIDCache eventCache_;
    CBVIDCache tileCache_;
    _tavin_vi::CVArray<CBVDBID> pending_;
    // A newer view's tile mission waits in the queue: the running reply's rest is not asked.
    bool tileQueued_ = false;
    std::atomic<uint32_t> week_{0};
    std::atomic<uint32_t> hour_{0};
};

}  // namespace _tavin_framework
