#include "framework/data/heatmap/BVDHDataset.h"

namespace _tavin_framework {

CBVDBEntiy* CBVDHDataset::Lookup(CBVDBID& id, int& found, int& expired, int load) {
    if (CBVDBEntiy* cached = cache_.Get(id)) {
        found = 1;
        expired = id.auxA < uint32_t(store_.Now()) ? 1 : 0;
        return cached;
    }
    CBVDBEntiy* entity = store_.LookupStored(id, found, expired, load);
    if (entity && !cache_.Put(id, entity)) {
        _tavin_vi::VDelete(entity);  // a cache of no entries keeps nothing to hand out
        return nullptr;
    }
    return entity;
}

}  // namespace _tavin_framework
