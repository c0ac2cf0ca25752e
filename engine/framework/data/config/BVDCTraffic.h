// The offline traffic city list (offlinetraffic.cfg): the cities whose traffic geometry is
// downloaded as one offline file, and which of them serves a tile.
#pragma once

#include <cstdint>

#include "vi/vos/VGeometry.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

struct CBVDCTrafficRecord {
    int32_t id = 0;
    _tavin_vi::CVString name;
    _tavin_vi::CVRect bounds;  // plane units, top above bottom
    int32_t flag = 0;          // 1: the offline file is complete
    int32_t fv = 11;           // versions from the offline file's header
    int32_t gv = 0;
    _tavin_vi::CVString md5;   // sent back when a download resumes
};

// Records most recently used first. No lock of its own: the offline traffic downloads use it
// under their lock. The file is written after each change and read back at the downloads'
// start; it lives in the root the downloads give it (nothing is written while the root is
// empty).
class CBVDCTraffic {
public:
    void SetRoot(const _tavin_vi::CVString& root) { root_ = root; }
    const _tavin_vi::CVString& GetRoot() const { return root_; }

    // A record of a new id goes in front and the file is written: the count before, plus 1
    // when it was inserted and saved. A known id changes nothing.
    int Add(const CBVDCTrafficRecord& record);
    // 1 when the file was written: the list form, one record per city, then a zero byte.
    int Save();
    // The records of the root's file in place of the list: 1 when it was read or is missing
    // (an empty list); 0 (an empty list) for a file that does not read as a list. Elements
    // without a number "id" are passed over.
    int Load();
    // 0 when no record has the id; else Save's result when save is set, or 1.
    int SetFlag(int32_t flag, int32_t id, int save);
    int SetMd5(const _tavin_vi::CVString& md5, int32_t id, int save);
    // The first record of the id, or null; good until the list next changes.
    CBVDCTrafficRecord* FindById(int32_t id);
    _tavin_vi::CVString GetMd5(int32_t id) const;
    // Save's result.
    int Remove(int32_t id);
    int RemoveAll();
    // The city whose file serves a traffic tile of that base level: 0 for levels 6-9; for
    // 10-20 the first listed city (not id 0) whose bounds meet the tile, moved to the front;
    // -1 for other levels and when none does.
    int32_t FindCity(int level, int32_t tileX, int32_t tileY);

    int GetCount() const { return records_.GetSize(); }
    const CBVDCTrafficRecord& At(int i) const { return records_[i]; }

private:
    int IndexOf(int32_t id) const;

    _tavin_vi::CVString root_;
    _tavin_vi::CVArray<CBVDCTrafficRecord> records_;
};

// The plane square of a traffic tile by the base level of its row: 8192 units from level
// 16, 16384 for 10-15, then 131072, 262144, 524288 and 1048576 for 9 down to 6; 0 outside
// 6-20.
int32_t BVDCTrafficTileSize(int baseLevel);

}  // namespace _tavin_framework
