// The vector-map query object: which data blocks cover a view (nearest to where the view is
// heading first), which coarser blocks stand in while they load, and the entity sets of a
// view's blocks: drawable layers, roads over imagery, point and merged line labels.
#pragma once

#include <cstdint>

#include "framework/data/geo/BVDBEntiySet.h"
#include "framework/data/label/BVDTLableMerger.h"
#include "framework/data/vmap/BVMDDataset.h"
#include "vi/vos/VGeometry.h"

namespace _tavin_framework {

class CBVDCConfig;

// Used on the map control's data thread. The entity set and the entities it lists belong to
// this object and hold until its next entity-set call.
class CBVDEMapQuery {
public:
    static constexpr int kMaxIDs = 500;
    static constexpr int kMaxFallbacks = 20;

    CBVDEMapQuery() = default;
    ~CBVDEMapQuery();
    CBVDEMapQuery(const CBVDEMapQuery&) = delete;
    CBVDEMapQuery& operator=(const CBVDEMapQuery&) = delete;

    // 0 for an empty cfgRoot, vmpRoot or tmpRoot, a null configuration or buffer or a negative
    // capacity; otherwise resets and returns the dataset's Init.
    int Init(const _tavin_vi::CVString& cfgRoot, const _tavin_vi::CVString& vmpRoot, const _tavin_vi::CVString& tmpRoot,
             const _tavin_vi::CVString& tmpPast, const _tavin_vi::CVString& importRoot, CBVDCConfig* config,
             _tavin_vi::CVBuffer* buffer, int cacheCapacity, int frameCapacity, int storeMode, int period, int tmpLimit);
    void Reset();

    // The blocks covering the view at level into out (which must be empty), sorted by their
    // distance from where the view is heading, at most 500. The same level and bound as the
    // last call give the last list again. margin adds blocks on every side; a pan of more
    // than a tenth of the view adds one toward it. With load, the missing ones are asked
    // for, nearest first. outRect gets the covered rectangle snapped to blocks.
    int QueryIDs(int level, const _tavin_vi::tagQuadrangle* view, _tavin_vi::CVArray<CBVDBID>& out, int load, int margin,
                 _tavin_vi::CVRect* outRect);
    // 1 when every block is at hand (an empty list is).
    int IsDataReady(_tavin_vi::CVArray<CBVDBID>& ids);
    // The covering blocks of the view, then their fallbacks into out (which must be empty).
    int QueryFallbackIDs(int level, const _tavin_vi::tagQuadrangle* view, _tavin_vi::CVArray<CBVDBID>& out);
    // Coarser blocks at hand that stand in for the wanted ones, coarsest first; 1 when out
    // holds any (or wanted is empty).
    int GetFallbackIDs(int level, const _tavin_vi::tagQuadrangle* view, _tavin_vi::CVArray<CBVDBID>& wanted,
                       _tavin_vi::CVArray<CBVDBID>& out);

    // Entity sets of count identifiers; 1 with *out set, 0 when nothing is there. Each listed
    // entity is this object's own, with what one block's layers show at the level: the
    // objects the level leaves as they are are the cached entity's (the dataset keeps it until
    // the next entity-set call), only thinned ones are copies.
    int GetEntitySet(const CBVDBID* ids, int count, CBVDBEntiySet** out);
    // Only the arc layers (types 4 and 12), after an empty image layer, per block.
    int GetRoadEntitySet(const CBVDBID* ids, int count, CBVDBEntiySet** out);
    // Labels of cached blocks only: point labels in one entity, line labels merged across the
    // blocks in another. 1 (the set may be empty), 0 when the merged labels have no home.
    int GetLabelEntitySet(const CBVDBID* ids, int count, CBVDBEntiySet** out);
    int GetPointLabelEntitySet(const CBVDBID* ids, int count, CBVDBEntiySet** out);
    int GetLineLabelEntitySet(const CBVDBID* ids, int count, CBVDBEntiySet** out);

    int Command(int id, void* param, void* out);
    CBVMDDataset& GetDataset() { return dataset_; }

private:
    enum LayerChoice { kDrawLayers, kRoadLayers };
    enum LabelChoice { kPointLabels = 1, kLineLabels = 2 };

    int BuildEntitySet(const CBVDBID* ids, int count, LayerChoice choice, CBVDBEntiySet** out);
    int BuildLabelSet(const CBVDBID* ids, int count, int choice, CBVDBEntiySet** out);
    // Empties the entity set, the working entities and the label merger.
    void ClearResults();
    // The working entity number i, made when first needed.
    CBVDBEntiy* WorkingEntity(int i);
    // Step s of the fallback search over the remaining candidates (null entries are dropped
    // ones); false once the search is to stop.
    bool FallbackSweep(int level, int rowOffset, int cacheOnly, _tavin_vi::CVArray<CBVDBID*>& candidates,
                       _tavin_vi::CVArray<CBVDBID>& found, int& held, bool stopAtFirst);

    CBVDCConfig* config_ = nullptr;
    uint16_t lastLevel_ = 0;
    _tavin_vi::CVRect lastRect_;
    _tavin_vi::CVArray<CBVDBID> lastIDs_;
    CBVDBEntiySet entitySet_;
    // Working entities: one per block of an entity set (drawable layers), the first also
    // collects point labels; lineLabels_ receives the merged line labels.
    _tavin_vi::CVArray<CBVDBEntiy*> working_;
    CBVDBEntiy lineLabels_;
    CBVDTLableMerger labels_;
    _tavin_vi::CVBuffer* buffer_ = nullptr;
    CBVMDDataset dataset_;
};

}  // namespace _tavin_framework
