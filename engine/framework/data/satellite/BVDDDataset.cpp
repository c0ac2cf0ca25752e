#include "framework/data/satellite/BVDDDataset.h"

namespace _tavin_framework {

CBVDBEntiy* CBVDDDataset::Load(const CBVDBID& id) {
    if (CBVDBEntiy* cached = cache_.Get(id)) return cached;
    CBVDBEntiy* entity = store_.LoadEntity(id);
    if (entity && !cache_.Put(id, entity)) {
        _tavin_vi::VDelete(entity);  // a cache of no entries keeps nothing to hand out
        return nullptr;
    }
    return entity;
}

}  // namespace _tavin_framework
