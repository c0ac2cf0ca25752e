// The loader's HTTP events: replies judged, city files written through with their progress,
// configuration files and the version reply gathered and handed to the update check.
#include <algorithm>
#include <cstring>

#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/config/BVDCUpdateCheck.h"
#include "framework/data/offline/BVMDDataVMP.h"

using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

constexpr uint32_t kVersionMission = 1;
constexpr uint32_t kCityMission = 8;
constexpr uint32_t kPackMission = 14;
constexpr uint32_t kReceiveStep = 1024;
// A reported total at or below this is no city file: size and percent stay as they were.
constexpr int kSmallestCityFile = 4096;

enum SubCode : int { kProgress = 8, kNetworkError = 10, kCityDownloaded = 12, kListChanged = 0, kWriteFailed = -1 };

}  // namespace

int CBVMDDataVMP::Update(_tavin_vi::CVHttpClient* client, int event, void* data, int length,
                         const _tavin_vi::tagHttpEventInfo& info) {
    if (client != client_ || info.requestType != kRequestType) return 1;
    CBVDBScopedLock hold(&missionLock_);
    CBVDCConfig* config = Config();
    if (!config) return 1;
    CBVDBScopedLock cities(&config->userdat.GetLock());
    if (event == _tavin_vi::kVHttpEventResourceChanged) {
        if (OnResourceChanged(info.requestId)) StartNextMission();
        return 1;
    }
    if (info.requestId != requestNumber_ || current_.type == CBVDBMission::kNone) return 1;
    if (!data) length = 0;  // events without data carry the request id there
    bool ended = false;
    switch (event) {
        case _tavin_vi::kVHttpEventData:
        case _tavin_vi::kVHttpEventComplete: {
            const bool last = event == _tavin_vi::kVHttpEventComplete;
            ended = current_.type == kCityMission ? OnCityData(data, length, last) : OnFileData(data, length, last);
            if (ended) FinishCurrent();
            break;
        }
        case _tavin_vi::kVHttpEventNetworkError:
        case _tavin_vi::kVHttpEventSendError:
        case _tavin_vi::kVHttpEventDataError:
        case _tavin_vi::kVHttpEventRangeIgnored:
        case _tavin_vi::kVHttpEventTimeOut:
            OnFailure();
            ended = true;
            break;
        default: break;
    }
    if (ended) StartNextMission();
    return 1;
}

bool CBVMDDataVMP::JudgeReply() {
    if (judged_) return true;
    judged_ = true;
    return current_.PrepareForReply(FolderOf(current_.type), client_->GetStatusCode(), client_->GetRangeStart()) == 1;
}

bool CBVMDDataVMP::Gather(const void* data, int length) {
    if (uint64_t(received_.GetSize()) + uint32_t(length) > uint64_t(_tavin_vi::CVHttpClient::kMaxBodyBytes)) return false;
    uint8_t* into = received_.GetAppendBuffer(uint32_t(length), kReceiveStep);
    if (!into) return false;
    std::memcpy(into, data, size_t(length));
    received_.SetSize(received_.GetSize() + uint32_t(length));
    return true;
}

bool CBVMDDataVMP::OnCityData(const void* data, int length, bool last) {
    CBVDCUserdatRecord* city = CurrentCity();
    if (!city) {  // the city left the list
        CancelCurrent();
        return true;
    }
    // Anything but the file (a 204 "no content" too) ends the download as a failure, which a
    // restart of the failed cities takes up again.
    const int status = client_->GetStatusCode();
    if ((status != 200 && status != 206) || !JudgeReply()) {
        CancelCurrent();
        CityFailed(city, kBVDCCityNetworkError);
        return true;
    }
    if (length > 0) {
        if (!current_.Save(vmpRoot_, data, uint32_t(length), 0)) {
            CancelCurrent();
            CityFailed(city, kBVDCCityWriteFailed);
            return true;
        }
        current_.received += uint32_t(length);
        ReportProgress(*city);
    }
    if (!last) return false;
    // A reply cut short is no city file: the partial file waits for a resume.
    const int total = client_->GetTotalSize();
    if (total > 0 && current_.received != uint32_t(total)) {
        CityFailed(city, kBVDCCityNetworkError);
        return true;
    }
    if (current_.Save(vmpRoot_, nullptr, 0, 1)) {
        city->local.r = 100;
        if (Config()->userdat.Save()) Post(kCityDownloaded, city->local.i);
    } else {
        city->local.d = kBVDCCityPaused;
        SaveCities();
    }
    Post(kListChanged, city->local.i);
    return true;
}

void CBVMDDataVMP::ReportProgress(CBVDCUserdatRecord& city) {
    const int total = client_->GetTotalSize();
    if (total <= kSmallestCityFile) return;
    city.local.s = total;
    // In 64 bits: held * 100 overflows 32 bits from 43 MB on.
    const int percent = int(std::min<uint64_t>(100, uint64_t(current_.received) * 100 / uint32_t(total)));
    if (percent == city.local.r) return;
    city.local.r = percent;
    const uint32_t now = tick_();
    const uint32_t interval = uint32_t(reportInterval_);
    if (reported_ && interval > 0 && now - lastReport_ < interval && percent < 100) return;
    // The list goes to disk with the first report of a request, then at most every three
    // intervals; before the report, so a listener finds it there.
    if (!reported_ || now - lastSave_ >= 3 * interval) {
        SaveCities();
        lastSave_ = now;
    }
    // The id goes above the percent as unsigned bits (ids from 32768 on set the top bit).
    Post(kProgress, int64_t(uint32_t(percent) | uint32_t(city.local.i) << 16));
    reported_ = true;
    lastReport_ = now;
}

bool CBVMDDataVMP::OnFileData(const void* data, int length, bool last) {
    const int status = client_->GetStatusCode();
    const bool usable = status == 0 || status == 200 || status == 206;
    const CVString folder = FolderOf(current_.type);
    if (current_.type == kPackMission) {
        // The pack is written through, so a later run resumes it.
        if (length > 0) {
            if (!usable || !JudgeReply() || !current_.Save(folder, data, uint32_t(length), 0)) {
                CancelCurrent();
                return true;
            }
            current_.received += uint32_t(length);
        }
        if (!last) return false;
        if (usable && current_.received > 0 && current_.Save(folder, nullptr, 0, 1))
            updateCheck_->OnItemDownloaded(kPackMission);
        return true;
    }
    // A gzip reply's last event carries the whole inflated body.
    if (last && length > 0 && client_->IsGzipResponse()) received_.GetBuffer(uint32_t(length));
    if (length > 0 && !Gather(data, length)) {
        CancelCurrent();
        return true;
    }
    if (!last) return false;
    const uint32_t size = received_.GetSize();
    if (current_.type == kVersionMission) {
        updateCheck_->OnVersionReply(status, received_.GetData(), size, queue_);
    } else if (usable && size > 0 && JudgeReply() && current_.Save(folder, received_.GetData(), size, 1)) {
        updateCheck_->OnItemDownloaded(current_.type);
    }
    return true;
}

void CBVMDDataVMP::OnFailure() {
    if (current_.type == kPackMission) current_.RemovePartial(FolderOf(kPackMission));
    if (CBVDCUserdatRecord* city = CurrentCity()) CityFailed(city, kBVDCCityNetworkError);
    failed_.mission = current_;
    failed_.request = requestNumber_;
    failed_.resent = resent_;
    FinishCurrent();
}

bool CBVMDDataVMP::OnResourceChanged(int requestId) {
    if (failed_.mission.type == CBVDBMission::kNone || requestId != failed_.request) return false;
    CBVDBMission changed = failed_.mission;
    failed_.mission.Reset();
    const CVString folder = FolderOf(changed.type);
    if (!folder.IsEmpty()) changed.RemovePartial(folder);
    if (failed_.resent) return false;
    resend_ = changed;
    queue_.AddHead(changed);
    if (changed.type != kCityMission) return true;
    if (CBVDCUserdatRecord* city = Config()->userdat.FindByName(changed.fileName)) {
        city->local.d = kBVDCCityWaiting;
        SaveCities();
        Post(kListChanged, city->local.i);
    }
    return true;
}

void CBVMDDataVMP::CityFailed(CBVDCUserdatRecord* city, int32_t state) {
    if (!city) return;
    city->local.d = state;
    SaveCities();
    if (state == kBVDCCityNetworkError) {
        Post(kNetworkError, city->local.i);
        return;
    }
    Post(kListChanged, city->local.i);
    Post(kWriteFailed, city->local.i);
}

}  // namespace _tavin_framework
