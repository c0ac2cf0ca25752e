// One offline city record of DVUserdat.cfg: what the device holds of the city, what the
// server offers, the city's bounds and its download state; its text form and its download.
#pragma once

#include <cstdint>

#include "framework/data/mission/BVDBMission.h"
#include "vi/vos/VGeometry.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_vi {
struct VJson;
}

namespace _tavin_framework {

class CBVDCDirectoryRecord;
struct CBVMDInfo;

// Download states of an offline city (the local element's d).
enum : int32_t {
    kBVDCCityNone = -1,
    kBVDCCityDownloading = 1,
    kBVDCCityWaiting = 2,
    kBVDCCityPaused = 3,
    kBVDCCityFinished = 4,     // file present and verified
    kBVDCCityCheckFailed = 5,  // the downloaded file failed its digest
    kBVDCCityNetworkError = 6,
    kBVDCCityWriteFailed = 7,  // also: stopped with reason 2
    kBVDCCityStopped = 8,      // stopped with reason 1
};

// One side (device or server) of an offline city record; also one "extend" entry of a
// version reply (id, version, size).
struct CBVDCUserdatElement {
    void Reset() { *this = CBVDCUserdatElement(); }

    int32_t i = 0;  // city id
    _tavin_vi::CVString n;
    _tavin_vi::CVString p;  // the city file's stem
    _tavin_vi::CVString h;
    int32_t l = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    int32_t v = 0;   // data version
    int32_t s = -1;  // size in bytes
    int32_t r = 0;   // downloaded percent
    int32_t u = 0;   // 1: a newer version is offered
    int32_t d = -1;  // download state
};

// A plain value. Only records of format 1000 are downloaded or have files; the stem p names
// files only when it is a plain name (it comes from the server's directory).
class CBVDCUserdatRecord {
public:
    static constexpr int32_t kFormat = 1000;

    // The directory's city (names, place, bounds, its version and size) on both sides, in
    // no download state.
    static CBVDCUserdatRecord FromDirectory(const CBVDCDirectoryRecord& city);

    // Reads a record object: every member but "fm" is required and must have its JSON type
    // (the names texts, the rest numbers). 1, or 0 with the record left as far as it was read.
    int Parse(_tavin_vi::VJson* object);
    // The record's JSON text (the local members, the server members, the bounds); texts are
    // escaped, and a record of another format carries its "fm".
    _tavin_vi::CVString Serialize() const;
    // The city file download (type 8, named after p), asking for the local version when an
    // update is pending, else 0: 1, or 0 for another format or a stem that is no plain name.
    int MakeMission(CBVDBMission& out) const;
    // Deletes directory + p + ".dat", its partial and its finished download: 1, or 0 for an
    // empty directory, another format or a stem that is no plain name.
    int RemoveFiles(const _tavin_vi::CVString& directory) const;
    // A finished city is at 100 percent; an update is pending when the server offers another
    // version. 0 for another format, else 1.
    int Refresh();
    // The offered version becomes the one to fetch: local version and size from the server's,
    // progress 0, no update pending.
    void TakeOverUpdate();
    // The city file with this header and length is in place: its version, size and area,
    // 100 percent, finished, no update pending.
    void SetInstalled(const CBVMDInfo& header, uint32_t length);

    bool IsUpdatePending() const { return local.u != 0; }
    // p + ".dat", the city file's name in the vector-map directory.
    _tavin_vi::CVString FileName() const;

    CBVDCUserdatElement local;
    CBVDCUserdatElement server;
    _tavin_vi::CVRect bounds;  // plane units, top above bottom
    int32_t fm = kFormat;
};

}  // namespace _tavin_framework
