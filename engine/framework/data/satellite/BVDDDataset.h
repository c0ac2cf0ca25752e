// The satellite dataset: the temporary store and loader with a memory cache in front.
#pragma once

#include "framework/data/satellite/BVDDDataTMP.h"
#include "framework/data/satellite/BVDDTileDataset.h"

namespace _tavin_framework {

class CBVDDDataset : public CBVDDTileDataset<CBVDDDataTMP> {
public:
    // The tile's entity from the cache, else read from the store and put into the cache
    // (which keeps it); null when there is none.
    CBVDBEntiy* Load(const CBVDBID& id);
};

}  // namespace _tavin_framework
