// The traffic layer's data side: the record cache and the refill of the work buffer.
#include "framework/map/traffic/TrafficLayer.h"

#include <cmath>

#include "framework/data/geo/BVDBEntiySet.h"
#include "framework/data/query/BVDEQuery.h"
#include "framework/data/traffic/BVDETrafficQuery.h"
#include "framework/map/basemap/GridData.h"
#include "framework/map/camera/MapCamera.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

namespace {

void DropUse(GridDrawLayerMan* record) { record->DropUse(); }

}  // namespace

// Also sets the layer as owner in the base data.
void CTrafficData::SetLayer(CTrafficLayer* layer) {
    layer_ = layer;
    SetOwner(layer);
}

void CTrafficData::AddEntitySet(CBVDBEntiySet& set) {
    // Without a layer, nothing is added, because the style file and the cache both come from the
    // layer.
    if (!layer_) return;
    auto& entities = set.GetEntities();
    for (int e = 0; e < entities.GetSize(); ++e) {
        if (!entities[e]) continue;
        const CBVDBEntiy& entity = *entities[e];
        const CBVDBID& id = entity.GetID();
        // Each record is built at the identifier's own level with the layer's current style file.
        // Null entities and entities that build no record are skipped.
        GridDrawLayerMan* record =
            BuildGridEntry(entity, id, id.level, layer_->GetStyleFile(), layer_, layer_->SupportsVertexBuffers());
        if (!record) continue;
        // layerCount keeps the largest object count among the records, so Draw's layer index
        // reaches every object. For records with 3 and 5 objects it becomes 5.
        if (record->objects.GetSize() > layerCount) layerCount = record->objects.GetSize();
        // The cache takes its use first and the buffer takes its use after it. A record that is
        // both listed here and cached has two uses, which stops InsertCached from trimming it.
        layer_->InsertCached(record);
        record->AddUse();
        records.Add(record);
    }
}

void CTrafficData::Reset() {
    // Only this buffer's use is dropped. The records stay in the cache until trimming or
    // DestroyCache removes them.
    for (int i = 0; i < records.GetSize(); ++i) DropUse(records[i]);
    records.RemoveAll();
    pendingIds.RemoveAll();
    layerCount = 0;
}

CTrafficLayer::CTrafficLayer() {
    for (CTrafficData& buffer : buffers_) buffer.SetLayer(this);
    // The layer's three buffers are handed to data_, which moves them between the work and front
    // roles.
    data_.SetBuffers(&buffers_[0], &buffers_[1], &buffers_[2]);
}

CTrafficLayer::~CTrafficLayer() {
    // The buffers drop their uses before the cache deletes the records they still point to.
    for (CTrafficData& buffer : buffers_) buffer.Reset();
    DestroyCache();
}

void CTrafficLayer::SetFlag(uint32_t flag) {
    CBaseLayer::SetFlag(flag);
    static constexpr uint32_t kStyleFiles[] = {1, 7, 10};
    // Maps flag 1 to style file 1, flag 2 to 7 and flag 3 to 10. Other flags only reach the base
    // class.
    if (flag >= 1 && flag <= 3) styleFile_.store(kStyleFiles[flag - 1]);
}

int CTrafficLayer::SetRequestParam(uint32_t week, uint32_t hour) {
    CBVDETrafficQuery* query = dataEngine_ ? dataEngine_->GetTrafficQuery() : nullptr;
    if (!query) return 0;
    query->SetRequestParam(week, hour);
    // Marks the layer for update so the next step refills from the new query.
    MarkForUpdate();
    return 1;
}

bool CTrafficLayer::SupportsVertexBuffers() const { return camera_ && CMapCamera::IsGLNewerThan10(); }

void CTrafficLayer::ClearData() {
    for (CTrafficData& buffer : buffers_) buffer.Reset();
    frontPending_.store(0);
    // Both callers of DestroyCache reset every buffer first, so no buffer still lists a deleted
    // record.
    DestroyCache();
    MarkForUpdate();
}

void CTrafficLayer::DestroyCache() {
    for (int i = 0; i < cache_.GetSize(); ++i) _tavin_vi::VDelete(cache_[i]);
    cache_.RemoveAll();
}

void CTrafficLayer::InsertCached(GridDrawLayerMan* record) {
    record->AddUse();
    cache_.InsertAt(0, record);
    // Trims from the oldest end. With limit 40 and size 41, an unheld last record is deleted and
    // trimming stops at 40. If the last record is still held by a buffer, trimming stops and the
    // cache stays over its limit.
    while (cache_.GetSize() > cacheLimit_) {
        GridDrawLayerMan* last = cache_[cache_.GetSize() - 1];
        // The cache's own use is the only one left: no buffer lists it.
        if (!last || last->uses != 1) break;
        _tavin_vi::VDelete(last);
        cache_.RemoveAt(cache_.GetSize() - 1);
    }
}

// Empties the work buffer and asks the data engine for the view's tile identifiers at the rounded
// level, so 12.6 becomes 13. Returns null when there is no work buffer or the query fails.
CTrafficData* CTrafficLayer::StartFill(const CMapStatus& status, int load) {
    auto* work = static_cast<CTrafficData*>(data_.GetBuffer(CDataControl::kWork));
    if (!work) return nullptr;
    work->Reset();
    const int level = int(std::lround(status.fLevel));
    if (!dataEngine_->QueryIDs(kBVDataTypeTraffic, int16_t(level), &status.mapRound, work->pendingIds, load, 0,
                               nullptr))
        return nullptr;
    return work;
}

int CTrafficLayer::UpdateData(const CMapStatus& status) {
    if (!dataEngine_) return 0;
    // Style records are read while the records are built.
    CStyleReadScope reading(style_);
    const uint32_t reason = CheckUpdate(status);
    // While data is waiting, the step reports work without filling anything.
    if (reason == kDataWaiting) return 1;
    if (reason == 0) {
        // Nothing due: tiles still pending in the front buffer are filled in from what has
        // arrived meanwhile, without asking for downloads.
        if (!IsShown() || frontPending_.load() == 0) return 0;
        CTrafficData* work = StartFill(status, 0);
        if (!work) return 0;
        // Every identifier is taken off the list, whether or not its set has arrived, so this fill
        // ends with no pending identifiers.
        while (work->pendingIds.GetSize() > 0) {
            const CBVDBID id = work->pendingIds[0];
            CBVDBEntiySet* set = dataEngine_->GetEntitySet(kBVDataTypeTraffic, &id, 1);
            work->pendingIds.RemoveAt(0);
            if (set && set->GetEntities().GetSize() > 0) work->AddEntitySet(*set);
        }
        data_.Publish();
        return 1;
    }
    ClearUpdateState();
    CTrafficData* work = StartFill(status, 1);
    if (!work) return 0;
    // The cache is allowed twice the view's tile count, and never less than 40. 30 tiles give 60,
    // and 15 tiles give 40.
    const int32_t viewLimit = 2 * work->pendingIds.GetSize();
    cacheLimit_ = viewLimit > kMinCacheLimit ? viewLimit : kMinCacheLimit;
    // i advances only past tiles that have not arrived. Arrived tiles are removed in place, so the
    // identifiers left are published as pending.
    for (int i = 0; i < work->pendingIds.GetSize();) {
        const CBVDBID id = work->pendingIds[i];
        CBVDBEntiySet* set = dataEngine_->GetEntitySet(kBVDataTypeTraffic, &id, 1);
        if (!set) {
            ++i;
            continue;
        }
        work->pendingIds.RemoveAt(i);
        if (set->GetEntities().GetSize() > 0) work->AddEntitySet(*set);
    }
    // Publish makes the filled work buffer available for Draw to acquire as the front buffer.
    data_.Publish();
    return 1;
}

}  // namespace _tavin_framework
