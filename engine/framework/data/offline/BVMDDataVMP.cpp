// The loader's life cycle, the local lookups, sending missions and the command table.
#include "framework/data/offline/BVMDDataVMP.h"

#include <climits>
#include <cstdio>

#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/config/BVDCUpdateCheck.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "vi/com/http/VHttpClientPool.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/vbase/VTime.h"
#include "vi/vos/vsi/posix/VFile.h"
#include "vi/vos/vsi/posix/VMsg.h"

using _tavin_vi::CVArray;
using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

// Component and interface names OpenPool passes to CVComServer::CreateInstance for the HTTP client
// pool.
constexpr const char* kPoolComponent = "tavin_base_httpclientpool_0";
constexpr const char* kPoolInterface = "tavin_base_httpclientpool_control";
constexpr uint32_t kVersionMission = 1;
constexpr uint32_t kCityMission = 8;
// Message id Post sends, with the sub-code and the long parameter as its two values.
constexpr uint32_t kUpdateMessage = 65289;
constexpr uint32_t kReceiveStep = 1024;
// Init hands the client a 10000 ms time-out and allows 10 time-out retries before a request fails.
constexpr int kTimeOutMs = 10000;
constexpr int kTimeOutsBeforeFailure = 10;

// Levels up to 10 come from the national file.
int ModeOfLevel(int level) { return level <= 10 ? 1 : 0; }

// Holds the frame lock when it was free.
class TryLock {
public:
    // held_ is true only when Lock(0) returns 1. Probes skip the frame while another thread holds
    // it instead of waiting.
    explicit TryLock(_tavin_vi::CVMutex& mutex) : mutex_(mutex), held_(mutex.Lock(0) == 1) {}
    ~TryLock() {
        if (held_) mutex_.Unlock();
    }
    TryLock(const TryLock&) = delete;
    TryLock& operator=(const TryLock&) = delete;
    bool Held() const { return held_; }

private:
    _tavin_vi::CVMutex& mutex_;
    bool held_;
};

// Any CreateInstance result other than kVComOk gives null, and Init then fails for want of a
// client.
IVHttpClientPoolInterface* OpenPool() {
    IVInterface* out = nullptr;
    if (_tavin_vi::CVComServer::CreateInstance(CVString(kPoolComponent), CVString(kPoolInterface), &out) !=
        _tavin_vi::kVComOk)
        return nullptr;
    return static_cast<IVHttpClientPoolInterface*>(out);
}

// A plain static_cast with no checking: the command caller must pass the type each command
// expects.
template <class T>
const T* ParamAs(const void* param) {
    return static_cast<const T*>(param);
}

}  // namespace

CBVMDDataVMP::CBVMDDataVMP() : tick_(_tavin_vi::V_GetTickCount) {
    frameLock_.Create();
    missionLock_.Create();
    importLock_.Create();
}

// The observer is detached first, then the request is cancelled, the client returned to the pool,
// and the pool released last.
CBVMDDataVMP::~CBVMDDataVMP() {
    // Detached before anything goes: the worker may be inside Update until then.
    if (client_) {
        client_->DetachHttpEventObserver(this);
        client_->CancelRequest();
        if (pool_) pool_->ReleaseHttpClient(client_);
    }
    if (pool_) pool_->Release();
}

void CBVMDDataVMP::Post(int subCode, int64_t lparam) {
    _tavin_vi::CVMsg::PostMessage(kUpdateMessage, subCode, lparam, nullptr);
}

int CBVMDDataVMP::Init(const CVString& vmpRoot, const CVString& importRoot, CBVDCConfig* config,
                       _tavin_vi::CVBuffer* buffer, int capacity) {
    // All four inputs are required; Init returns 0 before touching any state otherwise.
    if (vmpRoot.IsEmpty() || importRoot.IsEmpty() || !config || !buffer) return 0;
    if (!_tavin_vi::CVFile::IsDirectoryExist(vmpRoot)) _tavin_vi::CVFile::CreateDirectory(vmpRoot);
    // The client and pool are obtained once and kept across Reset, so a later Init only reapplies
    // the request settings.
    if (!client_) {
        if (!pool_) pool_ = OpenPool();
        client_ = pool_ ? pool_->GetHttpClient() : nullptr;
        if (!client_) return 0;
        client_->AttachHttpEventObserver(this);
    }
    client_->SetKeepAlive(0);
    client_->SetRequestType(kRequestType);
    client_->SetTimeOut(kTimeOutMs);
    client_->SetMaxTimeoutRetry(kTimeOutsBeforeFailure);
    {
        CBVDBScopedLock hold(&frameLock_);
        // On failure the frame is reset and Init returns before the mission state, roots or config
        // change.
        const int ready = frame_.Init(vmpRoot, capacity, buffer, config);
        frame_.SetEnabled(ready);
        if (!ready) {
            frame_.Reset();
            return 0;
        }
    }
    // Mission lock first, then the records' lock: the same order StartNextMission and Command take
    // them in.
    CBVDBScopedLock hold(&missionLock_);
    CBVDBScopedLock cities(&config->userdat.GetLock());
    vmpRoot_ = vmpRoot;
    importRoot_ = importRoot;
    config_ = config;
    buffer_ = buffer;
    updateCheck_ = std::make_unique<CBVDCUpdateCheck>(*config);
    current_.Reset();
    queue_.Clear();
    // No download runs right after Init, so cities left downloading or waiting become paused.
    config->userdat.PauseAll();
    // The queue is empty: the update check runs before anything else.
    CBVDBMission version;
    // The queue was just cleared, so the version query is the first mission sent.
    if (updateCheck_->MakeVersionMission(version)) queue_.AddTail(version);
    StartNextMission();
    return 1;
}

// The mission state is cleared under the mission lock and the frame under the frame lock, one
// after the other and never both together. CancelCurrent runs only when a client exists.
void CBVMDDataVMP::Reset() {
    {
        CBVDBScopedLock hold(&missionLock_);
        if (client_) CancelCurrent();
        queue_.Clear();
        vmpRoot_.Empty();
        importRoot_.Empty();
        config_ = nullptr;
        buffer_ = nullptr;
        updateCheck_.reset();
        received_.GetBuffer(0);
    }
    CBVDBScopedLock hold(&frameLock_);
    frame_.Reset();
    frame_.SetEnabled(0);
}

template <class Probe>
bool CBVMDDataVMP::FirstLocalFile(int level, const _tavin_vi::CVRect& rect, Probe probe) {
    // Level 10 gives mode 1, the national file; level 11 gives mode 0, the city files.
    const int mode = ModeOfLevel(level);
    {
        TryLock hold(frameLock_);
        if (hold.Held() && frame_.IsOpened() && !frame_.GetName().IsEmpty() && frame_.GetMode() == mode) {
            const CVString open = frame_.GetName();
            if (probe(open, mode)) return true;
        }
    }
    CBVDCConfig* config = Config();
    if (!config) return false;
    CVArray<CVString> names;
    // Flag 1 is passed because QueryCityFiles returns nothing for any other flag.
    config->userdat.QueryCityFiles(level, &rect, 1, names);
    for (int i = 0; i < names.GetSize(); ++i) {
        TryLock hold(frameLock_);
        if (hold.Held() && probe(names[i], mode)) return true;
    }
    return false;
}

int CBVMDDataVMP::HasLocalBlock(int level, const _tavin_vi::CVRect& rect, const CBVDBID&, int kind) {
    if (kind != kDataKindVector) return 0;
    return FirstLocalFile(level, rect,
                          [&](const CVString& name, int mode) { return frame_.ContainsBlock(name, mode, level, rect) == 1; })
               ? 1
               : 0;
}

CBVDBEntiy* CBVMDDataVMP::ReadLocalBlock(int level, const _tavin_vi::CVRect& rect, int kind) {
    if (kind != kDataKindVector) return nullptr;
    CBVDBEntiy* entity = nullptr;
    // The lambda keeps the entity it read; the first non-null one stops FirstLocalFile and is
    // returned.
    FirstLocalFile(level, rect, [&](const CVString& name, int mode) {
        entity = frame_.ReadEntity(name, mode, level, rect);
        return entity != nullptr;
    });
    return entity;
}

// Maps a mission type to the folder its file lives in: 2 and 3 to the directory's root, 4, 5, 6
// and 14 to the map style path, 8 to the vector-map root, and any other type to an empty string.
CVString CBVMDDataVMP::FolderOf(uint32_t missionType) const {
    switch (missionType) {
        case 2: case 3: return Config()->directory.GetRoot();
        case 4: case 5: case 6: case 14: return Config()->mapStyle.GetPath();
        case kCityMission: return vmpRoot_;
        default: return CVString();
    }
}

CBVDCUserdatRecord* CBVMDDataVMP::CurrentCity() {
    // The city is found by the mission's file name, the stem p, not by its id.
    if (current_.type != kCityMission || !Config()) return nullptr;
    return Config()->userdat.FindByName(current_.fileName);
}

bool CBVMDDataVMP::IsCurrent(const CBVDCUserdatRecord& city) const {
    return current_.type == kCityMission && current_.fileName == city.local.p;
}

void CBVMDDataVMP::CancelCurrent() {
    // Bumping the request number first means the cancelled request's number no longer matches the
    // current one.
    ++requestNumber_;
    client_->CancelRequest();
    current_.Reset();
}

void CBVMDDataVMP::FinishCurrent() {
    current_.Reset();
    received_.GetBuffer(0);
}

int CBVMDDataVMP::StartNextMission() {
    CBVDBScopedLock hold(&missionLock_);
    CBVDCConfig* config = Config();
    if (!client_ || !config) return 0;
    CBVDBScopedLock cities(&config->userdat.GetLock());
    // A mission that cannot go out is given up and the next one tried.
    while (!client_->IsBusy()) {
        CBVDBMission next;
        if (!queue_.GetNext(next)) return 0;
        // resent_ marks a mission equal in type and file name to the stored resend_, which is
        // cleared once it is taken.
        resent_ = resend_.type == next.type && resend_.fileName == next.fileName;
        if (resent_) resend_.Reset();
        ++requestNumber_;
        current_ = next;
        if (SendCurrent()) return 1;
    }
    return 0;
}

int CBVMDDataVMP::SendCurrent() {
    client_->ClearRequestHeaders();
    judged_ = false;
    reported_ = false;
    current_.received = 0;
    // The Range header asks from current_.received as GetPartialSize leaves it: 4096 gives
    // "bytes=4096-".
    current_.GetPartialSize(FolderOf(current_.type));
    if (current_.type != kVersionMission) client_->SetUseGzip(0);
    char range[32];
    std::snprintf(range, sizeof range, "bytes=%u-", current_.received);
    client_->AddRequestHeader(CVString("Range"), CVString(range));
    received_.GetBuffer(kReceiveStep);

    CBVDCUserdatRecord* city = CurrentCity();
    // This return makes StartNextMission move on to the next mission.
    if (current_.type == kCityMission && !city) {
        current_.Reset();  // the city left the list
        return 0;
    }
    if (!client_->RequestGet(current_.url, requestNumber_, 0, 1)) {
        OnFailure();
        return 0;
    }
    // Only city missions have a record whose state follows the download.
    if (!city) return 1;
    city->local.d = kBVDCCityDownloading;
    if (!Config()->userdat.Save()) {
        // Without a list on disk the download could not be followed: it stops as a write failure.
        client_->CancelRequest();
        CityFailed(city, kBVDCCityWriteFailed);
        current_.Reset();
        return 0;
    }
    return 1;
}

int CBVMDDataVMP::Command(int id, void* param, void* out) {
    // Parameters are read as 32-bit ints. The take-over command reads two of them: from-import,
    // then delete-failures.
    const auto* value = ParamAs<int32_t>(param);
    // The take-over comes before the mission lock: it holds its own lock first, and the
    // mission lock only per file, as digests take their time.
    if (id == kTakeOverCityFiles) return value ? TakeOverCityFiles(value[0], value[1]) : 0;
    CBVDBScopedLock hold(&missionLock_);
    if (!Config()) return 0;
    CBVDBScopedLock cities(&Config()->userdat.GetLock());
    switch (id) {
        case kSearchCities:
        case kHotCities:
        case kDirectoryCity: return DirectoryCommand(id, param, out);
        case kOfflineRecords:
            if (!out) return 0;
            return Config()->userdat.GetRecords(*static_cast<CVArray<CBVDCUserdatRecord>*>(out));
        case kOfflineRecord:
            // The && result becomes 1 or 0.
            return value && out && Config()->userdat.GetRecord(*value, *static_cast<CBVDCUserdatRecord*>(out));
        case kAddCities: return value ? AddCities(*value) : 0;
        case kTakeOverUpdates:
            if (!param) return 0;
            updateCheck_->ApplyCityUpdates(*ParamAs<CVArray<CBVDCUserdatElement>>(param));
            return 1;
        case kStartCity: return value ? StartCity(*value) : 0;
        case kUpdateCity: return value ? UpdateCity(*value) : 0;
        case kPauseCity: return value ? PauseCity(*value) : 0;
        case kRemoveCities: return value ? RemoveCities(*value, true) : 0;
        case kDownloadedSize: {
            const uint64_t size = Config()->userdat.GetDownloadedSize();
            if (out) *static_cast<uint64_t*>(out) = size;
            // out gets the full 64-bit size while the return value is clamped: 3 GiB writes
            // 3221225472 to out and returns 2147483647.
            return size > uint64_t(INT_MAX) ? INT_MAX : int(size);
        }
        case kRemoveAllCities: return RemoveAllCities();
        case kPauseAll: return PauseAll();
        case kResumeQueue:
            // Clearing the paused type lets the queue hand out missions of every type again before
            // the next one starts.
            queue_.SetPausedType(CBVDBMission::kNone);
            StartNextMission();
            return 1;
        case kRestartCities: return value ? RestartCities(*value) : 0;
        case kStopAll: return value ? StopAll(*value) : 0;
        case kProgressInterval:
            if (!value) return 0;
            // Negative intervals are stored as 0.
            reportInterval_ = *value > 0 ? *value : 0;
            return 1;
        case kAccepted: return 1;
        default: return 0;  // 102 is the traffic side's
    }
}

int CBVMDDataVMP::DirectoryCommand(int id, void* param, void* out) {
    // out must be an array of directory records for searches and hot cities, and a single record
    // for the lookup by id. A search with no key passes an empty string.
    if (!out) return 0;
    auto* records = static_cast<CVArray<CBVDCDirectoryRecord>*>(out);
    switch (id) {
        case kSearchCities: {
            const auto* key = ParamAs<CVString>(param);
            Config()->directory.Search(key ? *key : CVString(), *records);
            return 1;
        }
        case kHotCities:
            Config()->hotcity.GetRecords(*records);
            return 1;
        default: {
            const auto* value = ParamAs<int32_t>(param);
            return value && Config()->directory.FindById(*value, *static_cast<CBVDCDirectoryRecord*>(out));
        }
    }
}

}  // namespace _tavin_framework
