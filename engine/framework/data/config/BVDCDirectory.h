// The city directory (DVDirectory.cfg) and the hot-city list (DVHotcity.cfg): trees of city
// records read from cfgRoot and replaced whole when a newer download is taken over.
#pragma once

#include <cstdint>

#include "framework/data/config/BVDCDirectoryRecord.h"
#include "framework/data/mission/BVDBMission.h"
#include "vi/vos/VGeometry.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

// What the two lists share: the file, its versions and the top-level records, under a
// recursive lock held for every whole operation. Lookups hand out copies, so a take-over on
// the download thread never frees a record that a caller still reads.
class CBVDCCityList {
public:
    CBVDCCityList(const CBVDCCityList&) = delete;
    CBVDCCityList& operator=(const CBVDCCityList&) = delete;
    virtual ~CBVDCCityList() = default;

    // Reads root + name + ".cfg": 1, also for a missing file (empty list); 0 for a file of
    // 0 or 1 byte (deleted), unreadable text, a "fver" other than 1, a "dver" that is not a
    // number or "cities" that is not an array (the list stays empty).
    int Load(const _tavin_vi::CVString& root);
    // Takes the finished download (".cfg_svc") over: 1 when there is none or when it was
    // valid and replaced the current file (and was loaded); 0 when it is empty (deleted),
    // unreadable or of another "fver" (kept), or could not be moved.
    int TakeOver();
    // Versions 0, the records emptied.
    void Clear();

    uint32_t GetFileVersion() const;
    uint32_t GetDataVersion() const;
    _tavin_vi::CVString GetRoot() const;
    // A download of the list, asking with the data version held: 1.
    int MakeMission(CBVDBMission& out) const;
    // Copies of the top-level records, in file order.
    int GetRecords(_tavin_vi::CVArray<CBVDCDirectoryRecord>& out) const;

    _tavin_vi::CVString FilePath() const;      // root + name + ".cfg"
    _tavin_vi::CVString DownloadPath() const;  // the same + "_svc"

protected:
    // name is the file stem, also the mission's name.
    CBVDCCityList(const char* name, uint32_t missionType);
    // Runs with the lock held when the records are emptied.
    virtual void OnEmptied() {}

    const char* const name_;
    const uint32_t missionType_;
    uint32_t fver_ = 0;
    uint32_t dver_ = 0;
    _tavin_vi::CVString root_;
    _tavin_vi::CVArray<CBVDCDirectoryRecord> records_;
    mutable _tavin_vi::CVMutex lock_;

private:
    void EmptyLocked();
};

// The city directory: which cities exist, where they lie, and which data each offers.
class CBVDCDirectory : public CBVDCCityList {
public:
    // Data types of the query component.
    static constexpr int kVectorMap = 1;
    static constexpr int kTraffic = 16;
    static constexpr int kSatellite = 256;
    static constexpr int kHeatmapClass = 0x100000;

    CBVDCDirectory() : CBVDCCityList("DVDirectory", 2) {}

    // A copy of the first record with the id (depth first): 1, or 0 when none has it.
    int FindById(int id, CBVDCDirectoryRecord& out) const;
    // Copies of the records that match the key (ASCII letters lowered), parents before their
    // children, which are not searched once the parent matched; every top-level record for
    // an empty key. A repeated key gives the previous results without searching again.
    // Returns the number of results.
    int Search(const _tavin_vi::CVString& key, _tavin_vi::CVArray<CBVDCDirectoryRecord>& out);
    // Appends copies of the records of the level's class that overlap rect; 1 when out is
    // not empty. 0 for a null rect, a type the directory does not know, or a level outside
    // 6-20 (traffic) or 3-20 (the others).
    int QueryRecords(int type, int level, const _tavin_vi::CVRect* rect,
                     _tavin_vi::CVArray<CBVDCDirectoryRecord>& out) const;
    // 1 when a record of the view offers real-time traffic / satellite imagery.
    int HasTraffic(int level, const _tavin_vi::CVRect* rect) const;
    int HasSatellite(int level, const _tavin_vi::CVRect* rect) const;

private:
    void OnEmptied() override;
    // Pointers into the records, valid while the lock is held.
    int CollectLocked(int type, int level, const _tavin_vi::CVRect* rect,
                      _tavin_vi::CVArray<const CBVDCDirectoryRecord*>& out) const;

    _tavin_vi::CVString searchKey_;
    _tavin_vi::CVArray<CBVDCDirectoryRecord> results_;
};

// The hot-city list: records of the same form from their own file.
class CBVDCHotcity : public CBVDCCityList {
public:
    CBVDCHotcity() : CBVDCCityList("DVHotcity", 3) {}
};

}  // namespace _tavin_framework
