// The covering identifiers of a view and the fallback search.
#include "framework/data/query/BVDEMapQuery.h"

#include "framework/data/tools/BVDBDistanceSort.h"
#include "framework/data/vmap/BVMDTileEnumerator.h"
#include "vi/vos/VMem.h"

using _tavin_vi::CVArray;
using _tavin_vi::CVRect;
using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

constexpr int kVector = CBVMDDataVMP::kDataKindVector;

// Centre in 64 bits, halves toward zero.
int64_t CentreX(const CVRect& r) { return (int64_t(r.left) + r.right) / 2; }
// The sum is formed in 64 bits, so two large int edges cannot overflow; for top 5 and bottom -2
// the centre is 3 / 2 = 1.
int64_t CentreY(const CVRect& r) { return (int64_t(r.top) + r.bottom) / 2; }

// Both axes overlap by more than an edge.
bool Overlaps(const CVRect& a, const CVRect& b) {
    // y grows upward (top above bottom), so rectangles sharing only an edge, such as a.right ==
    // b.left, do not overlap.
    return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

// A margin byte raised toward a pan: 1 when the caller gave none.
uint32_t Raised(uint32_t margin) { return margin == 0 ? 1 : margin; }

}  // namespace

// The entity set and label results are cleared first, while the working entities they point to
// still exist; working_ holds the entities WorkingEntity allocated.
CBVDEMapQuery::~CBVDEMapQuery() {
    ClearResults();
    for (int i = 0; i < working_.GetSize(); ++i) _tavin_vi::VDelete(working_[i]);
}

int CBVDEMapQuery::Init(const CVString& cfgRoot, const CVString& vmpRoot, const CVString& tmpRoot,
                        const CVString& tmpPast, const CVString& importRoot, CBVDCConfig* config,
                        _tavin_vi::CVBuffer* buffer, int cacheCapacity, int frameCapacity, int storeMode, int period,
                        int tmpLimit) {
    if (cfgRoot.IsEmpty() || vmpRoot.IsEmpty() || tmpRoot.IsEmpty() || !config || !buffer || cacheCapacity < 0 ||
        frameCapacity < 0)
        return 0;
    // Reset sets buffer_ to null and forgets the last view, so it must run before the new buffer
    // is stored.
    Reset();
    config_ = config;
    buffer_ = buffer;
    return dataset_.Init(cfgRoot, vmpRoot, tmpRoot, tmpPast, importRoot, config, buffer, frameCapacity, cacheCapacity,
                         storeMode, period, tmpLimit);
}

void CBVDEMapQuery::Reset() {
    lastLevel_ = 0;
    lastRect_.SetRectEmpty();
    lastIDs_.RemoveAll();
    ClearResults();
    buffer_ = nullptr;
    dataset_.Reset();
}

int CBVDEMapQuery::QueryIDs(int level, const _tavin_vi::tagQuadrangle* view, CVArray<CBVDBID>& out, int load,
                            int margin, CVRect* outRect) {
    // out must start empty because both paths fill it directly; level must fit the 16-bit
    // lastLevel_.
    if (!view || out.GetSize() != 0 || level < 0 || level > 0xFFFF) return 0;
    const CVRect rect = view->GetBoundRect();
    if (rect.IsRectEmpty()) return 0;
    // A hit ignores margin and leaves outRect untouched; an empty stored list means the last
    // enumeration for this view failed, so 0 comes back without a retry.
    if (level == lastLevel_ && rect == lastRect_) {
        if (lastIDs_.GetSize() == 0) return 0;
        out.Copy(lastIDs_);
    } else {
        // The blocks toward which the view moves come first, and with no margin of the
        // caller's one more row or column of them is fetched ahead.
        int64_t centreX = 0, centreY = 0;
        // Each side's margin is packed into one byte for EnumerateTiles, hence the clamp to
        // 0..255.
        const uint32_t m = margin < 0 ? 0 : margin > 255 ? 255 : uint32_t(margin);
        uint32_t left = m, top = m, right = m, bottom = m;
        // The sort centre starts at the previous view's centre, or at 0,0 on the first call.
        if (!lastRect_.IsRectEmpty()) {
            centreX = CentreX(lastRect_);
            centreY = CentreY(lastRect_);
        }
        // Pans are measured in old view sizes: from 0..1000 to 150..1150, dx = 0.15, so centreX
        // becomes 500 + 500 = 1000 and the right margin is at least 1.
        if (level == lastLevel_ && !lastRect_.IsRectEmpty()) {
            const int64_t width = int64_t(lastRect_.right) - lastRect_.left;
            const int64_t height = int64_t(lastRect_.top) - lastRect_.bottom;
            const float dx = float(CentreX(rect) - CentreX(lastRect_)) / float(width);
            const float dy = float(CentreY(rect) - CentreY(lastRect_)) / float(height);
            if (dx > 0.1f) {
                centreX += width / 2;
                right = Raised(m);
            }
            if (dx < -0.1f) {
                centreX -= width / 2;
                left = Raised(m);
            }
            if (dy > 0.1f) {
                centreY += height / 2;
                top = Raised(m);
            }
            if (dy < -0.1f) {
                centreY -= height / 2;
                bottom = Raised(m);
            }
        }
        lastLevel_ = uint16_t(level);
        lastRect_ = rect;
        // The list is emptied before enumerating, so a failure leaves an empty cache for this
        // level and bound.
        lastIDs_.RemoveAll();
        // left takes the high byte and bottom the low one; margin 0 with a rightward pan gives
        // 0x00000100.
        const uint32_t margins = left << 24 | top << 16 | right << 8 | bottom;
        if (!CBVMDTileEnumerator::EnumerateTiles(level, rect, out, 0, 0, margins, outRect)) return 0;
        BVDBSortByDistance(out, centreX, centreY, kMaxIDs);
        lastIDs_.Copy(out);
    }
    if (!load) return 1;
    // From the farthest to the nearest: the store names the end of its list first.
    CVArray<const CBVDBID*> missing;
    for (int i = out.GetSize() - 1; i >= 0 && missing.GetSize() < kMaxIDs; --i)
        if (!dataset_.IsAvailable(out[i], kVector, 0)) missing.Add(&out[i]);
    if (missing.GetSize() > 0) dataset_.RequestIDs(missing.GetData(), missing.GetSize(), kVector);
    return 1;
}

int CBVDEMapQuery::IsDataReady(CVArray<CBVDBID>& ids) {
    for (int i = 0; i < ids.GetSize(); ++i)
        if (!dataset_.IsAvailable(ids[i], kVector, 0)) return 0;
    return 1;
}

int CBVDEMapQuery::QueryFallbackIDs(int level, const _tavin_vi::tagQuadrangle* view, CVArray<CBVDBID>& out) {
    if (!view || view->GetBoundRect().IsRectEmpty() || out.GetSize() != 0) return 0;
    CVArray<CBVDBID> covering;
    // QueryIDs runs without load, so nothing is requested, but it still records this level and
    // bound as the last view for the next pan.
    if (!QueryIDs(level, view, covering, 0, 0, nullptr)) return 0;
    return GetFallbackIDs(level, view, covering, out);
}

// A candidate's fallback is the first identifier EnumerateTiles gives for its bound at rowOffset;
// when that fallback is at hand, the candidate and every other one overlapping the fallback are
// dropped.
bool CBVDEMapQuery::FallbackSweep(int level, int rowOffset, int cacheOnly, CVArray<CBVDBID*>& candidates,
                                  CVArray<CBVDBID>& found, int& held, bool stopAtFirst) {
    for (int i = 0; i < candidates.GetSize(); ++i) {
        if (!candidates[i]) continue;
        CVArray<CBVDBID> tiles;
        if (!CBVMDTileEnumerator::EnumerateTiles(level, candidates[i]->bound, tiles, rowOffset, 1, 0, nullptr)) continue;
        CBVDBID fallback = tiles[0];
        if (!dataset_.IsAvailable(fallback, kVector, cacheOnly)) continue;
        found.Add(fallback);
        // The stand-in covers its neighbours too.
        for (int j = 0; j < candidates.GetSize(); ++j)
            if (candidates[j] && (j == i || Overlaps(candidates[j]->bound, fallback.bound))) candidates[j] = nullptr;
        // held counts finds across all sweeps: with held 19 this find is the twentieth
        // (kMaxFallbacks), held becomes 20 and the search stops.
        const bool enough = held >= kMaxFallbacks - 1;
        ++held;
        if (enough || stopAtFirst) return false;
    }
    return true;
}

int CBVDEMapQuery::GetFallbackIDs(int level, const _tavin_vi::tagQuadrangle* view, CVArray<CBVDBID>& wanted,
                                  CVArray<CBVDBID>& out) {
    if (!view || view->GetBoundRect().IsRectEmpty()) return 0;
    // Any entity set handed out earlier is emptied here too, since the results are shared.
    ClearResults();
    out.SetSize(0, 20);
    if (wanted.GetSize() == 0) return 1;
    CVArray<CBVDBID*> candidates;
    // Candidates point into wanted, so dropping one nulls a pointer and leaves wanted unchanged.
    for (int i = 0; i < wanted.GetSize(); ++i) candidates.Add(&wanted[i]);
    // steps[s] gathers the finds at row offset s from both passes, so out can list them coarsest
    // first.
    CVArray<CBVDBID> steps[4];
    int held = 0;
    // Pass A: the memory cache only, the block's own row then coarser ones.
    const int stepsInCache = level < 16 ? 4 : 2;
    bool stoppedInCache = false;
    // Pass A ends early once the twentieth fallback is found; pass B then runs only its first
    // sweep, at row offset 1, and adds at most one more.
    for (int s = 0; s < stepsInCache && !stoppedInCache; ++s)
        stoppedInCache = !FallbackSweep(level, s, 1, candidates, steps[s], held, false);
    // Pass B: anything at hand, coarser rows only; after a full pass A only its first find.
    for (int s = 1; s <= 3; ++s)
        if (!FallbackSweep(level, s, 0, candidates, steps[s], held, stoppedInCache) || stoppedInCache) break;
    for (int s = 3; s >= 0; --s)
        for (int i = 0; i < steps[s].GetSize(); ++i) out.Add(steps[s][i]);
    return out.GetSize() > 0 ? 1 : 0;
}

int CBVDEMapQuery::Command(int id, void* param, void* out) { return dataset_.Command(id, param, out); }

}  // namespace _tavin_framework
