// The update check of the configuration items, run by the vector-map loader when it starts:
// one version query, then a download of every item whose version changed, each taken over
// by its record when it finishes.
#pragma once

#include <cstdint>

#include "framework/data/mission/BVDBMission.h"
#include "framework/data/offline/BVDCUserdatRecord.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

class CBVDCConfig;

// Engine message of data and style updates, and the sub-codes (wparam) posted here.
constexpr uint32_t kBVDCUpdateMessage = 65289;
constexpr int kBVDCVersionReplyApplied = 4;  // lparam: the reply's date, or -1
constexpr int kBVDCStylesTakenOver = 13;     // lparam: 0

// Lives with the loader, which calls it under its own lock.
class CBVDCUpdateCheck {
public:
    explicit CBVDCUpdateCheck(CBVDCConfig& config) : config_(config) {}

    // The version query, naming the offline cities and their versions: 1.
    int MakeVersionMission(CBVDBMission& out) const;
    // The finished version query. Used only for status 0, 200 or 206 with a body the
    // version record can parse; then: a new data version is recorded and saved; every item
    // whose server version differs is queued at the head of queue, in the order satellite
    // style, traffic style, map style, resource pack, hot cities, city directory (so the
    // directory runs first); the styles and the pack are counted; the "extend" entries go to
    // the offline city records and 65289/4 is posted. Returns the number of missions queued,
    // or -1 when the reply was not used.
    int OnVersionReply(int statusCode, const void* data, uint32_t length, CBVDBMissionQueue& queue);
    // A configuration download of this mission type (2-6, 14) has been saved as "_svc": its
    // record takes it over. On success the item's local version becomes the server's and is
    // saved, and once every counted item is in, 65289/13 is posted. 1, or 0 when the take-over
    // failed or there was no download to take over (the version stays, so the next check
    // asks again).
    int OnItemDownloaded(uint32_t missionType);
    // The server's offers for the offline cities (a reply's "extend" entries, or the loader's
    // command 203) taken over by their records: 65289/4 with the reply's date, or with -1 when
    // no city matched; nothing is posted when the records could not be saved.
    void ApplyCityUpdates(const _tavin_vi::CVArray<CBVDCUserdatElement>& updates);

    int GetPendingStyles() const { return pendingStyles_; }

private:
    CBVDCConfig& config_;
    int pendingStyles_ = 0;
};

}  // namespace _tavin_framework
