/*
 * Binds the shared tile query to the satellite level table and to a CBVDDDataset. Initialisation
 * passes straight to the dataset, coverage is decided by the configuration's city directory, and
 * loading asks the dataset only for the tiles it does not hold yet. Commands 500 to 502 go to the
 * dataset and any other id answers 0.
 */
#include "framework/data/satellite/BVDESatelliteQuery.h"

#include "framework/data/config/BVDCConfig.h"

namespace _tavin_framework {
namespace {

constexpr tagBVDDTileRow kSatelliteRows[] = {
    {19, 19, 19, 128, 128},          {18, 18, 18, 256, 256},          {17, 17, 17, 512, 512},
    {16, 16, 16, 1024, 1024},        {15, 15, 15, 2048, 2048},        {14, 14, 14, 4096, 4096},
    {13, 13, 13, 8192, 8192},        {12, 12, 12, 16384, 16384},      {11, 11, 11, 32768, 32768},
    {10, 10, 10, 65536, 65536},      {9, 9, 9, 131072, 131072},       {8, 8, 8, 262144, 262144},
    {7, 7, 7, 524288, 524288},       {6, 6, 6, 1048576, 1048576},     {5, 5, 5, 2097152, 2097152},
    {4, 4, 4, 4194304, 4194304},     {3, 3, 3, 8388608, 8388608},
};

// The grid takes the table's 17 rows; this count must follow the table if rows are added or
// removed.
constexpr CBVDDTileGrid kSatelliteGrid(kSatelliteRows, 17, kBVDataTypeSatellite);

}  // namespace

const CBVDDTileGrid& BVDDSatelliteGrid() { return kSatelliteGrid; }

int CBVDESatelliteQuery::InitDataset(const _tavin_vi::CVString& cfgRoot, const _tavin_vi::CVString& vmpRoot,
                                     const _tavin_vi::CVString& tmpRoot, const _tavin_vi::CVString& tmpPast,
                                     CBVDCConfig* config, _tavin_vi::CVBuffer* buffer, int reserved, int cacheCapacity,
                                     int storeA, int storeB, int storeC) {
    return dataset_.Init(cfgRoot, vmpRoot, tmpRoot, tmpPast, config, buffer, reserved, cacheCapacity, storeA, storeB,
                         storeC);
}

bool CBVDESatelliteQuery::Covers(int level, const _tavin_vi::CVRect& bound) {
    // Without a configuration (before Init or after Reset) no level is covered, so QueryIDs
    // enumerates nothing.
    return config_ && config_->directory.HasSatellite(level, &bound);
}

void CBVDESatelliteQuery::LoadTiles(_tavin_vi::CVArray<CBVDBID>& out) {
    _tavin_vi::CVArray<const CBVDBID*> missing;
    // Walks out from its end, so the missing list is in reverse order: with out nearest first, the
    // nearest missing tile ends up last. The pointers refer into out, which this method does not
    // change, so they hold while Request runs.
    for (int i = out.GetSize() - 1; i >= 0; --i)
        if (!dataset_.HasData(out[i])) missing.Add(&out[i]);
    if (missing.GetSize() > 0) dataset_.Request(missing.GetData(), missing.GetSize());
}

int CBVDESatelliteQuery::Command(int id, void* param, void* out) {
    return id >= 500 && id <= 502 ? dataset_.Command(id, param, out) : 0;
}

}  // namespace _tavin_framework
