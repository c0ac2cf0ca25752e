/*
 * Serves real-time traffic tiles and traffic events through one HTTP client, and passes offline
 * downloads, the temporary tile store and event parsing to offline_, tmpStore_ and events_. Load
 * puts a tile mission at the head of a freshly cleared queue, and GetEventEntity adds event
 * missions at the tail. StartNext sends one mission at a time, tagged with an increasing
 * requestNumber_, so events of older requests are recognised as stale. OnData collects each reply
 * into received_ and a running MD5 digest, then hands the buffer to tmpStore_ or the event parser.
 * settledNumber_ reaching requestNumber_ means that no request is outstanding, and a failed
 * request is retried once.
 */
#include "framework/data/traffic/BVIDDataset.h"

#include <cstdio>
#include <cstring>

#include "framework/data/common/BVDBComponent.h"
#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/traffic/BVIDClock.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "vi/com/http/VHttpClientPool.h"
#include "vi/vos/VMem.h"

using _tavin_vi::CVArray;
using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

constexpr const char* kTileMissionName = "ITSBack";
constexpr const char* kFormat = "12";
constexpr uint32_t kReceiveStep = 1024;
// Bits of a directory record's its field: 1 marks traffic tiles and 2 marks traffic events.
constexpr int kTrafficBit = 1;
constexpr int kEventsBit = 2;

// Shared by every dataset. MarkTrafficShown sets it, and the first tile URL that receives a usage
// mark clears it.
std::atomic<int> trafficJustShown{0};
// Returned by OnData for a piece of a request that is no longer current.
constexpr int kStale = -2;

CVString Decimal(int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return CVString(text);
}

bool InBound(const CBVDBGeoMEventLable& label, const _tavin_vi::CVRect& bound) {
    // Edges are inclusive, and y is read with bottom at or below top.
    return label.x >= bound.left && label.x <= bound.right && label.y >= bound.bottom && label.y <= bound.top;
}

}  // namespace

void CBVIDDataset::MarkTrafficShown() { trafficJustShown = 1; }

CBVIDDataset::CBVIDDataset() { lock_.Create(); }

CBVIDDataset::~CBVIDDataset() {
    if (client_) {
        client_->DetachHttpEventObserver(this);
        client_->CancelRequest();
        if (pool_) pool_->ReleaseHttpClient(client_);
    }
    if (pool_) pool_->Release();
}

int CBVIDDataset::Init(const CVString& cfgRoot, const CVString& vmpRoot, const CVString& tmpRoot,
                       const CVString& tmpPast, CBVDCConfig* config, _tavin_vi::CVBuffer* buffer, int eventCapacity,
                       int tileCapacity, int storeA, int storeB, int itsTmpMax) {
    // Negative capacities are refused. A failure in any part after Reset leaves the dataset reset.
    if (cfgRoot.IsEmpty() || vmpRoot.IsEmpty() || tmpRoot.IsEmpty() || !config || !buffer || eventCapacity < 0 ||
        tileCapacity < 0)
        return 0;
    Reset();
    config_ = config;
    buffer_ = buffer;
    eventCache_.SetCapacity(eventCapacity);
    tileCache_.SetCapacity(tileCapacity);
    if (!events_.Init(vmpRoot, config, eventCapacity) ||
        !tmpStore_.Init(tmpRoot, tmpPast, config, buffer, &tileCache_, storeA, storeB, itsTmpMax) ||
        !offline_.Init(vmpRoot, config)) {
        Reset();
        return 0;
    }
    if (!tmpStore_.SetOffline(&offline_)) return 0;
    if (!client_) {
        if (!pool_) pool_ = BVDBCreateHttpClientPool();
        client_ = pool_ ? pool_->GetHttpClient() : nullptr;
        if (!client_) {
            Reset();
            return 0;
        }
        client_->AttachHttpEventObserver(this);
    }
    client_->SetRequestType(kRequestType);
    client_->SetTimeOut(10000);
    client_->SetUseGzip(0);
    CBVDBScopedLock hold(&lock_);
    requestNumber_ = 0;
    current_.Reset();
    tileQueued_ = false;
    // Zero week and hour make Load ask for real-time tiles rather than history.
    week_ = hour_ = 0;
    return 1;
}

void CBVIDDataset::Reset() {
    config_ = nullptr;
    buffer_ = nullptr;
    events_.Reset();
    tmpStore_.Reset();
    eventCache_.Clear();
    tileCache_.Clear();
    CBVDBScopedLock hold(&lock_);
    pending_.RemoveAll();
}

void CBVIDDataset::SetClock(const CBVIDClock* clock) {
    clock_ = clock;
    tmpStore_.SetClock(clock);
    events_.SetClock(clock);
}

void CBVIDDataset::SetEntityKeeper(CBVDBEntiySet* keeper) {
    eventCache_.SetKeeper(keeper);
    tileCache_.SetKeeper(keeper);
}

// The system clock is used until SetClock supplies one.
uint32_t CBVIDDataset::Now() const { return (clock_ ? clock_ : &CBVIDClock::System())->Now(); }

void CBVIDDataset::SetWeekHour(uint32_t week, uint32_t hour) {
    week_ = week;
    hour_ = hour;
}

void CBVIDDataset::GetWeekHour(uint32_t& week, uint32_t& hour) const {
    week = week_;
    hour = hour_;
}

// 401 also deletes the offline files, and its result is the temporary store's.
int CBVIDDataset::Command(int id, void* param, void* out) {
    switch (id) {
        case 102:
        case 213:
        case 214:
            return offline_.Command(id, param, out);
        case 400:
        case 405:
            return tmpStore_.Command(id);
        case 401: {
            int result = 0;
            {
                CBVDBScopedLock hold(&lock_);  // the package is the running reply's
                result = tmpStore_.Command(401);
            }
            offline_.Command(401, param, out);
            return result;
        }
        case 402:
        case 404:
            return events_.Command(id, param, out);
        default:
            return 0;
    }
}

bool CBVIDDataset::BuildTileMission(const CBVDBID* const* ids, int count, bool history, TileMission& out) const {
    CVString keys;
    int named = 0;
    // Ids are taken from last to first, and at most kMaxPending of them. Without history, only the
    // first kKeysPerRequest ids taken are named in the URL, but all of them are recorded, so
    // RequestRest can ask for the rest later. With a limit of 2 and ids A, B, C, the keys are
    // "C|B" and the recorded ids are C, B, A.
    for (int i = count - 1; i >= 0 && out.ids.GetSize() < kMaxPending; --i) {
        if (!ids[i]) continue;
        if (history || named < kKeysPerRequest) {
            CVString key;
            ids[i]->GetTrafficTileKey(key);
            if (named++ > 0) keys += "|";
            keys += key;
        }
        out.ids.Add(*ids[i]);
    }
    // False when every id is null.
    if (named == 0) return false;
    CBVDBUrlComposer composer;
    const bool made = history ? composer.GetTrafficHistoryUrl(out.mission.url, int(week_), int(hour_), keys,
                                                              CVString(kFormat))
                              : composer.GetTrafficTilesUrl(out.mission.url, keys, CVString(kFormat));
    if (!made) return false;
    out.mission.type = kTileMission;
    out.mission.fileName = kTileMissionName;
    return true;
}

void CBVIDDataset::AddUsageMark(TileMission& tiles) {
    // The mark stays pending when no listed traffic city covers the first id, and it is then tried
    // again on a later Load.
    if (!trafficJustShown || !config_ || tiles.ids.GetSize() == 0) return;
    const CBVDBID& first = tiles.ids[0];
    CVArray<CBVDCDirectoryRecord> records;
    if (!config_->directory.QueryRecords(CBVDCDirectory::kTraffic, first.level, &first.bound, records)) return;
    for (int i = 0; i < records.GetSize(); ++i) {
        if (!(records[i].its & kTrafficBit)) continue;
        char mark[48];
        // Appends "&stat=1&c=<city id>" for the first record with the traffic bit, then clears the
        // flag, so the mark goes out only once.
        std::snprintf(mark, sizeof mark, "&stat=%d&c=%d", 1, int(records[i].id));
        tiles.mission.url += mark;
        trafficJustShown = 0;
        return;
    }
}

int CBVIDDataset::Load(const CBVDBID* const* ids, int count) {
    if (!ids || count < 1) return 0;
    TileMission tiles;
    // The request asks for history whenever either week or hour is non-zero.
    if (!BuildTileMission(ids, count, week_ != 0 || hour_ != 0, tiles)) return 0;
    AddUsageMark(tiles);
    {
        CBVDBScopedLock hold(&lock_);
        pending_.Copy(tiles.ids);
        // The queue is cleared, so event missions still waiting are dropped along with any older
        // tile mission.
        queue_.Clear();
        tileQueued_ = false;
        // A running request with the same URL is left to finish instead of being queued again.
        if (!RunningLocked() || tiles.mission.url != current_.url) {
            queue_.AddHead(tiles.mission);
            tileQueued_ = true;
        }
    }
    StartNext();
    return 1;
}

// A busy client whose current number has already been settled does not count as running.
bool CBVIDDataset::RunningLocked() { return client_ && client_->IsBusy() && settledNumber_ != requestNumber_; }

bool CBVIDDataset::IsLoading() {
    CBVDBScopedLock hold(&lock_);
    return queue_.GetCount() > 0 || settledNumber_ != requestNumber_;
}

bool CBVIDDataset::StartNext() {
    CVString url;
    uint32_t number = 0;
    {
        CBVDBScopedLock hold(&lock_);
        // A mission taken off the queue that is invalid is lost.
        if (!client_ || client_->IsBusy()) return false;
        CBVDBMission next;
        if (!queue_.GetNext(next) || !next.IsValid()) return false;
        retried_ = 0;
        ++requestNumber_;
        if (next.type == kTileMission) {
            // A tile mission hands pending_ to the reply package, and tileQueued_ is cleared,
            // which lets RequestRest follow up on it.
            tmpStore_.Package().SetRequest(pending_);
            tileQueued_ = false;
        }
        current_ = next;
        // Only event replies are asked for with gzip.
        client_->SetUseGzip(next.type == kEventMission ? 1 : 0);
        received_.GetBuffer(kReceiveStep);
        md5_.MD5Init(&receivedDigest_);
        url = current_.url;
        number = requestNumber_;
    }
    // The request is sent outside lock_. When sending fails, the number is settled so that
    // IsLoading does not wait on it.
    client_->CancelRequest();
    if (client_->RequestGet(url, int(number), 0, 1)) return true;
    Settle(number);
    return false;
}

void CBVIDDataset::Settle(uint32_t number) {
    CBVDBScopedLock hold(&lock_);
    // A late settle of an older request leaves the newer one outstanding.
    if (number == requestNumber_) settledNumber_ = number;
}

bool CBVIDDataset::Retry(bool cancelFirst) {
    CVString url;
    uint32_t number = 0;
    {
        CBVDBScopedLock hold(&lock_);
        if (cancelFirst && client_) client_->CancelRequest();
        // retried_ allows one retry per mission, and StartNext clears it again.
        if (!client_ || client_->IsBusy() || !current_.IsValid() || retried_) return false;
        retried_ = 1;
        received_.GetBuffer(kReceiveStep);
        md5_.MD5Init(&receivedDigest_);
        // The reply comes again whole: follow it from its start.
        if (current_.type == kTileMission) {
            CVArray<CBVDBID> ids;
            ids.Copy(tmpStore_.Package().GetIdentifiers());
            tmpStore_.Package().SetRequest(ids);
        }
        // A new number makes any piece still arriving from the failed request stale.
        ++requestNumber_;
        url = current_.url;
        number = requestNumber_;
    }
    if (client_->RequestGet(url, int(number), 0, 1)) return true;
    Settle(number);
    return false;
}

int CBVIDDataset::Update(_tavin_vi::CVHttpClient* client, int event, void* data, int length,
                         const _tavin_vi::tagHttpEventInfo& info) {
    if (client != client_ || info.requestType != kRequestType) return 0;
    switch (event) {
        case _tavin_vi::kVHttpEventData:
            OnData(data, length, info.requestId, false);
            return 1;
        case _tavin_vi::kVHttpEventComplete: {
            const int result = OnData(data, length, info.requestId, true);
            // Nothing more is done for a stale completion, or when RequestRest has already started
            // the follow-up for the missing tiles. Otherwise the next mission is tried, and the
            // number is settled if none is sent.
            if (result == kStale || (result == 0 && RequestRest())) return 1;
            client_->CancelRequest();
            if (!StartNext()) Settle(uint32_t(info.requestId));
            return 1;
        }
        case _tavin_vi::kVHttpEventNetworkError:
        case _tavin_vi::kVHttpEventSendError:
        case _tavin_vi::kVHttpEventDataError:
        case _tavin_vi::kVHttpEventTimeOut:
        case _tavin_vi::kVHttpEventResourceChanged: {
            {
                CBVDBScopedLock hold(&lock_);
                // Errors from older requests are ignored.
                if (uint32_t(info.requestId) != requestNumber_) return 1;
            }
            // A ResourceChanged error cancels the request before the retry.
            if (!Retry(event == _tavin_vi::kVHttpEventResourceChanged)) Settle(uint32_t(info.requestId));
            return 1;
        }
        default:
            return 0;
    }
}

int CBVIDDataset::OnData(const void* data, int length, int tag, bool finished) {
    CBVDBScopedLock hold(&lock_);
    // A piece of an older request leaves the current reply alone.
    if (uint32_t(tag) != requestNumber_) return kStale;
    if (data && length > 0) {
        // A gzip reply arrives inflated whole with its completion, after its packed pieces.
        if (finished && client_->IsGzipResponse()) {
            received_.GetBuffer(kReceiveStep);
            md5_.MD5Init(&receivedDigest_);
        }
        // The sum is taken in 64 bits, so a large piece cannot wrap the size check and push the
        // body past kMaxBodyBytes.
        if (uint64_t(received_.GetSize()) + uint32_t(length) > uint64_t(_tavin_vi::CVHttpClient::kMaxBodyBytes))
            return -1;
        uint8_t* into = received_.GetAppendBuffer(uint32_t(length), kReceiveStep);
        if (!into) return -1;
        std::memcpy(into, data, size_t(length));
        received_.SetSize(received_.GetSize() + uint32_t(length));
        md5_.MD5Update(&receivedDigest_, static_cast<const unsigned char*>(data), uint32_t(length));
    }
    if (current_.type == kTileMission) {
        CVString checkCode;
        client_->GetCheckCode(checkCode);
        // The check is repeated on every piece. The digest of the bytes so far must match the
        // check code, and a mismatch returns -1 before anything is saved.
        if (!checkCode.IsEmpty()) {
            // The digest of everything so far, without disturbing the running one.
            _tavin_vi::MD5_CTX sofar = receivedDigest_;
            unsigned char digest[16];
            md5_.MD5Final(digest, &sofar);
            char hex[33];
            // Sixteen bytes become 32 lowercase hex characters, and the check code is lowercased
            // to match.
            for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
            checkCode.MakeLower();
            if (checkCode != CVString(hex)) return -1;
        }
        // The whole buffer so far is handed to the store on every piece.
        tmpStore_.SaveReply(received_.GetData(), received_.GetSize());
    } else if (current_.type == kEventMission && finished) {
        int error = 0;
        // Events are parsed only once their reply is complete.
        events_.Parse(current_.fileName, received_.GetData(), received_.GetSize(), error);
    }
    return 0;
}

bool CBVIDDataset::RequestRest() {
    {
        CBVDBScopedLock hold(&lock_);
        const CBVIDReplyPackage& package = tmpStore_.Package();
        const int complete = package.GetCompleteCount(), expected = package.GetExpectedCount();
        // The follow-up happens only for a tile reply when no newer tile mission is queued and
        // every announced tile arrived, but fewer than expected, and the expected count matches
        // the ids asked for. With 5 expected and 2 complete, ids 2 to 4 are asked for again,
        // always as real-time tiles.
        if (current_.type != kTileMission || tileQueued_ || complete != package.GetAnnouncedCount() ||
            expected <= complete || expected != package.GetIdentifiers().GetSize())
            return false;
        CVArray<const CBVDBID*> rest;
        for (int i = complete; i < expected; ++i) rest.Add(&package.GetIdentifiers()[i]);
        TileMission tiles;
        if (!BuildTileMission(rest.GetData(), rest.GetSize(), false, tiles)) return false;
        pending_.Copy(tiles.ids);
        queue_.AddHead(tiles.mission);
    }
    client_->CancelRequest();
    return StartNext();
}

void CBVIDDataset::QueueEventRequest(const CBVDBMission& mission) {
    {
        CBVDBScopedLock hold(&lock_);
        // The running request is asked only while it runs: a refresh may repeat the last URL.
        if ((RunningLocked() && mission.url == current_.url) || queue_.ContainsUrl(mission.url)) return;
        queue_.AddTail(mission);
    }
    StartNext();
}


CBVDBEntiy* CBVIDDataset::GetTileEntity(const CBVDBID& id) {
    CBVDBEntiy* entity = tmpStore_.Load(id);
    if (entity) tileCache_.Put(id, entity);
    return entity;
}

CBVDBEntiy* CBVIDDataset::GetEventEntity(const CBVDBID& id) {
    CVArray<CBVDCDirectoryRecord> records;
    if (!config_ || !config_->directory.QueryRecords(CBVDCDirectory::kTraffic, id.level, &id.bound, records))
        return nullptr;
    const uint32_t now = Now(), interval = events_.GetInterval();
    CBVDBEntiy* entity = _tavin_vi::VNew<CBVDBEntiy>(V_FILE_LINE);
    if (!entity) return nullptr;
    CBVDBGeoLayer* layer = nullptr;
    for (int r = 0; r < records.GetSize(); ++r) {
        if (!(records[r].its & kEventsBit)) continue;
        const int32_t city = records[r].id;
        CBVIDDataEVTElement element;
        CBVDBMission request;
        // A city with no events yet gets a first request with an empty time and adds nothing this
        // time.
        if (!events_.GetElement(city, element)) {
            if (events_.BuildRequest(city, CVString(), request)) QueueEventRequest(request);
            continue;
        }
        // An element older than the interval gets a refresh that passes its server time, while its
        // current labels are still used here.
        if (now - interval >= element.updateTime && events_.BuildRequest(city, Decimal(element.serverTime), request))
            QueueEventRequest(request);
        for (int i = 0; i < element.labels.GetSize(); ++i) {
            const CBVDBGeoMEventLable& label = *element.labels[i];
            if (!InBound(label, id.bound)) continue;
            // The layer is made only when the first label falls inside the tile's bound, and all
            // labels share it.
            if (!layer) layer = entity->AddEmptyLayer(kBVGeoEventLable);
            if (layer) layer->AddCopy(kBVGeoEventLable, uint32_t(label.style), label);
        }
    }
    // An entity without labels is freed and not cached.
    if (!layer) {
        _tavin_vi::VDelete(entity);
        return nullptr;
    }
    entity->SetID(id);
    eventCache_.Put(id, entity);
    return entity;
}

}  // namespace _tavin_framework
