// Counted blocks of geometry objects, one concrete class per block.
#include "framework/data/geo/BVDBGeoObj.h"

#include "framework/data/geo/BVDBGeoArc.h"
#include "framework/data/geo/BVDBGeoArcLable.h"
#include "framework/data/geo/BVDBGeoEventLable.h"
#include "framework/data/geo/BVDBGeoImage.h"
#include "framework/data/geo/BVDBGeoMArcLable.h"
#include "framework/data/geo/BVDBGeoPoint.h"
#include "framework/data/geo/BVDBGeoRegion.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

// A block holds one concrete class behind a void pointer; these functions, chosen per class,
// create, index and delete it with that class's size and destructor.
struct CBVDBGeoObjBlock::Ops {
    void* (*create)(uint32_t count);
    CBVDBGeoObj* (*at)(void* first, uint32_t i);
    void (*destroy)(void* first);
};

namespace {

// Indexing goes through T*, since objects lie sizeof(T) apart; stepping a CBVDBGeoObj* would land
// between objects.
template <class T>
constexpr CBVDBGeoObjBlock::Ops kOps = {
    [](uint32_t count) -> void* { return _tavin_vi::VNewArray<T>(count, V_FILE_LINE); },
    [](void* first, uint32_t i) -> CBVDBGeoObj* { return static_cast<T*>(first) + i; },
    [](void* first) { _tavin_vi::VDelete(static_cast<T*>(first)); },
};

// Type 11 and any unknown type give null, which makes Create fail.
const CBVDBGeoObjBlock::Ops* OpsOf(uint32_t geoType) {
    switch (geoType) {
        case kBVGeoPointLable: return &kOps<CBVDBGeoMPointLable>;
        case kBVGeoArc: return &kOps<CBVDBGeoBArc>;
        case kBVGeoArcLable: return &kOps<CBVDBGeoBArcLable>;
        case kBVGeoMergedArcLable: return &kOps<CBVDBGeoMArcLable>;
        case kBVGeoRegion2D: return &kOps<CBVDBGeoBRegion2D>;
        case kBVGeoRegion3D: return &kOps<CBVDBGeoBRegion3D>;
        case kBVGeoImage: return &kOps<CBVDBGeoImage>;
        case kBVGeoEventLable: return &kOps<CBVDBGeoMEventLable>;
        case kBVGeoArc3D: return &kOps<CBVDBGeoBArc3D>;
        case kBVGeoArc3DLable: return &kOps<CBVDBGeoBArc3DLable>;
        default: return nullptr;
    }
}

}  // namespace

// Destroying first keeps a reused handle from leaking its old block; a count of 0 fails with the
// handle empty.
bool CBVDBGeoObjBlock::Create(uint32_t geoType, uint32_t count) {
    Destroy();
    const Ops* ops = OpsOf(geoType);
    if (!ops || count == 0) return false;
    first_ = ops->create(count);
    if (!first_) return false;
    ops_ = ops;
    count_ = count;
    return true;
}

// Copies of a handle share one block, so only one of them may be destroyed.
void CBVDBGeoObjBlock::Destroy() {
    if (first_) ops_->destroy(first_);
    first_ = nullptr;
    count_ = 0;
    ops_ = nullptr;
}

// Null for an empty handle or an index at or past the count.
CBVDBGeoObj* CBVDBGeoObjBlock::At(uint32_t i) const { return first_ && i < count_ ? ops_->at(first_, i) : nullptr; }

}  // namespace _tavin_framework
