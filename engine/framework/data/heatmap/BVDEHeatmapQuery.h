// The heat-map query object of the query component (data type 0x1000001; commands
// 800-803).
#pragma once

#include "framework/data/heatmap/BVDHDataset.h"
#include "framework/data/satellite/BVDETileQuery.h"

namespace _tavin_framework {

// The heat-map level table: levels 17 down to 3, the top row serving display levels 17-20.
const CBVDDTileGrid& BVDHHeatmapGrid();

// With load on, every tile of the view is looked up in the dataset (its version, expiry
// and data type carried into the list handed out and kept); those not found or expired are
// asked for again.
class CBVDEHeatmapQuery : public CBVDETileQuery {
public:
    CBVDEHeatmapQuery() : CBVDETileQuery(BVDHHeatmapGrid()) {}
    ~CBVDEHeatmapQuery() override { Reset(); }

    // 800-803 go to the temporary store; any other id 0.
    int Command(int id, void* param, void* out);
    CBVDHDataset& GetDataset() { return dataset_; }

protected:
    int InitDataset(const _tavin_vi::CVString& cfgRoot, const _tavin_vi::CVString& vmpRoot,
                    const _tavin_vi::CVString& tmpRoot, const _tavin_vi::CVString& tmpPast, CBVDCConfig* config,
                    _tavin_vi::CVBuffer* buffer, int reserved, int cacheCapacity, int storeA, int storeB,
                    int storeC) override;
    void ResetDataset() override { dataset_.Reset(); }
    void LoadTiles(_tavin_vi::CVArray<CBVDBID>& out) override;
    int HasData(const CBVDBID& id) override { return dataset_.HasData(id); }
    CBVDBEntiy* Load(const CBVDBID& id) override;
    CBVDBEntiy* LoadOwned(const CBVDBID& id) override;

private:
    CBVDHDataset dataset_;
};

}  // namespace _tavin_framework
