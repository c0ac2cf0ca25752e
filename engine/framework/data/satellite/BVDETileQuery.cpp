/*
 * Turns a view quadrangle into the tile identifiers to draw and the entities behind them. QueryIDs
 * enumerates the grid's tiles for the view's bound rectangle, drops those not meeting the
 * quadrangle, orders the rest by Manhattan distance from the centre and keeps 500. It remembers
 * that list, so an unchanged view repeats it. GetFallbackIDs looks up to three grid steps coarser
 * for tiles with data that cover missing ones, and GetEntitySet loads the entities. The
 * dataset-specific parts are virtual hooks that the derived query supplies.
 */
#include "framework/data/satellite/BVDETileQuery.h"

#include "framework/data/tools/BVDBHitTester.h"
#include "framework/data/tools/BVTQSorter.h"
#include "vi/vos/VMem.h"

using _tavin_vi::CVArray;
using _tavin_vi::CVRect;
using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

struct DistanceRecord {
    int64_t distance;
    int32_t index;
};

int CompareByCentreDistance(const void* a, const void* b, void*) {
    const int64_t da = static_cast<const DistanceRecord*>(a)->distance;
    const int64_t db = static_cast<const DistanceRecord*>(b)->distance;
    return da < db ? -1 : da > db ? 1 : 0;
}

// The midpoint is computed in 64 bits so that right - left cannot overflow; with left 10 and right
// 21 the centre is 10 + (11 >> 1) = 15. The y centre starts from bottom, the smaller value, as
// Overlaps also assumes.
int64_t CentreX(const CVRect& r) { return r.left + ((int64_t(r.right) - r.left) >> 1); }
int64_t CentreY(const CVRect& r) { return r.bottom + ((int64_t(r.top) - r.bottom) >> 1); }
int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

// Sorts ids by the Manhattan distance of their centres from the view's centre and keeps
// the first kept. The identifiers hold strings, so (distance, index) records are sorted.
void SortByCentreDistance(CVArray<CBVDBID>& ids, const CVRect& view, int kept) {
    const int count = ids.GetSize();
    const int64_t x = CentreX(view), y = CentreY(view);
    CVArray<DistanceRecord> records;
    records.SetSize(count);
    for (int i = 0; i < count; ++i)
        records[i] = {Abs(CentreX(ids[i].bound) - x) + Abs(CentreY(ids[i].bound) - y), i};
    // Each record keeps its original index, so the sorted order can afterwards be applied to the
    // identifiers themselves.
    CBVMTQSorter().Sort(records.GetData(), uint32_t(count), sizeof(DistanceRecord), nullptr, CompareByCentreDistance);
    CVArray<CBVDBID> sorted;
    sorted.SetSize(0, count);
    // kept caps the result: with 700 tiles and kept 500, the 200 farthest are dropped.
    for (int i = 0; i < count && i < kept; ++i) sorted.Add(ids[records[i].index]);
    ids.Copy(sorted);
}

// Strictly overlapping, edges touching do not count.
bool Overlaps(const CVRect& c, const CVRect& q) {
    // A cover whose right edge equals a candidate's left edge does not strike that candidate out.
    return c.left < q.right && q.left < c.right && c.bottom < q.top && q.bottom < c.top;
}

}  // namespace

CBVDETileQuery::~CBVDETileQuery() { DropOwned(); }

int CBVDETileQuery::Init(const CVString& cfgRoot, const CVString& vmpRoot, const CVString& tmpRoot,
                         const CVString& tmpPast, CBVDCConfig* config, _tavin_vi::CVBuffer* buffer, int reserved,
                         int cacheCapacity, int storeA, int storeB, int storeC) {
    if (cfgRoot.IsEmpty() || vmpRoot.IsEmpty() || tmpRoot.IsEmpty() || !config || !buffer || reserved < 0 ||
        cacheCapacity < 0)
        return 0;
    // Reset runs before the new pointers are kept, so a failing InitDataset leaves the new
    // configuration and buffer in place but the dataset reset.
    Reset();
    config_ = config;
    buffer_ = buffer;
    return InitDataset(cfgRoot, vmpRoot, tmpRoot, tmpPast, config, buffer, reserved, cacheCapacity, storeA, storeB,
                       storeC) ? 1 : 0;
}

void CBVDETileQuery::Reset() {
    config_ = nullptr;
    buffer_ = nullptr;
    lastLevel_ = 0;
    lastRect_.SetRectEmpty();
    lastIDs_.SetSize(0, 16);
    set_.Clear();
    DropOwned();
    ResetDataset();
}

void CBVDETileQuery::DropOwned() {
    for (int i = 0; i < owned_.GetSize(); ++i) _tavin_vi::VDelete(owned_[i]);
    owned_.RemoveAll();
}

int CBVDETileQuery::QueryIDs(int level, const _tavin_vi::tagQuadrangle* view, CVArray<CBVDBID>& out, int load,
                             int /*margin*/, CVRect* /*outRect*/) {
    // A non-empty out answers 0 and is left as it came.
    if (!view || out.GetSize() != 0) return 0;
    const CVRect rect = view->GetBoundRect();
    if (rect.IsRectEmpty()) return 0;
    // The cached list is reused only when level and bound rectangle both match exactly. If the
    // last view found nothing, the same view answers 0 again without enumerating.
    if (uint32_t(level) == lastLevel_ && rect == lastRect_) {
        if (lastIDs_.GetSize() == 0) return 0;
        out.Copy(lastIDs_);
    } else {
        // The view is remembered before enumerating, so a view that yields no tiles is cached as
        // empty too.
        lastLevel_ = uint32_t(level);
        lastRect_ = rect;
        lastIDs_.SetSize(0, 16);
        if (!Covers(level, rect) || !grid_.GetTileIDs(level, &rect, out, 0)) return 0;
        // The corners go round the quadrangle (its order is lower-left, upper-left,
        // lower-right, upper-right): taken as listed they would cross in the middle.
        const _tavin_vi::_VPoint polygon[4] = {
            {view->p0.x, view->p0.y}, {view->p1.x, view->p1.y}, {view->p3.x, view->p3.y}, {view->p2.x, view->p2.y}};
        const CBVDBHitTester tester;
        // Runs backwards so that RemoveAt does not shift entries that are still to be tested.
        for (int i = out.GetSize() - 1; i >= 0; --i)
            if (!tester.RectIntersectsPolygon(&out[i].bound, polygon, 4)) out.RemoveAt(i);
        if (out.GetSize() == 0) return 0;
        SortByCentreDistance(out, rect, kMaxIDs);
        lastIDs_.Copy(out);
    }
    // LoadTiles runs on both paths, so a repeated view asks again for tiles that are still
    // missing.
    if (load) LoadTiles(out);
    return 1;
}

int CBVDETileQuery::GetFallbackIDs(int level, const _tavin_vi::tagQuadrangle* view, CVArray<CBVDBID>& ids,
                                   CVArray<CBVDBID>& out) {
    if (!view || view->GetBoundRect().IsRectEmpty()) return 0;
    // Emptying the set here means that a set returned earlier by GetEntitySet no longer lists
    // anything.
    set_.Clear();
    out.SetSize(0, 20);
    if (ids.GetSize() == 0) return 1;
    CVArray<const CBVDBID*> candidates;
    for (int i = 0; i < ids.GetSize(); ++i) candidates.Add(&ids[i]);
    // Indexed by step, 1 to 3; slot 0 is unused.
    CVArray<CBVDBID> found[4];
    int filed = 0;
    // Steps run from one row coarser to three, so each candidate takes the least coarse tile that
    // has data. The count of 20 is shared across all steps.
    for (int step = 1; step <= 3 && filed < kMaxFallbacks; ++step) {
        for (int i = 0; i < candidates.GetSize() && filed < kMaxFallbacks; ++i) {
            if (!candidates[i]) continue;
            CVArray<CBVDBID> coarser;
            if (!grid_.GetTileIDs(level, &candidates[i]->bound, coarser, step)) continue;
            // Coarser tiles are whole multiples of finer ones: the first contains the candidate.
            const CBVDBID& cover = coarser[0];
            if (!HasData(cover)) continue;
            // The covered candidate and every other candidate overlapping the same cover are
            // struck out, so one coarse tile is filed once for all the fine tiles it spans.
            candidates[i] = nullptr;
            found[step].Add(cover);
            ++filed;
            for (int j = 0; j < candidates.GetSize(); ++j)
                if (candidates[j] && Overlaps(candidates[j]->bound, cover.bound)) candidates[j] = nullptr;
        }
    }
    // Coarsest first: finer fallbacks come later in out.
    for (int step = 3; step >= 1; --step)
        for (int i = 0; i < found[step].GetSize(); ++i) out.Add(found[step][i]);
    return 1;
}

CBVDBEntiySet* CBVDETileQuery::GetEntitySet(const CBVDBID* ids, int count) {
    if (!ids || count < 1) return nullptr;
    // The previous set and the entities owned for it are dropped first, so pointers handed out by
    // an earlier call become invalid.
    set_.Clear();
    DropOwned();
    for (int i = 0; i < count; ++i) {
        set_.SetLevel(ids[i].flag);
        // Each tile's rectangle is added even when its entity cannot be loaded.
        set_.AddRect(ids[i].bound);
        // With one tile, the cache's entity is used and not kept in owned_. With several, each is
        // a new entity held in owned_ and freed on the next call or at destruction.
        CBVDBEntiy* entity = count == 1 ? Load(ids[i]) : LoadOwned(ids[i]);
        if (!entity) continue;
        if (count > 1) owned_.Add(entity);
        set_.Add(entity);
    }
    // Null when no entity loaded, even though rectangles were added to the set.
    return set_.GetEntities().GetSize() > 0 ? &set_ : nullptr;
}

}  // namespace _tavin_framework
