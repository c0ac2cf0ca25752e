/*
 * Turns a map view into the traffic tiles that cover it and hands the dataset's decoded tiles and
 * events back through one shared entity set. BVDETrafficEnumerate lists the grid cells of the
 * level's row under the clipped view bound. QueryIDs keeps the cells that meet the view's
 * quadrangle, sorts them by distance to the bound's centre and, when loading, swaps in the held
 * tiles' identifiers and asks the dataset for missing or expired ones. The last level, bound and
 * loaded list are remembered, so an unchanged view with nothing expired is answered without a new
 * walk.
 */
#include "framework/data/traffic/BVDETrafficQuery.h"

#include "framework/data/config/BVDCConfig.h"
#include "framework/data/tools/BVDBDistanceSort.h"
#include "framework/data/tools/BVDBHitTester.h"
#include "framework/data/traffic/BVIDTileRecord.h"

using _tavin_vi::CVArray;
using _tavin_vi::CVRect;
using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

constexpr int64_t kWorld = int64_t(1) << 25;
// The walk takes the tiles within this many of the centre's: the 400 nearest lie well inside.
constexpr int64_t kWalkReach = 32;

// Rows are searched in order and cover levels 6 to 20 without overlap; a row's index in this table
// becomes the identifier's dataLevel.
constexpr tagBVDETrafficRow kRows[] = {
    {17, 20, 18, 8192},  {16, 16, 18, 8192},  {15, 15, 18, 16384}, {14, 14, 18, 16384},
    {13, 13, 18, 16384}, {12, 12, 18, 16384}, {11, 11, 18, 16384}, {10, 10, 18, 16384},
    {9, 9, 15, 131072},  {8, 8, 14, 262144},  {7, 7, 13, 524288},  {6, 6, 12, 1048576},
};

// Floors for a positive b where / would truncate: FloorDiv(-1, 8192) is -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

const tagBVDETrafficRow* BVDETrafficRowOf(int level) {
    for (const tagBVDETrafficRow& row : kRows)
        if (level >= row.minLevel && level <= row.maxLevel) return &row;
    return nullptr;
}

bool BVDETrafficEnumerate(int level, const CVRect& rect, CVArray<CBVDBID>& out) {
    out.SetSize(0, CBVDETrafficQuery::kMaxIDs);
    const tagBVDETrafficRow* row = BVDETrafficRowOf(level);
    if (rect.IsRectEmpty() || !row) return false;
    // Clips to the world square; a rect wholly outside it leaves left >= right or bottom >= top
    // and lists nothing.
    const int64_t left = rect.left > -kWorld ? rect.left : -kWorld, right = rect.right < kWorld ? rect.right : kWorld;
    const int64_t bottom = rect.bottom > -kWorld ? rect.bottom : -kWorld, top = rect.top < kWorld ? rect.top : kWorld;
    if (left >= right || bottom >= top) return false;
    const int64_t w = row->width;
    // Cells counted from the world's left and bottom edges.
    int64_t firstColumn = FloorDiv(left + kWorld, w), lastColumn = FloorDiv(right - 1 + kWorld, w);
    // Subtracting 1 treats right and top as exclusive: at width 8192, a span from -kWorld to
    // -kWorld + 8192 covers column 0 only.
    int64_t firstRow = FloorDiv(bottom + kWorld, w), lastRow = FloorDiv(top - 1 + kWorld, w);
    const int64_t centreColumn = FloorDiv((left + right) / 2 + kWorld, w), centreRow = FloorDiv((bottom + top) / 2 + kWorld, w);
    // Clamping to 32 cells on each side of the centre cell bounds the walk to at most 65 by 65
    // cells.
    if (firstColumn < centreColumn - kWalkReach) firstColumn = centreColumn - kWalkReach;
    if (lastColumn > centreColumn + kWalkReach) lastColumn = centreColumn + kWalkReach;
    if (firstRow < centreRow - kWalkReach) firstRow = centreRow - kWalkReach;
    if (lastRow > centreRow + kWalkReach) lastRow = centreRow + kWalkReach;
    const int rowIndex = int(row - kRows);
    for (int64_t r = firstRow; r <= lastRow; ++r) {
        for (int64_t c = firstColumn; c <= lastColumn; ++c) {
            const int64_t x = c * w - kWorld, y = r * w - kWorld;
            CBVDBID id;
            id.dataType = kBVDataTypeTraffic;
            // x is a multiple of w, so the division is exact: column 0 of an 8192-wide row gives
            // -4096, stored as its two's-complement bit pattern.
            id.tileX = uint32_t(int32_t(x / w));
            id.tileY = uint32_t(int32_t(y / w));
            id.bound.left = int32_t(x);
            id.bound.bottom = int32_t(y);
            id.bound.right = int32_t(x + w);
            id.bound.top = int32_t(y + w);
            id.dataLevel = int8_t(rowIndex);
            id.baseLevel = int8_t(row->minLevel);
            id.coordLevel = int8_t(row->dataLevel);
            id.level = int8_t(level);
            id.flag = uint8_t(level);
            out.Add(id);
        }
    }
    return out.GetSize() > 0;
}

// The dataset's caches get the entity set as their keeper, so entities they release while the set
// still lists them are adopted by the set.
CBVDETrafficQuery::CBVDETrafficQuery() { dataset_.SetEntityKeeper(&entitySet_); }

int CBVDETrafficQuery::Init(const CVString& cfgRoot, const CVString& vmpRoot, const CVString& tmpRoot,
                            const CVString& tmpPast, CBVDCConfig* config, _tavin_vi::CVBuffer* buffer,
                            int eventCapacity, int tileCapacity, int storeA, int storeB, int itsTmpMax) {
    if (cfgRoot.IsEmpty() || vmpRoot.IsEmpty() || tmpRoot.IsEmpty() || !config || !buffer || eventCapacity < 0 ||
        tileCapacity < 0)
        return 0;
    // Reset comes first because it nulls config_ and buffer_.
    Reset();
    config_ = config;
    buffer_ = buffer;
    return dataset_.Init(cfgRoot, vmpRoot, tmpRoot, tmpPast, config, buffer, eventCapacity, tileCapacity, storeA,
                         storeB, itsTmpMax);
}

void CBVDETrafficQuery::Reset() {
    config_ = nullptr;
    lastLevel_ = 0;
    lastBound_.SetRectEmpty();
    lastIDs_.SetSize(0, 16);
    entitySet_.Clear();
    buffer_ = nullptr;
    dataset_.Reset();
}

int CBVDETrafficQuery::QueryIDs(int level, const _tavin_vi::tagQuadrangle* view, CVArray<CBVDBID>& out, int load,
                                int, CVRect*) {
    if (!view || out.GetSize() != 0 || level < 0 || level > 0xFFFF) return 0;
    const CVRect bound = view->GetBoundRect();
    if (bound.IsRectEmpty()) return 0;
    const uint32_t now = dataset_.Now();
    // The remembered list is reused only if it is nonempty; the loop stops at the first expired
    // identifier.
    if (level == lastLevel_ && bound == lastBound_ && lastIDs_.GetSize() > 0) {
        bool expired = false;
        for (int i = 0; i < lastIDs_.GetSize() && !expired; ++i)
            expired = BVIDIsExpired(now, lastIDs_[i].reserved, lastIDs_[i].version);
        if (!expired) {
            out.Copy(lastIDs_);
            return 1;
        }
    }
    // The key is recorded and the list emptied before any early return, so a failed query leaves
    // nothing for the next identical query to reuse.
    lastLevel_ = uint16_t(level);
    lastBound_ = bound;
    lastIDs_.SetSize(0, 16);
    uint32_t week = 0, hour = 0;
    dataset_.GetWeekHour(week, hour);
    // With a weekday or hour set, only levels 10 to 20 for which the configuration's directory
    // reports traffic are queried; real-time queries skip this check.
    if ((week || hour) && (level < 10 || level > 20 || !config_ || !config_->directory.HasTraffic(level, &bound)))
        return 0;
    CVArray<CBVDBID> tiles;
    if (!BVDETrafficEnumerate(level, bound, tiles)) return 0;
    // The corners walked around the ring: left bottom, left top, right top, right bottom.
    const _tavin_vi::_VPoint polygon[4] = {
        {view->p0.x, view->p0.y}, {view->p1.x, view->p1.y}, {view->p3.x, view->p3.y}, {view->p2.x, view->p2.y}};
    CVArray<CBVDBID> seen;
    // A tile is kept only when its bound meets the view's quadrangle itself, not just the view's
    // bounding rectangle.
    for (int i = 0; i < tiles.GetSize(); ++i)
        if (CBVDBHitTester().RectIntersectsPolygon(&tiles[i].bound, polygon, 4)) seen.Add(tiles[i]);
    if (seen.GetSize() == 0) return 0;
    // Centres as the traffic sorter takes them: left + half the width, bottom + half the height.
    const int64_t centreX = bound.left + ((int64_t(bound.right) - bound.left) >> 1);
    // The shift floors half the 64-bit width (left 0 and right 5 give centre 2), and the widening
    // keeps right - left from overflowing.
    const int64_t centreY = bound.bottom + ((int64_t(bound.top) - bound.bottom) >> 1);
    BVDBSortByDistance(seen, centreX, centreY, kMaxIDs);
    // Without load, the sorted list is returned but not remembered, since lastIDs_ stays empty.
    if (!load) {
        out.Copy(seen);
        return 1;
    }
    CVArray<const CBVDBID*> requests;
    CVArray<CBVDBID> keep;
    // Walking from the end puts keep, and so out, in the reverse order of seen. requests points
    // into seen, which does not change size before Load.
    for (int i = seen.GetSize() - 1; i >= 0; --i) {
        CBVDBID& id = seen[i];
        CBVDBEntiy* tile = dataset_.GetTileEntity(id);
        // An unheld tile gets the current time as its version and is requested, but is left out of
        // the result.
        if (!tile) {
            id.version = now;
            requests.Add(&id);
            continue;
        }
        // A held tile's own identifier replaces the enumerated one. If it has expired, it is
        // requested again but still kept while its version is nonzero, up to 400 identifiers.
        id = tile->GetID();
        if (BVIDIsExpired(now, id.reserved, id.version)) requests.Add(&id);
        if (id.version != 0 && keep.GetSize() < kMaxIDs) keep.Add(id);
    }
    if (requests.GetSize() > 0) dataset_.Load(requests.GetData(), requests.GetSize());
    out.Copy(keep);
    lastIDs_.Copy(keep);
    return 1;
}

int CBVDETrafficQuery::GetFallbackIDs(int, const _tavin_vi::tagQuadrangle* view, CVArray<CBVDBID>& ids,
                                      CVArray<CBVDBID>& out) {
    if (!view || view->GetBoundRect().IsRectEmpty() || ids.GetSize() != 0) return 0;
    entitySet_.Clear();
    out.RemoveAll();
    return 1;
}

// Clearing first drops the previous call's entities even when this call returns null. Every
// identifier adds its level and rect, whether or not a tile is held.
CBVDBEntiySet* CBVDETrafficQuery::GetEntitySet(const CBVDBID* ids, int count) {
    entitySet_.Clear();
    if (!ids || count < 1 || !buffer_) return nullptr;
    for (int i = 0; i < count; ++i) {
        const CBVDBID& id = ids[i];
        entitySet_.SetLevel(id.flag);
        entitySet_.AddRect(id.bound);
        CBVDBEntiy* tile = dataset_.GetTileEntity(id);
        if (!tile || tile->GetLayerCount() < 1) continue;
        // Each tile takes the identifier asked for and is filtered to its requested level in the
        // shared buffer.
        tile->SetID(id);
        tile->LevelFilter(id.flag, *buffer_);
        entitySet_.Add(tile);
    }
    return entitySet_.GetEntities().GetSize() > 0 ? &entitySet_ : nullptr;
}

CBVDBEntiySet* CBVDETrafficQuery::GetEventEntitySet(int level, const CVRect& rect) {
    entitySet_.Clear();
    // A lookup identifier carrying only level and rect fetches the event entity; the set is
    // returned even when it holds none.
    CBVDBID id;
    id.dataType = kBVDataTypeTraffic;
    id.level = int8_t(level);
    id.flag = uint8_t(level);
    id.bound = rect;
    entitySet_.SetLevel(uint16_t(level));
    entitySet_.AddRect(rect);
    if (CBVDBEntiy* events = dataset_.GetEventEntity(id)) entitySet_.Add(events);
    return &entitySet_;
}

int CBVDETrafficQuery::Command(int id, void* param, void* out) { return dataset_.Command(id, param, out); }

void CBVDETrafficQuery::SetRequestParam(uint32_t week, uint32_t hour) {
    dataset_.SetWeekHour(week, hour);
    // Emptying the remembered list makes the next query rebuild even for an unchanged view.
    lastIDs_.SetSize(0, 16);
}

}  // namespace _tavin_framework
