// The entity sets of the vector-map query object: drawable layers, roads over imagery, and
// point and merged line labels.
#include "framework/data/query/BVDEMapQuery.h"

#include "vi/vos/VMem.h"

using _tavin_vi::CVArray;

namespace _tavin_framework {
namespace {

constexpr int kVector = CBVMDDataVMP::kDataKindVector;
constexpr uint32_t kImageLayer = 9;
constexpr uint32_t kPointLabelLayer = 3;
constexpr uint32_t kLineLabelLayers[] = {5, 13};

}  // namespace

void CBVDEMapQuery::ClearResults() {
    // The set lists working entities and lineLabels_ by pointer; those are emptied, not deleted,
    // so the next build reuses them.
    entitySet_.Clear();
    for (int i = 0; i < working_.GetSize(); ++i) working_[i]->Clear();
    lineLabels_.Clear();  // holds the merged labels by pointer: before the merger frees them
    labels_.Clear();
    // Nothing of the last set points into the cache any more.
    dataset_.ReleaseCleared();
}

// Entities made here stay in working_ until the destructor; on a failed allocation the ones
// already made are kept and null is returned.
CBVDBEntiy* CBVDEMapQuery::WorkingEntity(int i) {
    while (working_.GetSize() <= i) {
        CBVDBEntiy* entity = _tavin_vi::VNew<CBVDBEntiy>(V_FILE_LINE);
        if (!entity) return nullptr;
        working_.Add(entity);
    }
    return working_[i];
}

int CBVDEMapQuery::BuildEntitySet(const CBVDBID* ids, int count, LayerChoice choice, CBVDBEntiySet** out) {
    // buffer_ is null before Init and after Reset, so no set is built then.
    if (!ids || count < 1 || !out || !buffer_) return 0;
    ClearResults();
    int used = 0;
    for (int i = 0; i < count; ++i) {
        const CBVDBID& id = ids[i];
        // Every identifier, even one without data, sets the level and adds its bound, so the level
        // ends as the last identifier's flag.
        entitySet_.SetLevel(id.flag);
        entitySet_.AddRect(id.bound);
        CBVDBEntiy* entity = dataset_.GetEntity(id, kVector);
        // A block is skipped when the dataset has no entity for it, or when its entity has status
        // 0 and no layers.
        if (!entity || (entity->status == 0 && entity->GetLayerCount() == 0)) continue;
        // Each block gets an entity of its own: the layers of one never show under another's
        // identifier, and a set lists no entity twice.
        CBVDBEntiy* copy = WorkingEntity(used);
        // A failed allocation ends the loop; the blocks already added are kept.
        if (!copy) break;
        ++used;
        copy->status = entity->status;
        copy->SetID(id);
        CVArray<CBVDBGeoLayer*> layers;
        if (choice == kDrawLayers) {
            entity->CollectDrawLayers(layers);
        } else {
            copy->AddEmptyLayer(kImageLayer);
            entity->CollectLineLayers(layers);
        }
        copy->AddLayersShownAt(layers, id.flag, *buffer_);
        entitySet_.Add(copy);
    }
    // Bounds alone do not count: with no block added the answer is 0.
    if (entitySet_.GetEntities().GetSize() == 0) return 0;
    *out = &entitySet_;
    return 1;
}

int CBVDEMapQuery::GetEntitySet(const CBVDBID* ids, int count, CBVDBEntiySet** out) {
    return BuildEntitySet(ids, count, kDrawLayers, out);
}

int CBVDEMapQuery::GetRoadEntitySet(const CBVDBID* ids, int count, CBVDBEntiySet** out) {
    return BuildEntitySet(ids, count, kRoadLayers, out);
}

int CBVDEMapQuery::BuildLabelSet(const CBVDBID* ids, int count, int choice, CBVDBEntiySet** out) {
    if (!ids || count < 1 || !out || !buffer_) return 0;
    ClearResults();
    // The whole label set takes the first identifier's flag as its level, and so does the point
    // filter below.
    entitySet_.SetLevel(ids[0].flag);
    CBVDBEntiy* points = nullptr;
    CBVDBGeoLayer* pointLayer = nullptr;
    bool anyLines = false;
    for (int i = 0; i < count; ++i) {
        CBVDBEntiy* entity = dataset_.PeekEntity(ids[i]);
        if (!entity) continue;
        CBVDBGeoObjSet** sets = nullptr;
        // Without the point bit setCount is 0, so the point steps below do nothing.
        const int setCount = choice & kPointLabels ? entity->GetLabelSets(kPointLabelLayer, &sets) : 0;
        // All point labels go into one layer of working entity 0, created at the first block that
        // has point label sets.
        if (setCount > 0 && !pointLayer) {
            points = WorkingEntity(0);
            if (!points) return 0;
            points->SetID(ids[i]);
            pointLayer = points->AddEmptyLayer(kPointLabelLayer);
            if (!pointLayer) return 0;
        }
        // Each block's labels from its last to its first.
        for (int s = setCount - 1; s >= 0; --s) pointLayer->AppendPointers(*sets[s], true);
        if (!(choice & kLineLabels)) continue;
        for (uint32_t type : kLineLabelLayers)
            if (CBVDBGeoLayer* layer = entity->FindLabelLayer(type))
                if (labels_.Collect(&entity->GetID(), layer)) anyLines = true;
    }
    // Line labels from all blocks are merged once, here; a Build that fails adds nothing, and the
    // call still answers 1.
    if (anyLines) {
        lineLabels_.SetID(ids[count - 1]);
        if (labels_.Build(&lineLabels_, *buffer_) && !entitySet_.Add(&lineLabels_)) return 0;
    }
    // Points are filtered at the first identifier's level and sorted, then listed after the merged
    // line labels.
    if (points && points->GetLayerCount() > 0) {
        points->LevelFilter(ids[0].flag, *buffer_);
        points->SortPointLabels();
        entitySet_.Add(points);
    }
    *out = &entitySet_;
    return 1;
}

int CBVDEMapQuery::GetLabelEntitySet(const CBVDBID* ids, int count, CBVDBEntiySet** out) {
    return BuildLabelSet(ids, count, kPointLabels | kLineLabels, out);
}

int CBVDEMapQuery::GetPointLabelEntitySet(const CBVDBID* ids, int count, CBVDBEntiySet** out) {
    return BuildLabelSet(ids, count, kPointLabels, out);
}

int CBVDEMapQuery::GetLineLabelEntitySet(const CBVDBID* ids, int count, CBVDBEntiySet** out) {
    return BuildLabelSet(ids, count, kLineLabels, out);
}

}  // namespace _tavin_framework
