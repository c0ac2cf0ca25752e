#include "framework/data/config/BVDCUpdateCheck.h"

#include <atomic>

#include "framework/data/config/BVDCConfig.h"
#include "vi/vos/vsi/posix/VFile.h"
#include "vi/vos/vsi/posix/VMsg.h"

using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

// The configuration items, in the order their downloads go to the head of the queue (so
// they run the other way round: the directory first).
struct Item {
    uint32_t missionType;
    int configCommand;  // the store's take-over
    int32_t tagBVDCVersionSet::*version;
    bool counted;       // a style or the pack: 65289/13 waits for it
};
constexpr Item kItems[] = {
    {6, CBVDCConfig::kTakeOverSatelliteStyle, &tagBVDCVersionSet::doms, true},
    {5, CBVDCConfig::kTakeOverTrafficStyle, &tagBVDCVersionSet::itss, true},
    {4, CBVDCConfig::kTakeOverMapStyle, &tagBVDCVersionSet::maps, true},
    {14, CBVDCConfig::kVerifyResPack, &tagBVDCVersionSet::v_rsc, true},
    {3, CBVDCConfig::kTakeOverHotcity, &tagBVDCVersionSet::h, false},
    {2, CBVDCConfig::kTakeOverDirectory, &tagBVDCVersionSet::c, false},
};

const Item* FindItem(uint32_t missionType) {
    for (const Item& item : kItems)
        if (item.missionType == missionType) return &item;
    return nullptr;
}

void Post(int subCode, int64_t lparam) { _tavin_vi::CVMsg::PostMessage(kBVDCUpdateMessage, subCode, lparam, nullptr); }

}  // namespace

int CBVDCUpdateCheck::MakeVersionMission(CBVDBMission& out) const {
    CVString ids, versions;
    config_.userdat.GetIdVersionLists(ids, versions);
    return config_.version.MakeMission(out, ids, versions);
}

int CBVDCUpdateCheck::OnVersionReply(int statusCode, const void* data, uint32_t length, CBVDBMissionQueue& queue) {
    if ((statusCode != 0 && statusCode != 200 && statusCode != 206) || !data || length == 0) return -1;
    CBVDCVersion& version = config_.version;
    _tavin_vi::CVArray<CBVDCUserdatElement> cityUpdates;
    if (version.ParseReply(data, length, cityUpdates) != 0) return -1;

    pendingStyles_ = 0;
    if (version.server.d != version.local.d) {
        // The temporary store reads the data version on the data thread meanwhile.
        std::atomic_ref<int32_t>(version.local.d).store(version.server.d, std::memory_order_relaxed);
        version.Save();
    }
    int queued = 0;
    for (const Item& item : kItems) {
        if (version.server.*item.version == version.local.*item.version) continue;
        CBVDBMission mission;
        switch (item.missionType) {
            case 2: config_.directory.MakeMission(mission); break;
            case 3: config_.hotcity.MakeMission(mission); break;
            case 4: config_.mapStyle.MakeMission(mission); break;
            case 5: config_.trafficStyle.MakeMission(mission); break;
            case 6: config_.satelliteStyle.MakeMission(mission); break;
            default: config_.resPack.MakeMission(mission, version); break;
        }
        // These queries name no version, so an old partial file could be of another one; the
        // pack's mission asks for the version of its partial file and keeps it.
        if (item.missionType == 2 || item.missionType == 3) mission.RemovePartial(config_.directory.GetRoot());
        else if (item.missionType != 14) mission.RemovePartial(config_.mapStyle.GetPath());
        queue.AddHead(mission);
        ++queued;
        if (item.counted) ++pendingStyles_;
    }
    ApplyCityUpdates(cityUpdates);
    return queued;
}

void CBVDCUpdateCheck::ApplyCityUpdates(const _tavin_vi::CVArray<CBVDCUserdatElement>& updates) {
    switch (config_.userdat.ApplyUpdateInfo(updates)) {
        case 1: Post(kBVDCVersionReplyApplied, config_.version.server.date); break;
        case 0: Post(kBVDCVersionReplyApplied, -1); break;
        default: break;  // the records could not be saved
    }
}

int CBVDCUpdateCheck::OnItemDownloaded(uint32_t missionType) {
    const Item* item = FindItem(missionType);
    if (!item) return 0;
    CVString download;
    switch (missionType) {
        case 2: download = config_.directory.DownloadPath(); break;
        case 3: download = config_.hotcity.DownloadPath(); break;
        case 4: download = config_.mapStyle.DownloadPath(); break;
        case 5: download = config_.trafficStyle.DownloadPath(); break;
        case 6: download = config_.satelliteStyle.DownloadPath(); break;
        default: download = config_.resPack.DownloadPath(); break;
    }
    // The records take "no download" for success; here it means nothing arrived to install.
    if (!_tavin_vi::CVFile::IsFileExist(download)) return 0;
    if (!config_.Command(item->configCommand, nullptr, nullptr)) return 0;
    CBVDCVersion& version = config_.version;
    version.local.*item->version = version.server.*item->version;
    version.Save();
    if (item->counted && pendingStyles_ > 0 && --pendingStyles_ == 0) Post(kBVDCStylesTakenOver, 0);
    return 1;
}

}  // namespace _tavin_framework
