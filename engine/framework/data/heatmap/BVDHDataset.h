// The heat-map dataset: the temporary store and loader with a memory cache in front.
#pragma once

#include "framework/data/heatmap/BVDHDataTMP.h"
#include "framework/data/satellite/BVDDTileDataset.h"

namespace _tavin_framework {

class CBVDHDataset : public CBVDDTileDataset<CBVDHDataTMP> {
public:
    // The tile from the cache (found; expired when the identifier's expiry has passed),
    // else looked up in the store, which fills the identifier's version, expiry and data
    // type; with load the entity is put into the cache (which keeps it). Null without load
    // or when nothing is found.
    CBVDBEntiy* Lookup(CBVDBID& id, int& found, int& expired, int load);
};

}  // namespace _tavin_framework
