/*
 * Connects the shared tile query to a heat-map dataset. Setup and reset pass straight to the
 * dataset. LoadTiles checks each tile of the view without loading it, keeps the filled list, and
 * asks the dataset for the tiles it lacks or holds expired. Load reads through the dataset, while
 * LoadOwned reads the dataset's store directly.
 */
#include "framework/data/heatmap/BVDEHeatmapQuery.h"

namespace _tavin_framework {
namespace {

// The last two numbers double at each step down a level, from 512 at level 17 to 8388608 at level
// 3.
constexpr tagBVDDTileRow kHeatmapRows[] = {
    {17, 17, 20, 512, 512},      {16, 16, 16, 1024, 1024},    {15, 15, 15, 2048, 2048},
    {14, 14, 14, 4096, 4096},    {13, 13, 13, 8192, 8192},    {12, 12, 12, 16384, 16384},
    {11, 11, 11, 32768, 32768},  {10, 10, 10, 65536, 65536},  {9, 9, 9, 131072, 131072},
    {8, 8, 8, 262144, 262144},   {7, 7, 7, 524288, 524288},   {6, 6, 6, 1048576, 1048576},
    {5, 5, 5, 2097152, 2097152}, {4, 4, 4, 4194304, 4194304}, {3, 3, 3, 8388608, 8388608},
};

constexpr CBVDDTileGrid kHeatmapGrid(kHeatmapRows, 15, kBVDataTypeHeatmap);

}  // namespace

const CBVDDTileGrid& BVDHHeatmapGrid() { return kHeatmapGrid; }

int CBVDEHeatmapQuery::InitDataset(const _tavin_vi::CVString& cfgRoot, const _tavin_vi::CVString& vmpRoot,
                                   const _tavin_vi::CVString& tmpRoot, const _tavin_vi::CVString& tmpPast,
                                   CBVDCConfig* config, _tavin_vi::CVBuffer* buffer, int reserved, int cacheCapacity,
                                   int storeA, int storeB, int storeC) {
    return dataset_.Init(cfgRoot, vmpRoot, tmpRoot, tmpPast, config, buffer, reserved, cacheCapacity, storeA, storeB,
                         storeC);
}

void CBVDEHeatmapQuery::LoadTiles(_tavin_vi::CVArray<CBVDBID>& out) {
    _tavin_vi::CVArray<const CBVDBID*> wanted;
    // wanted holds pointers into out, so out must keep its size until Request has run; tiles are
    // listed from last to first.
    for (int i = out.GetSize() - 1; i >= 0; --i) {
        int found = 0, expired = 0;
        dataset_.Lookup(out[i], found, expired, 0);
        if (!found || expired) wanted.Add(&out[i]);
    }
    // The list kept for the same view again carries what the lookups filled in.
    lastIDs_.Copy(out);
    if (wanted.GetSize() > 0) dataset_.Request(wanted.GetData(), wanted.GetSize());
}

CBVDBEntiy* CBVDEHeatmapQuery::Load(const CBVDBID& id) {
    // Lookup fills in the identifier it is given, so this copy keeps the caller's id unchanged.
    CBVDBID looked = id;
    int found = 0, expired = 0;
    return dataset_.Lookup(looked, found, expired, 1);
}

CBVDBEntiy* CBVDEHeatmapQuery::LoadOwned(const CBVDBID& id) {
    CBVDBID looked = id;
    int found = 0, expired = 0;
    return dataset_.GetStore().LookupStored(looked, found, expired, 1);
}

int CBVDEHeatmapQuery::Command(int id, void* param, void* out) {
    return id >= 800 && id <= 803 ? dataset_.Command(id, param, out) : 0;
}

}  // namespace _tavin_framework
