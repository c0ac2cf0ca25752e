/*
 * Closes, reopens and commits the disk stores behind the map-data component's query objects. One
 * template visits the traffic, satellite and vector-map stores in that order, skipping any query
 * object the component lacks, and ORs what the visits return; the heat map's store is reached only
 * by the commit.
 */
#include "framework/map/control/DatasetStores.h"

#include "framework/data/heatmap/BVDEHeatmapQuery.h"
#include "framework/data/query/BVDEMapQuery.h"
#include "framework/data/query/BVDEQuery.h"
#include "framework/data/satellite/BVDESatelliteQuery.h"
#include "framework/data/traffic/BVDETrafficQuery.h"

namespace _tavin_framework {

namespace {

// Visits the temporary store of each query object the component has: traffic, satellite,
// vector map; the OR of the visits' results.
template <class Visit>
int ForEachDatasetStore(IVMapDataengineInterface& engine, Visit visit) {
    int any = 0;
    // Traffic and vector map hand over their temporary store, satellite its only store.
    if (CBVDETrafficQuery* traffic = engine.GetTrafficQuery()) any |= visit(traffic->GetDataset().GetTemporaryStore());
    if (CBVDESatelliteQuery* satellite = engine.GetSatelliteQuery()) any |= visit(satellite->GetDataset().GetStore());
    if (CBVDEMapQuery* map = engine.GetMapQuery()) any |= visit(map->GetDataset().GetTemporaryStore());
    return any;
}

}  // namespace

int CloseDatasetStores(IVMapDataengineInterface& engine) {
    // The stores' answers are dropped: the result is 1 even with no store at all.
    ForEachDatasetStore(engine, [](auto& store) { return store.CloseStore(); });
    return 1;
}

int ReopenDatasetStores(IVMapDataengineInterface& engine) {
    return ForEachDatasetStore(engine, [](auto& store) { return store.ReopenStore(); });
}

int CommitDueDatasetStores(IVMapDataengineInterface& engine) {
    int any = ForEachDatasetStore(engine, [](auto& store) { return store.CommitStoreIfDue(); });
    if (CBVDEHeatmapQuery* heatmap = engine.GetHeatmapQuery())
        any |= heatmap->GetDataset().GetStore().CommitStoreIfDue();
    return any;
}

}  // namespace _tavin_framework
