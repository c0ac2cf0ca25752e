// The traffic query object: which traffic tiles cover a view (the 400 nearest its centre),
// loading the missing and expired ones, and the decoded tiles and event labels as entity
// sets.
#pragma once

#include <cstdint>

#include "framework/data/geo/BVDBEntiySet.h"
#include "framework/data/traffic/BVIDDataset.h"
#include "vi/vos/VGeometry.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

class CBVDCConfig;

// One row of the traffic level table: the display levels it serves, the data level of its
// local coordinates and its square tile side in plane units.
struct tagBVDETrafficRow {
    int minLevel;
    int maxLevel;
    int dataLevel;
    int32_t width;
};

// The tiles of the row serving level that meet rect (clipped to the world square of
// +-2^25), at most those within 32 tiles of the rectangle's centre: identifiers of data type
// 16 with tile numbers, bound, row, base, coordinate and requested level. False when the
// level has no row or nothing is left.
bool BVDETrafficEnumerate(int level, const _tavin_vi::CVRect& rect, _tavin_vi::CVArray<CBVDBID>& out);
const tagBVDETrafficRow* BVDETrafficRowOf(int level);

// Used on the map control's data thread (Command from the map control's). The entity set
// lists entities of the dataset's caches; they hold until the next entity-set call.
class CBVDETrafficQuery {
public:
    static constexpr int kMaxIDs = 400;

    CBVDETrafficQuery();
    CBVDETrafficQuery(const CBVDETrafficQuery&) = delete;
    CBVDETrafficQuery& operator=(const CBVDETrafficQuery&) = delete;

    // 0 for an empty cfgRoot, vmpRoot or tmpRoot, a null configuration or buffer, or a
    // negative capacity; otherwise resets and returns the dataset's Init.
    int Init(const _tavin_vi::CVString& cfgRoot, const _tavin_vi::CVString& vmpRoot, const _tavin_vi::CVString& tmpRoot,
             const _tavin_vi::CVString& tmpPast, CBVDCConfig* config, _tavin_vi::CVBuffer* buffer, int eventCapacity,
             int tileCapacity, int storeA, int storeB, int itsTmpMax);
    void Reset();

    // The tiles of the view at level into out (which must be empty), sorted by distance from
    // the view's centre, at most 400. The same level and bound as the last call, with no tile
    // of the last list expired, give the last list again. With load, tiles not held or
    // expired are asked for, and out holds only tiles held with a time stamp. margin and
    // outRect are not used by traffic.
    int QueryIDs(int level, const _tavin_vi::tagQuadrangle* view, _tavin_vi::CVArray<CBVDBID>& out, int load, int margin,
                 _tavin_vi::CVRect* outRect);
    // Traffic has no stand-ins: 1 with out emptied when the view is usable and ids empty.
    int GetFallbackIDs(int level, const _tavin_vi::tagQuadrangle* view, _tavin_vi::CVArray<CBVDBID>& ids,
                       _tavin_vi::CVArray<CBVDBID>& out);
    // The decoded tiles with layers, level-filtered for each identifier's requested level;
    // null when none has any.
    CBVDBEntiySet* GetEntitySet(const CBVDBID* ids, int count);
    // The event labels of the view's rectangle at level; the set may be empty.
    CBVDBEntiySet* GetEventEntitySet(int level, const _tavin_vi::CVRect& rect);
    int Command(int id, void* param, void* out);
    // History traffic of a weekday and hour (both 0: real-time); the next query starts afresh.
    void SetRequestParam(uint32_t week, uint32_t hour);

    CBVIDDataset& GetDataset() { return dataset_; }

private:
    CBVDCConfig* config_ = nullptr;
    uint16_t lastLevel_ = 0;
    _tavin_vi::CVRect lastBound_;
    _tavin_vi::CVArray<CBVDBID> lastIDs_;
    CBVDBEntiySet entitySet_;
    _tavin_vi::CVBuffer* buffer_ = nullptr;
    CBVIDDataset dataset_;  // after the entity set: its caches hand entities to the set
};

}  // namespace _tavin_framework
