// The base-map layer's data side: the entry cache and the refill of the work buffer on
// the data thread, by the reason the update rule gives.
#include "framework/map/basemap/GridLayer.h"

#include <cmath>

#include "framework/data/query/BVDEQuery.h"
#include "framework/map/base/LevelRounding.h"
#include "framework/map/base/MapRenderGate.h"
#include "framework/map/camera/MapCamera.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

namespace {

// Posted with kMapDataComplete by Publish once a filled buffer has no identifier left pending.
constexpr uint32_t kMapDataMessage = 65289;
constexpr uint32_t kMapDataComplete = 11;
constexpr uint8_t kFallbackDrawnAtViewLevel = 13;

}  // namespace

CGridLayer::CGridLayer() {
    // Every buffer needs the layer before AddEntitySet will fill it.
    for (CGridData& buffer : buffers_) buffer.SetLayer(this);
    data_.SetBuffers(&buffers_[0], &buffers_[1], &buffers_[2]);
    cache_.SetSize(0, 20);
}

CGridLayer::~CGridLayer() { ClearData(); }

void CGridLayer::SetFlag(uint32_t flag) {
    CBaseLayer::SetFlag(flag);
    if (flag < 1 || flag > 3) return;
    // Flags 1 to 3 pick the style mode by data type: flag 2 gives 6 for vector data and 8 for
    // satellite roads.
    static constexpr uint32_t kVectorModes[] = {0, 6, 9};
    static constexpr uint32_t kSatelliteModes[] = {2, 8, 11};
    styleMode_.store(dataType_.load() == kBVDataTypeSatelliteRoads ? kSatelliteModes[flag - 1]
                                                                  : kVectorModes[flag - 1]);
}

void CGridLayer::SetSatelliteMode(int on, int drawVectors) {
    const uint32_t wanted = on ? kBVDataTypeSatelliteRoads : kBVDataTypeVectorMap;
    // A change of data type makes every cached entry and buffer stale, so they are dropped.
    if (dataType_.exchange(wanted) != wanted) ClearData();
    drawVectors_.store(on ? uint32_t(drawVectors) : 1);
    // The style mode table depends on the data type, so it is chosen again for the current flag.
    SetFlag(GetFlag());
}

bool CGridLayer::SupportsVertexBuffers() const { return camera_ && CMapCamera::IsGLNewerThan10(); }

void CGridLayer::ClearData() {
    // Buffers drop their uses before the cache deletes the entries they point at; in the other
    // order DropUses would touch deleted entries.
    for (CGridData& buffer : buffers_) buffer.Reset();
    frontPending_.store(0);
    DestroyCache();
    MarkForUpdate();
}

void CGridLayer::DestroyCache() {
    for (int i = 0; i < cache_.GetSize(); ++i) _tavin_vi::VDelete(cache_[i]);
    cache_.RemoveAll();
}

void CGridLayer::InsertCached(GridDrawLayerMan* entry) {
    entry->AddUse();
    cache_.InsertAt(0, entry);
    // Entries a buffer holds stay, even beyond the capacity.
    while (uint32_t(cache_.GetSize()) > cacheCapacity_) {
        GridDrawLayerMan* last = cache_[cache_.GetSize() - 1];
        if (!last || last->uses != 0) break;
        _tavin_vi::VDelete(last);
        cache_.RemoveAt(cache_.GetSize() - 1);
    }
}

void CGridLayer::FindCached(CGridData& buffer, bool fallback) {
    _tavin_vi::CVArray<CBVDBID>& ids = fallback ? buffer.fallbackIds : buffer.pendingIds;
    for (int i = 0; i < ids.GetSize();) {
        // Coarser data stands in at the view's level: only an entry built for that level is it.
        if (fallback && ids[i].level >= kFallbackDrawnAtViewLevel) ids[i].spare = uint8_t(roundedLevel_);
        int hit = -1;
        for (int c = 0; c < cache_.GetSize() && hit < 0; ++c)
            if (cache_[c]->id == ids[i]) hit = c;
        if (hit < 0) {
            ++i;
            continue;
        }
        GridDrawLayerMan* entry = cache_[hit];
        entry->AddUse();
        // TakeEntry removes ids[i], so i is not advanced; the hit then moves to the cache's front,
        // farthest from eviction.
        buffer.TakeEntry(entry, i, fallback);  // the same index is looked at again
        cache_.RemoveAt(hit);
        cache_.InsertAt(0, entry);
    }
}

int CGridLayer::LoadPending(CGridData& buffer, int limit) {
    int obtained = 0;
    // Ids the data engine has no set for yet stay pending and are skipped. An obtained set counts
    // toward limit even if it holds no entity.
    for (int i = 0; i < buffer.pendingIds.GetSize() && obtained < limit;) {
        const CBVDBID id = buffer.pendingIds[i];
        CBVDBEntiySet* set = dataEngine_->GetEntitySet(dataType_.load(), &id, 1);
        if (!set) {
            ++i;
            continue;
        }
        ++obtained;
        buffer.pendingIds.RemoveAt(i);
        if (set->GetEntities().GetSize() > 0) buffer.AddEntitySet(*set, styleMode_.load(), false);
    }
    return obtained;
}

void CGridLayer::LoadFallbacks(CGridData& buffer) {
    for (int i = 0; i < buffer.fallbackIds.GetSize();) {
        const CBVDBID id = buffer.fallbackIds[i];
        CBVDBEntiySet* set = dataEngine_->GetEntitySet(dataType_.load(), &id, 1);
        if (!set) {
            ++i;
            continue;
        }
        buffer.fallbackIds.RemoveAt(i);
        if (set->GetEntities().GetSize() > 0) buffer.AddEntitySet(*set, styleMode_.load(), true);
    }
}

bool CGridLayer::FindFallbacks(CGridData& buffer, const CMapStatus& status) {
    return dataEngine_->GetFallbackIDs(dataType_.load(), roundedLevel_, &status.mapRound, buffer.pendingIds,
                                       buffer.fallbackIds) != 0;
}

CGridData* CGridLayer::StartFill(const CMapStatus& status, int load) {
    auto* work = static_cast<CGridData*>(data_.GetBuffer(CDataControl::kWork));
    if (!work) return nullptr;
    work->Reset();
    // The work buffer is already reset when the query fails, and is then not published.
    if (!dataEngine_->QueryIDs(dataType_.load(), int16_t(roundedLevel_), &status.mapRound, work->pendingIds, load, 0,
                               nullptr))
        return nullptr;
    return work;
}

void CGridLayer::Publish(const CGridData& buffer, bool announceComplete) {
    // Measured before Publish, on the buffer just filled.
    const bool complete = buffer.pendingIds.GetSize() == 0;
    data_.Publish();
    if (announceComplete && complete && mapControl_) mapControl_->PostMessage(kMapDataMessage, kMapDataComplete, 0);
}

void CGridLayer::RestartRetries() {
    retrySpanMs_ = kFirstRetryMs;
    retryDueMs_ = GetTickClock().Now() + retrySpanMs_;
    retryDue_ = true;
}

void CGridLayer::RetryMissing(const CMapStatus& status) {
    // The signed difference keeps the due check right across the 32-bit tick wrap.
    if (!retryDue_ || int32_t(GetTickClock().Now() - retryDueMs_) < 0) return;
    _tavin_vi::CVArray<CBVDBID> ids;
    // The ids are thrown away; only the query with load 1 matters here.
    dataEngine_->QueryIDs(dataType_.load(), int16_t(roundedLevel_), &status.mapRound, ids, 1, 0, nullptr);
    // Each retry doubles the wait, up to kLastRetryMs.
    retrySpanMs_ = retrySpanMs_ * 2 < kLastRetryMs ? retrySpanMs_ * 2 : kLastRetryMs;
    retryDueMs_ = GetTickClock().Now() + retrySpanMs_;
}

int CGridLayer::UpdateData(const CMapStatus& status) {
    if (!dataEngine_) return 0;
    // Style records are read while the draw objects are built.
    CStyleReadScope reading(style_);
    const uint32_t reason = CheckUpdate(status);
    // Rounded once per update, before any fill: a view at 16.5 queries and caches at 17.
    roundedLevel_ = RoundHalfAwayFromZero(status.fLevel);

    switch (reason) {
        case kDataWaiting: {
            ClearUpdateState();
            // Nothing was pending in the front buffer, so there is nothing new to wait for.
            if (frontPending_.load() == 0) return 0;
            CGridData* work = StartFill(status, 0);
            if (!work) return 0;
            FindCached(*work, false);
            // Up to two units are loaded per update; the rest stay pending for later updates.
            LoadPending(*work, 2);
            if (work->pendingIds.GetSize() > 0 && FindFallbacks(*work, status)) FindCached(*work, true);
            Publish(*work, true);
            return 1;
        }
        case kForcedReload:
        case kReloadAtRest: {
            ClearUpdateState();
            // A reload starts the retry back-off afresh from kFirstRetryMs.
            RestartRetries();
            CGridData* work = StartFill(status, 1);
            if (!work) return 0;
            FindCached(*work, false);
            LoadPending(*work, 1);
            if (work->pendingIds.GetSize() > 0 && FindFallbacks(*work, status)) {
                FindCached(*work, true);
                // Only a forced reload also asks the data engine for fallbacks not yet cached; a
                // reload at rest takes only cached ones.
                if (reason == kForcedReload) LoadFallbacks(*work);
            }
            Publish(*work, false);
            return 1;
        }
        case kReloadOnBoundChange: {
            ClearUpdateState();
            CGridData* work = StartFill(status, 0);
            if (!work) return 0;
            // The cache is sized to twice the view's ids, at least kMinCacheCapacity: 12 ids give
            // 24.
            const uint32_t viewTiles = 2 * uint32_t(work->pendingIds.GetSize());
            cacheCapacity_ = viewTiles > kMinCacheCapacity ? viewTiles : kMinCacheCapacity;
            FindCached(*work, false);
            const int pending = work->pendingIds.GetSize();
            // With everything cached, or at most two units pending that the engine reports ready,
            // they are loaded directly and no fallbacks are looked for.
            if (pending == 0 || (pending < 3 && dataEngine_->IsDataReady(dataType_.load(), work->pendingIds))) {
                if (pending > 0) LoadPending(*work, 2);
                Publish(*work, false);
                return 1;
            }
            if (!FindFallbacks(*work, status)) {
                Publish(*work, false);
                return 1;
            }
            // Fallback entries must fit in the cache too, so the capacity grows by twice their
            // count.
            const uint32_t withFallbacks = cacheCapacity_ + 2 * uint32_t(work->fallbackIds.GetSize());
            cacheCapacity_ = withFallbacks > kMinCacheCapacity ? withFallbacks : kMinCacheCapacity;
            FindCached(*work, true);
            LoadFallbacks(*work);
            Publish(*work, false);
            return 1;
        }
        default: {
            if (frontPending_.load() == 0) {
                // Nothing is pending in front, so the retries stop until RestartRetries.
                retryDue_ = false;
                return 0;
            }
            CGridData* work = StartFill(status, 0);
            if (!work) return 0;
            FindCached(*work, false);
            const int obtained = LoadPending(*work, 1);
            if (obtained == 0) {
                // Nothing new came: the frame drawn already shows all there is. Publishing the
                // same would ask for frame after frame for as long as tiles are missing.
                RetryMissing(status);
                return 0;
            }
            // Fallbacks are looked up only among cached entries here; loading new ones is left to
            // reloads and bound changes.
            if (work->pendingIds.GetSize() > 0 && FindFallbacks(*work, status)) FindCached(*work, true);
            Publish(*work, true);
            return obtained;
        }
    }
}

}  // namespace _tavin_framework
