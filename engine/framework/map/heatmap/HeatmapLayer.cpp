// The heat-map layer's data side: the tiles of the view, the entry cache, and the fetch of a
// few new tiles per update on the data thread.
#include "framework/map/heatmap/HeatmapLayer.h"

#include <cmath>

#include "framework/data/query/BVDEQuery.h"
#include "framework/map/basemap/GridData.h"
#include "framework/map/status/RoundedLevel.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

// Only lowers each entry's use count and forgets it; the cache still owns the entries, and a count
// of zero lets InsertCached evict them later.
void CHeatmapData::Reset() {
    for (int i = 0; i < entries.GetSize(); ++i) entries[i]->DropUse();
    entries.RemoveAll();
    pendingIds.RemoveAll();
    maxImages = 0;
}

// The raised use count keeps InsertCached from deleting the entry while this buffer holds it.
// maxImages keeps the largest object count so Draw's outer loop reaches every object index;
// entries with 2 and 5 objects give 5.
void CHeatmapData::TakeEntry(GridDrawLayerMan* entry) {
    entry->AddUse();
    entries.Add(entry);
    const uint32_t objects = uint32_t(entry->objects.GetSize());
    if (objects > maxImages) maxImages = objects;
}

CHeatmapLayer::CHeatmapLayer() {
    for (CHeatmapData& buffer : buffers_) buffer.SetOwner(this);
    data_.SetBuffers(&buffers_[0], &buffers_[1], &buffers_[2]);
}

CHeatmapLayer::~CHeatmapLayer() {
    for (CHeatmapData& buffer : buffers_) buffer.Reset();
    DestroyCache();
}

void CHeatmapLayer::ClearData() {
    for (CHeatmapData& buffer : buffers_) buffer.Reset();
    DestroyCache();
    idsLeft_.store(0);
    MarkForUpdate();
}

void CHeatmapLayer::DestroyCache() {
    for (int i = 0; i < cache_.GetSize(); ++i) _tavin_vi::VDelete(cache_[i]);
    cache_.RemoveAll();
}

// The new entry goes to the front. Eviction works from the back and stops at the first entry some
// buffer still holds, so unheld entries in front of it also stay.
void CHeatmapLayer::InsertCached(GridDrawLayerMan* entry) {
    cache_.InsertAt(0, entry);
    // Entries a buffer holds stay, even beyond the limit.
    while (uint32_t(cache_.GetSize()) > cacheLimit_) {
        GridDrawLayerMan* last = cache_[cache_.GetSize() - 1];
        if (last->uses != 0) break;
        _tavin_vi::VDelete(last);
        cache_.RemoveAt(cache_.GetSize() - 1);
    }
}

void CHeatmapLayer::ReuseCached(CHeatmapData& buffer) {
    // i advances only on a miss: on a hit, RemoveAt shifts the next pending id into slot i. A hit
    // also moves the entry to the front of the cache as most recently used.
    for (int i = 0; i < buffer.pendingIds.GetSize();) {
        int hit = -1;
        for (int c = 0; c < cache_.GetSize() && hit < 0; ++c)
            if (cache_[c]->id == buffer.pendingIds[i]) hit = c;
        if (hit < 0) {
            ++i;
            continue;
        }
        GridDrawLayerMan* entry = cache_[hit];
        buffer.TakeEntry(entry);
        buffer.pendingIds.RemoveAt(i);
        cache_.RemoveAt(hit);
        cache_.InsertAt(0, entry);
    }
}

// Each built entry goes into the buffer and into the cache, so a later update can reuse it through
// ReuseCached.
void CHeatmapLayer::AddEntities(CHeatmapData& buffer, CBVDBEntiySet& set) {
    auto& entities = set.GetEntities();
    for (int e = 0; e < entities.GetSize(); ++e) {
        if (!entities[e]) continue;
        GridDrawLayerMan* entry = BuildGridEntry(*entities[e], entities[e]->GetID(), entities[e]->GetID().level, 0,
                                                 this, false);
        if (!entry) continue;
        entry->fade = 0;  // a new tile fades in
        buffer.TakeEntry(entry);
        InsertCached(entry);
    }
}

// Only ids that return entities count toward the limit of five and leave the pending list. A null
// or empty set keeps the id pending for a later update.
void CHeatmapLayer::FetchPending(CHeatmapData& buffer) {
    int answers = 0;
    for (int i = 0; i < buffer.pendingIds.GetSize() && answers < kFetchesPerUpdate;) {
        const CBVDBID id = buffer.pendingIds[i];
        CBVDBEntiySet* set = dataEngine_->GetEntitySet(kBVDataTypeHeatmap, &id, 1);
        if (!set || set->GetEntities().GetSize() == 0) {
            ++i;
            continue;
        }
        ++answers;
        buffer.pendingIds.RemoveAt(i);
        AddEntities(buffer, *set);
    }
}

// Reason 0 means the layer was not marked. That path continues only while the last published
// buffer left ids unfetched, and then queries the ids again. A marked update resets the update
// state and requeries. It also sets the cache limit to twice the id count, at least 40: 30 ids
// give 60, and 15 give 40. A level of 12.5 rounds to 13.
int CHeatmapLayer::UpdateData(const CMapStatus& status) {
    if (status.fLevel < kFirstLevel || !dataEngine_) return 0;
    const uint32_t reason = CheckUpdate(status);
    if (reason == kDataWaiting) return 1;
    auto* work = static_cast<CHeatmapData*>(data_.GetBuffer(CDataControl::kWork));
    if (!work) return 0;
    const int16_t level = int16_t(RoundHalfAwayFromZero(status.fLevel));
    if (reason == 0) {
        if (idsLeft_.load() == 0) return 0;
        work->Reset();
        if (!dataEngine_->QueryIDs(kBVDataTypeHeatmap, level, &status.mapRound, work->pendingIds, 0, 0, nullptr) ||
            work->pendingIds.GetSize() == 0)
            return 0;
    } else {
        ClearUpdateState();
        work->Reset();
        if (!dataEngine_->QueryIDs(kBVDataTypeHeatmap, level, &status.mapRound, work->pendingIds, 1, 0, nullptr) ||
            work->pendingIds.GetSize() == 0)
            return 0;
        const uint32_t twice = 2 * uint32_t(work->pendingIds.GetSize());
        cacheLimit_ = twice > kMinCacheLimit ? twice : kMinCacheLimit;
    }
    ReuseCached(*work);
    FetchPending(*work);
    // A non-zero count makes the next unmarked update go on fetching, through the reason 0 path.
    idsLeft_.store(work->pendingIds.GetSize());
    data_.Publish();
    return 1;
}

}  // namespace _tavin_framework
