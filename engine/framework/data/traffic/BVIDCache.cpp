/*
 * Releases cached data by handing it, as an entity, to the keeper set when one is set and adopts
 * it; anything else is deleted here.
 */
#include "framework/data/traffic/BVIDCache.h"

#include "framework/data/geo/BVDBEntiySet.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

void CBVIDCache::Discard(CBVDBBase* data) {
    if (keeper_ && keeper_->Adopt(dynamic_cast<CBVDBEntiy*>(data))) return;
    _tavin_vi::VDelete(data);
}

}  // namespace _tavin_framework
