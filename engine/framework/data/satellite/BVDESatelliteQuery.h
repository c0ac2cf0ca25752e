// The satellite query object of the query component (data type 256, and the imagery of
// 257; commands 500-502).
#pragma once

#include "framework/data/satellite/BVDDDataset.h"
#include "framework/data/satellite/BVDETileQuery.h"

namespace _tavin_framework {

// The satellite level table: rows for levels 19 down to 3, one display level each, tiles
// of 256 pixels at their own level.
const CBVDDTileGrid& BVDDSatelliteGrid();

// Tiles are enumerated only where the city directory says there is satellite data; with
// load on, the tiles the dataset lacks are asked for, farthest named last.
class CBVDESatelliteQuery : public CBVDETileQuery {
public:
    CBVDESatelliteQuery() : CBVDETileQuery(BVDDSatelliteGrid()) {}
    ~CBVDESatelliteQuery() override { Reset(); }

    // 500, 501, 502 go to the temporary store; any other id 0.
    int Command(int id, void* param, void* out);
    CBVDDDataset& GetDataset() { return dataset_; }

protected:
    int InitDataset(const _tavin_vi::CVString& cfgRoot, const _tavin_vi::CVString& vmpRoot,
                    const _tavin_vi::CVString& tmpRoot, const _tavin_vi::CVString& tmpPast, CBVDCConfig* config,
                    _tavin_vi::CVBuffer* buffer, int reserved, int cacheCapacity, int storeA, int storeB,
                    int storeC) override;
    void ResetDataset() override { dataset_.Reset(); }
    bool Covers(int level, const _tavin_vi::CVRect& bound) override;
    void LoadTiles(_tavin_vi::CVArray<CBVDBID>& out) override;
    int HasData(const CBVDBID& id) override { return dataset_.HasData(id); }
    CBVDBEntiy* Load(const CBVDBID& id) override { return dataset_.Load(id); }
    CBVDBEntiy* LoadOwned(const CBVDBID& id) override { return dataset_.GetStore().LoadEntity(id); }

private:
    CBVDDDataset dataset_;
};

}  // namespace _tavin_framework
