/*
 * Downloads offline traffic files city by city through one HTTP client, resuming each from its
 * partial file with a Range header and listing the city in the configuration's traffic city list
 * once the file's header has arrived. Command and Select queue missions through StartCity, and
 * StartNext sends the queue's next mission with the city id as the request tag. Update passes the
 * client's events to OnData, which judges each reply once, saves every piece and, on completion,
 * checks the finished file's digest before flagging the city as complete. Failed attempts go
 * through OnError, which may put the city back at the head of the queue. Whenever files go away,
 * readersStale_ is set so that ReadOffline closes its readers on its next call.
 */
#include "framework/data/traffic/BVIDDataVMP.h"

#include <cstdio>
#include <cstring>

#include "framework/data/common/BVDBComponent.h"
#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "vi/com/http/VHttpClientPool.h"
#include "vi/vos/vsi/posix/VFile.h"

using _tavin_vi::CVFile;
using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

constexpr int kFormat = 12;
constexpr int kNotFound = 404;
constexpr uint32_t kHeaderSize = _OfflineFileHeader_::kSize;

// Text of a city id, used both as the mission's fileName and as the stem of the city's file names:
// 131 gives "131", "131.dat_svc" and "131.dat_seg".
CVString Decimal(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(value));
    return CVString(text);
}

// The reverse of Decimal for the digit-only names it makes. For "131" the steps are 0*10+1=1, then
// 1*10+3=13, then 13*10+1=131.
int32_t CityOf(const CVString& fileName) {
    int32_t city = 0;
    for (int i = 0; i < fileName.GetLength(); ++i) city = city * 10 + (fileName.GetAt(i) - '0');
    return city;
}

}  // namespace

// All three mutexes are created here, before Init or any event can take them.
CBVIDDataVMP::CBVIDDataVMP() {
    lockA_.Create();
    lockB_.Create();
    lockC_.Create();
}

// The observer is detached before the request is cancelled and the client is handed back to the
// pool. The pool itself is released last.
CBVIDDataVMP::~CBVIDDataVMP() {
    if (client_) {
        client_->DetachHttpEventObserver(this);
        client_->CancelRequest();
        if (pool_) pool_->ReleaseHttpClient(client_);
    }
    if (pool_) pool_->Release();
}

// The city list is rooted at the folder and reloaded under lock B, the readers are set up under
// lock C, and only then is a client taken under lock A. On a later call the existing client is
// kept, and only its request type and timeout are applied again.
int CBVIDDataVMP::Init(const CVString& vmpRoot, CBVDCConfig* config) {
    if (vmpRoot.IsEmpty() || !config) return 0;
    folder_ = vmpRoot + "traffic/";
    if (!CVFile::IsDirectoryExist(folder_)) CVFile::CreateDirectory(folder_);
    config_ = config;
    {
        CBVDBScopedLock hold(&lockB_);
        config->trafficCities.SetRoot(folder_);
        TakeBackCities();
    }
    {
        CBVDBScopedLock hold(&lockC_);
        readers_.Init(folder_, config);
    }
    CBVDBScopedLock hold(&lockA_);
    if (!client_) {
        if (!pool_) pool_ = BVDBCreateHttpClientPool();
        client_ = pool_ ? pool_->GetHttpClient() : nullptr;
        // If no client is available the folder and configuration stay set, but 0 is returned.
        if (!client_) return 0;
        client_->AttachHttpEventObserver(this);
    }
    client_->SetRequestType(kRequestType);
    client_->SetTimeOut(10000);
    currentCity_ = 0;
    current_.Reset();
    return 1;
}

// An invalid mission comes back when no URL can be composed for the city, and StartCity drops it.
CBVDBMission CBVIDDataVMP::MissionOf(int32_t city) const {
    CBVDBMission mission;
    mission.type = kMissionType;
    mission.fileName = Decimal(city);
    if (!CBVDBUrlComposer().GetOfflineTrafficUrl(mission.url, city, kFormat, 0)) mission.Reset();
    return mission;
}

// param is read as an int32 array. Resume (213) and pause (214) act only when the first value is
// 2. Only a pause that acts returns 1.
int CBVIDDataVMP::Command(int id, void* param, void*) {
    const auto* values = static_cast<const int32_t*>(param);
    switch (id) {
        case 102:
            if (values) Select(values[0]);
            return 0;
        case 213:
            if (!values || values[0] != 2) return 0;
            allowed_ = 1;
            // selectedCity_ is still -1 when no city has been chosen, and StartCity then refuses
            // the request.
            StartCity(selectedCity_, true);
            return 0;
        case 214: {
            if (!values || values[0] != 2) return 0;
            allowed_ = 0;
            CBVDBScopedLock hold(&lockA_);
            // The mission that was cancelled is not put back in the queue, but its partial file
            // stays. A later resume queues the selected city again, and that download continues
            // from the partial file.
            CancelCurrent();
            return 1;
        }
        case 401:
            CancelAll();
            return 0;
        default:
            return 0;
    }
}

// allowed_ is set even when the city is refused. A city qualifies only if its directory record has
// bit 1 of its set. The city is queued at the head and city 0 at the tail. The second send finds
// the first request already running and does nothing.
int CBVIDDataVMP::Select(int32_t city) {
    allowed_ = 1;
    CBVDCDirectoryRecord record;
    if (!config_ || !config_->directory.FindById(city, record) || !(record.its & 1)) return 0;
    selectedCity_ = city;
    {
        CBVDBScopedLock hold(&lockA_);
        retries_ = 0;  // a city given up is tried afresh once chosen again
    }
    StartCity(city, true);
    StartCity(0, true);
    return 1;
}

int CBVIDDataVMP::StartCity(int32_t city, bool send) {
    if (city < 0 || !config_) return 0;
    {
        CBVDBScopedLock hold(&lockB_);
        const CBVDCTrafficRecord* listed = config_->trafficCities.FindById(city);
        // Flag 1 marks a city whose file is finished and has passed Verify.
        if (listed && listed->flag == 1) return 0;
    }
    const CBVDBMission mission = MissionOf(city);
    if (!mission.IsValid()) return 0;
    {
        CBVDBScopedLock hold(&lockA_);
        // Only a non-zero city interrupts a running download, so queuing city 0 never cancels the
        // selected city. Asking again for the city that is already downloading changes nothing.
        if (client_ && Downloading() && city != 0) {
            if (currentCity_ == city) return 0;
            CancelCurrent();
        }
        // Removing the queued mission first means a city sits in the queue at most once.
        queue_.Remove(mission.fileName, kMissionType);
        if (city == 0)
            queue_.AddTail(mission);
        else
            queue_.AddHead(mission);
    }
    if (send) StartNext();
    return 1;
}

void CBVIDDataVMP::StartNext() {
    CVString url;
    int tag = 0;
    {
        CBVDBScopedLock hold(&lockA_);
        // While paused the queue keeps its missions.
        if (!client_ || Downloading() || !allowed_) return;
        CBVDBMission next;
        bool found = false;
        while (!found && queue_.GetNext(next)) found = next.IsValid();
        if (!found) return;
        current_ = next;
        currentCity_ = CityOf(next.fileName);
        client_->ClearRequestHeaders();
        ClearHeaderState();
        client_->SetUseGzip(0);
        // received is zeroed first, so when there is no partial file the range asks from byte 0. A
        // partial file of 5000 bytes gives "bytes=5000-".
        current_.received = 0;
        current_.GetPartialSize(folder_);
        char range[32];
        std::snprintf(range, sizeof range, "bytes=%u-", current_.received);
        client_->AddRequestHeader(CVString("Range"), CVString(range));
        // The file's first bytes already held are the start of its header.
        if (current_.received > 0) {
            CVFile partial;
            // want is the smaller of the bytes held and the header size. For example, with 100
            // bytes held and a larger header, 100 bytes are read here and the rest of the header
            // comes from the reply.
            const uint32_t want = current_.received < kHeaderSize ? current_.received : kHeaderSize;
            if (partial.Open(current_.PartialPath(folder_), _tavin_vi::kVFileRead) &&
                partial.Read(headerBytes_, want) == want)
                headerHave_ = want;
        }
        CVString md5;
        {
            CBVDBScopedLock list(&lockB_);
            md5 = config_->trafficCities.GetMd5(currentCity_);
        }
        // The check code is sent only when it is a full 32-character hex digest.
        if (md5.GetLength() == 32) client_->AddRequestHeader(CVString("CheckCode"), md5);
        url = current_.url;
        tag = currentCity_;
        // Setting inFlight_ before lock A is released makes any concurrent StartNext see
        // Downloading() and return.
        inFlight_ = true;
    }
    // The tag comes back as info.requestId, and Update and OnData compare it with currentCity_.
    client_->RequestGet(url, tag, 0, 1);
}

// Callers check client_ before calling this.
bool CBVIDDataVMP::Downloading() { return inFlight_ || client_->IsBusy(); }

void CBVIDDataVMP::CancelCurrent() {
    if (client_) client_->CancelRequest();
    inFlight_ = false;
    ClearHeaderState();
}

void CBVIDDataVMP::ClearHeaderState() {
    headerHave_ = 0;
    headerTaken_ = false;
    replyJudged_ = false;
    replyCheckCode_.Empty();
}

int CBVIDDataVMP::Update(_tavin_vi::CVHttpClient* client, int event, void* data, int length,
                         const _tavin_vi::tagHttpEventInfo& info) {
    // A data event starts the next mission only when OnData returns -1. A completion always tries
    // to start the next mission, and StartNext returns at once if one is still running.
    if (client != client_ || info.requestType != kRequestType) return 0;
    switch (event) {
        case _tavin_vi::kVHttpEventData:
            // A reply refused or not saved was cancelled: the next mission (its retry) starts.
            if (OnData(event, data, length, info.requestId) < 0) StartNext();
            return 1;
        case _tavin_vi::kVHttpEventComplete:
            OnData(event, data, length, info.requestId);
            StartNext();
            return 1;
        case _tavin_vi::kVHttpEventNetworkError:
        case _tavin_vi::kVHttpEventDataError:
        case _tavin_vi::kVHttpEventResourceChanged:
        case _tavin_vi::kVHttpEventRangeIgnored:
        case _tavin_vi::kVHttpEventTimeOut: {
            {
                CBVDBScopedLock hold(&lockA_);
                // An error from a request whose tag is no longer currentCity_ only lets the queue
                // move on.
                if (info.requestId == currentCity_) {
                    inFlight_ = false;
                    if (current_.IsValid()) OnError(false);
                }
            }
            StartNext();
            return 1;
        }
        default:
            return 0;
    }
}

// Returns -1 for a stale tag, a missing client, an invalid mission, a 404 status, a refused reply,
// a failed save, or a finished file whose digest fails. Steps run under lock A.
int CBVIDDataVMP::OnData(int event, const void* data, int length, int tag) {
    CBVDBScopedLock hold(&lockA_);
    if (tag != currentCity_ || !client_) return -1;
    // The reply is taken before anything it brings shows, so whoever sees that may start another.
    if (event == _tavin_vi::kVHttpEventComplete) inFlight_ = false;
    if (!current_.IsValid() || client_->GetStatusCode() == kNotFound) return -1;
    if (!replyJudged_) {
        replyJudged_ = true;
        const uint32_t held = current_.received;
        // Only a range that continues the partial file is appended; a whole file restarts it.
        if (!current_.PrepareForReply(folder_, client_->GetStatusCode(), client_->GetRangeStart())) {
            CancelCurrent();
            OnError(false);
            return -1;
        }
        // Example: 5000 bytes were held but the server sent the whole file, so received changed.
        // The header bytes read from the partial file are then dropped, and the header is rebuilt
        // from the reply.
        if (current_.received != held) headerHave_ = 0;
        client_->GetCheckCode(replyCheckCode_);
    }
    const bool finished = event == _tavin_vi::kVHttpEventComplete;
    const bool hasBytes = data && length > 0;
    if (hasBytes) TakeHeaderBytes(static_cast<const uint8_t*>(data), uint32_t(length));
    // Save is also called when there are no bytes, so that a completion with an empty last piece
    // still passes the finished flag.
    if (!current_.Save(folder_, hasBytes ? data : nullptr, hasBytes ? uint32_t(length) : 0, finished ? 1 : 0)) {
        CancelCurrent();
        return -1;
    }
    if (!finished) return 0;
    // The city is copied before the header state is cleared, and Verify reads that city's .dat_svc
    // file.
    const int32_t city = currentCity_;
    ClearHeaderState();
    if (!Verify(city)) {
        OnError(true);
        return -1;
    }
    retries_ = 0;
    readersStale_ = true;  // a reader of this city's previous file must not linger
    {
        CBVDBScopedLock list(&lockB_);
        // Flag 1 marks the city complete, so StartCity skips it from now on. The stored MD5 is
        // emptied.
        config_->trafficCities.SetFlag(1, city, 0);
        config_->trafficCities.SetMd5(CVString(), city, 1);
    }
    // City 0 is queued without sending, because Update calls StartNext after a completion returns.
    StartCity(0, false);
    return 0;
}

void CBVIDDataVMP::TakeHeaderBytes(const uint8_t* data, uint32_t length) {
    if (headerHave_ < kHeaderSize) {
        // take is the smaller of the piece and the bytes still missing from the header. With 100
        // bytes held and a 4096-byte piece, only kHeaderSize - 100 bytes are copied.
        const uint32_t take = length < kHeaderSize - headerHave_ ? length : kHeaderSize - headerHave_;
        std::memcpy(headerBytes_ + headerHave_, data, take);
        headerHave_ += take;
    }
    if (!headerTaken_ && headerHave_ == kHeaderSize) TakeHeader();
}

// headerTaken_ is set first, so the header is taken once per reply.
void CBVIDDataVMP::TakeHeader() {
    headerTaken_ = true;
    _OfflineFileHeader_ header;
    header.Init(headerBytes_, kHeaderSize);
    CBVDBScopedLock hold(&lockB_);
    CBVDCTraffic& list = config_->trafficCities;
    // At most six cities: a new one makes room by dropping the one used longest ago.
    if (!list.FindById(currentCity_) && list.GetCount() >= kMaxCities) {
        // The last entry of the list is the one dropped.
        DropCity(list.At(list.GetCount() - 1).id);
    }
    // A newer geometry version makes the files of every older one stale.
    for (int i = list.GetCount() - 1; i >= 0; --i) {
        const CBVDCTrafficRecord& record = list.At(i);
        if (record.id == currentCity_ || record.gv >= header.gv) continue;
        DropCity(record.id);
    }
    CBVDCTrafficRecord record;
    record.id = currentCity_;
    record.name = header.Name();
    record.bounds = header.bound;
    // Flag 0 lists the city as still downloading. The reply's check code is stored so that a
    // resumed request sends it back as CheckCode.
    record.flag = 0;
    record.fv = header.fv;
    record.gv = header.gv;
    record.md5 = replyCheckCode_;
    list.Add(record);
}

void CBVIDDataVMP::TakeBackCities() {
    CBVDCTraffic& list = config_->trafficCities;
    list.Load();
    // The loop walks backwards so that DropCity's removals do not shift records that have not been
    // visited yet.
    for (int i = list.GetCount() - 1; i >= 0; --i) {
        const CBVDCTrafficRecord& record = list.At(i);
        const bool usable = record.flag == 1 ? Verify(record.id)
                                             : CVFile::IsFileExist(folder_ + Decimal(record.id) + ".dat_seg");
        if (usable) continue;
        DropCity(record.id);
    }
}

// Fails when the .dat_svc file is missing or shorter than a header. The header's MD5 is lowercased
// and must equal the file digest exactly, and that digest must have 32 characters.
bool CBVIDDataVMP::Verify(int32_t city) {
    const CVString path = folder_ + Decimal(city) + ".dat_svc";
    CVFile file;
    uint8_t head[kHeaderSize];
    if (!file.Open(path, _tavin_vi::kVFileRead) || file.Read(head, kHeaderSize) != kHeaderSize) return false;
    file.Close();
    _OfflineFileHeader_ header;
    header.Init(head, kHeaderSize);
    CVString expected = header.Md5();
    expected.MakeLower();
    const CVString digest = BVIDOfflineFileDigest(path);
    return digest.GetLength() == 32 && digest == expected;
}

void CBVIDDataVMP::OnError(bool deleteFile) {
    ClearHeaderState();
    // With kAttempts 2, retries_ goes from 0 to 1 to 2, and the third failure in a row resets it
    // to 0 and gives the city up. A success also resets it.
    const bool retry = retries_ < kAttempts;
    retries_ = retry ? retries_ + 1 : 0;  // at the end the city is given up until chosen again
    // A finished file that failed its digest goes even then, so that it never serves tiles; a
    // city given up after a network error keeps its partial file to resume from.
    if (!retry && !deleteFile) return;
    if (deleteFile)
        CVFile::Remove(current_.FinishedPath(folder_));
    else
        current_.RemovePartial(folder_);
    readersStale_ = true;
    {
        CBVDBScopedLock hold(&lockB_);
        config_->trafficCities.Remove(currentCity_);
    }
    // The mission goes back to the head, and since its partial file was removed, it asks again
    // from byte 0.
    if (retry) queue_.AddHead(MissionOf(currentCity_));
}

bool CBVIDDataVMP::DeleteFiles(int32_t city) {
    readersStale_ = true;
    bool gone = true;
    for (const char* suffix : {".dat_svc", ".dat_seg"}) {
        const CVString path = folder_ + Decimal(city) + suffix;
        // A file that does not exist counts as gone.
        if (CVFile::IsFileExist(path) && !CVFile::Remove(path)) gone = false;
    }
    return gone;
}

void CBVIDDataVMP::DropCity(int32_t city) {
    DeleteFiles(city);
    config_->trafficCities.Remove(city);
}

void CBVIDDataVMP::DeleteAllCities() {
    CBVDCTraffic& list = config_->trafficCities;
    for (int i = 0; i < list.GetCount(); ++i) DeleteFiles(list.At(i).id);
    list.RemoveAll();
}

// Lock A is released before C and B are taken, which keeps the order C, A, B.
void CBVIDDataVMP::CancelAll() {
    {
        CBVDBScopedLock hold(&lockA_);
        CancelCurrent();
    }
    CBVDBScopedLock keys(&lockC_);
    servedKeys_.RemoveAll();
    readers_.Clear();
    CBVDBScopedLock hold(&lockB_);
    if (config_) DeleteAllCities();
}

int CBVIDDataVMP::ReadOffline(const CVString& key, uint8_t** outData, int* outLength) {
    if (!outData || !outLength) return 0;
    *outData = nullptr;
    *outLength = 0;
    CBVDBScopedLock keys(&lockC_);
    // exchange clears the flag, so the readers are closed once for each time it is set.
    if (readersStale_.exchange(false)) readers_.Clear();
    {
        CBVDBScopedLock hold(&lockB_);
        readers_.Read(key, outData, outLength);
    }
    // Only keys that actually got data are remembered as served.
    if (*outData) servedKeys_.SetAt(key, key);
    return 0;
}

void CBVIDDataVMP::CopyCities(_tavin_vi::CVArray<CBVDCTrafficRecord>& out) {
    out.RemoveAll();
    CBVDBScopedLock hold(&lockB_);
    if (!config_) return;
    for (int i = 0; i < config_->trafficCities.GetCount(); ++i) out.Add(config_->trafficCities.At(i));
}

void CBVIDDataVMP::KeyChanged(const CVString& key) {
    {
        CBVDBScopedLock keys(&lockC_);
        CVString held;
        // A key that was never served from a file changes nothing.
        if (!servedKeys_.Lookup(key, held)) return;
        servedKeys_.RemoveAll();
        {
            CBVDBScopedLock hold(&lockA_);
            // The served keys are already cleared at this point. While a download runs the files
            // are kept, and the selected city is still asked for after the locks are released.
            if (client_ && Downloading()) return;
        }
        readers_.Clear();
        CBVDBScopedLock hold(&lockB_);
        if (config_) DeleteAllCities();
    }
    StartCity(selectedCity_, true);
}

}  // namespace _tavin_framework
