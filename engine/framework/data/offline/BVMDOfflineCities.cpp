// The loader's offline city list operations: add, start, update, pause, remove, pause all,
// restart by kind and stop all. Each runs under the mission lock and the records' lock,
// saves the list when it changed, starts the next mission where one was queued and reports
// the change (65289 / 0).
#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/offline/BVMDDataVMP.h"
#include "framework/data/vmap/BVMDCityFile.h"
#include "vi/vos/vsi/posix/VFile.h"

using _tavin_vi::CVArray;
using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

// The mission type of a city file download; removals below pass it with a file name, so missions
// of other types in the queue stay.
constexpr uint32_t kCityMission = 8;
enum SubCode : int { kListChanged = 0, kCitiesAdded = 9 };
// The id reported with sub-code 0 when several cities changed in one command.
constexpr int64_t kBulkChange = -1;

// Downloading or waiting in the queue; StopAll, and restart kinds 0 and 1, use it to tell a city
// still in progress.
bool IsRunning(const CBVDCUserdatRecord& city) {
    return city.local.d == kBVDCCityDownloading || city.local.d == kBVDCCityWaiting;
}

}  // namespace

// The save's result is dropped; callers run after Init, with the configuration set.
void CBVMDDataVMP::SaveCities() { Config()->userdat.Save(); }

// A record that yields no mission is not queued. Removing any queued mission for the same file
// first keeps one entry per city, now at the tail.
void CBVMDDataVMP::QueueCity(const CBVDCUserdatRecord& city) {
    CBVDBMission mission;
    if (!city.MakeMission(mission)) return;
    queue_.Remove(mission.fileName, kCityMission);
    queue_.AddTail(mission);
}

// Under the frame lock, so a lookup never meets the reader half reset; only the reader open on
// this name is closed.
void CBVMDDataVMP::ResetReaderIfOpen(const CVString& p) {
    CBVDBScopedLock hold(&frameLock_);
    if (frame_.GetName() == p) frame_.Reset();
}

void CBVMDDataVMP::TakeOverUpdate(CBVDCUserdatRecord& city) {
    city.TakeOverUpdate();
    // The partial file holds bytes of the old version: resuming would splice two versions.
    if (BVMDIsPlainCityName(city.local.p)) _tavin_vi::CVFile::Remove(vmpRoot_ + city.FileName() + "_seg");
    // A reader still open on the city's file would go on serving the old version.
    ResetReaderIfOpen(city.local.p);
}

// The record is saved as waiting before StartNextMission runs, and the report goes out last, after
// the queue is moving.
void CBVMDDataVMP::Wait(CBVDCUserdatRecord& city) {
    city.local.d = kBVDCCityWaiting;
    QueueCity(city);
    SaveCities();
    StartNextMission();
    Post(kListChanged, city.local.i);
}

// Each plain-named leaf under the directory record ends up waiting: a new one is added, a finished
// one skipped, one being downloaded cancelled and queued afresh. Example: a region of three
// cities, one finished, queues two; the report carries the later id. 0 when nothing was queued.
int CBVMDDataVMP::AddCities(int directoryId) {
    CBVDCDirectoryRecord top;
    if (!Config()->directory.FindById(directoryId, top)) return 0;
    CVArray<const CBVDCDirectoryRecord*> leaves;
    CBVDCDirectoryRecord::CollectLeaves(&top, &leaves);
    CBVDCUserdat& cities = Config()->userdat;
    int lastId = 0;
    bool added = false;
    for (int i = 0; i < leaves.GetSize(); ++i) {
        const CBVDCDirectoryRecord& entry = *leaves[i];
        if (!BVMDIsPlainCityName(entry.p)) continue;  // a stem that cannot name a file
        CBVDCUserdatRecord* city = cities.FindById(entry.id);
        if (!city) {
            cities.Add(CBVDCUserdatRecord::FromDirectory(entry));
            // Looked up again to get the record as stored in the list after Add.
            city = cities.FindById(entry.id);
        } else if (city->local.d == kBVDCCityFinished) {
            continue;
        } else if (IsCurrent(*city)) {
            CancelCurrent();
        }
        city->local.d = kBVDCCityWaiting;
        QueueCity(*city);
        lastId = entry.id;
        added = true;
    }
    if (!added) return 0;
    SaveCities();
    StartNextMission();
    Post(kListChanged, kBulkChange);
    Post(kCitiesAdded, lastId);
    return 1;
}

int CBVMDDataVMP::StartCity(int id) {
    CBVDCUserdatRecord* city = Config()->userdat.FindById(id);
    // A finished city has nothing to fetch; one with an update pending goes through 205.
    if (!city || city->IsUpdatePending() || city->local.d == kBVDCCityFinished) return 0;
    // The city already downloading is left running and still answered with 1; a city in any other
    // state is set waiting and queued.
    if (!IsCurrent(*city)) Wait(*city);
    return 1;
}

int CBVMDDataVMP::UpdateCity(int id) {
    CBVDCUserdatRecord* city = Config()->userdat.FindById(id);
    if (!city || !city->IsUpdatePending()) return 0;
    // Cancelled first, so the running request writes no more of the old version into the partial
    // file removed next.
    if (IsCurrent(*city)) CancelCurrent();
    TakeOverUpdate(*city);
    Wait(*city);
    return 1;
}

int CBVMDDataVMP::PauseCity(int id) {
    CBVDCUserdatRecord* city = Config()->userdat.FindById(id);
    if (!city) return 0;
    // A finished city keeps its state, yet its queued mission and any running request still go.
    if (city->local.d != kBVDCCityFinished) city->local.d = kBVDCCityPaused;
    queue_.Remove(city->local.p, kCityMission);
    const bool cancelled = IsCurrent(*city);
    if (cancelled) CancelCurrent();
    SaveCities();
    // The client only needs a new mission when the paused city held it.
    if (cancelled) StartNextMission();
    Post(kListChanged, id);
    return 1;
}

// Queued missions go for every leaf, even one without a record. With report false the caller posts
// its own change.
int CBVMDDataVMP::RemoveCities(int directoryId, bool report) {
    CBVDCDirectoryRecord top;
    if (!Config()->directory.FindById(directoryId, top)) return 0;
    CVArray<const CBVDCDirectoryRecord*> leaves;
    CBVDCDirectoryRecord::CollectLeaves(&top, &leaves);
    CBVDCUserdat& cities = Config()->userdat;
    bool removed = false, cancelled = false;
    for (int i = 0; i < leaves.GetSize(); ++i) {
        queue_.Remove(leaves[i]->p, kCityMission);
        CBVDCUserdatRecord* city = cities.FindById(leaves[i]->id);
        if (!city) continue;
        if (IsCurrent(*city)) {
            CancelCurrent();
            cancelled = true;
        }
        ResetReaderIfOpen(city->local.p);
        cities.Remove(leaves[i]->id, 1);
        removed = true;
    }
    if (cancelled) StartNextMission();
    if (removed && report) Post(kListChanged, directoryId);
    return removed ? 1 : 0;
}

// Unlike RemoveCities, the reader is reset whatever file it has open. Always 1.
int CBVMDDataVMP::RemoveAllCities() {
    queue_.RemoveType(kCityMission);
    const bool cancelled = current_.type == kCityMission;
    if (cancelled) CancelCurrent();
    {
        CBVDBScopedLock hold(&frameLock_);
        frame_.Reset();
    }
    Config()->userdat.RemoveAll();
    Config()->wifiLog.Clear();  // the log belongs to the offline data that went
    if (cancelled) StartNextMission();
    Post(kListChanged, 0);
    return 1;
}

// StartNextMission skips missions of the paused type, so every queued city stays put while other
// missions go on; waiting cities keep their state.
int CBVMDDataVMP::PauseAll() {
    queue_.SetPausedType(kCityMission);
    if (CBVDCUserdatRecord* city = CurrentCity()) {
        // Back at the head, to resume from its partial file when the queue goes on.
        const CBVDBMission mission = current_;
        city->local.d = kBVDCCityPaused;
        CancelCurrent();
        queue_.AddHead(mission);
        SaveCities();
        StartNextMission();
    }
    Post(kListChanged, kBulkChange);
    return 1;
}

// An unknown kind picks nothing and gives 0. Example: kind 3 queues each city in network error at
// the tail, in list order.
int CBVMDDataVMP::RestartCities(int kind) {
    CBVDCUserdat& cities = Config()->userdat;
    bool changed = false;
    for (int i = 0; i < cities.GetCount(); ++i) {
        CBVDCUserdatRecord& city = *cities.GetAt(i);
        const int32_t state = city.local.d;
        bool picked = false;
        switch (kind) {
            case kRestartIdle: picked = !IsRunning(city) && state != kBVDCCityFinished && !city.IsUpdatePending(); break;
            case kRestartUpdates: picked = !IsRunning(city) && city.IsUpdatePending(); break;
            case kRestartStopped: picked = state == kBVDCCityStopped; break;
            case kRestartFailed: picked = state == kBVDCCityNetworkError; break;
            default: break;
        }
        if (!picked) continue;
        // Taken over before queueing, so the mission built fetches the new version from byte 0.
        if (kind == kRestartUpdates) TakeOverUpdate(city);
        city.local.d = kBVDCCityWaiting;
        QueueCity(city);
        changed = true;
    }
    if (!changed) return 0;
    SaveCities();
    StartNextMission();
    Post(kListChanged, kBulkChange);
    return 1;
}

int CBVMDDataVMP::StopAll(int reason) {
    queue_.RemoveType(kCityMission);
    const bool cancelled = current_.type == kCityMission;
    if (cancelled) CancelCurrent();
    // Reason 2 marks a write failure, 1 stopped, any other value paused; restart kind 2 later
    // picks up only reason 1.
    const int32_t stopped = reason == 2 ? kBVDCCityWriteFailed : reason == 1 ? kBVDCCityStopped : kBVDCCityPaused;
    CBVDCUserdat& cities = Config()->userdat;
    bool changed = false;
    for (int i = 0; i < cities.GetCount(); ++i) {
        CBVDCUserdatRecord& city = *cities.GetAt(i);
        if (!IsRunning(city)) continue;
        city.local.d = stopped;
        changed = true;
    }
    if (changed) SaveCities();
    // Other missions (the version check, configuration items) go on after a cancelled city
    // download, even when no record changed and 0 is returned.
    if (cancelled || changed) StartNextMission();
    if (changed) Post(kListChanged, kBulkChange);
    return changed ? 1 : 0;
}

}  // namespace _tavin_framework
