#include "framework/data/geo/BVDBGeoObjSet.h"

#include "framework/data/geo/BVDBBytes.h"
#include "framework/data/geo/BVDBGeoArcLable.h"
#include "framework/data/geo/BVDBGeoMArcLable.h"
#include "framework/data/geo/BVDBGeoPoint.h"
#include "framework/data/tools/BVTQSorter.h"

namespace _tavin_framework {
namespace {

int ByPriorityDescending(const void* a, const void* b) {
    const auto* la = *static_cast<CBVDBGeoMPointLable* const*>(a);
    const auto* lb = *static_cast<CBVDBGeoMPointLable* const*>(b);
    return int(lb->priority) - int(la->priority);
}

bool IsLineLabel(uint32_t type) { return type == kBVGeoArcLable || type == kBVGeoArc3DLable; }

}  // namespace

void CBVDBGeoObjSet::Clear() {
    block_.Destroy();
    for (int i = 0; i < singles_.GetSize(); ++i) singles_[i].Destroy();
    singles_.RemoveAll();
    objects_.RemoveAll();
}

void CBVDBGeoObjSet::SetGeoType(uint32_t type) {
    Clear();
    geoType_ = type;
}

int CBVDBGeoObjSet::Read(const uint8_t* body, uint32_t length, uint32_t labelVersion) {
    if (!body || length == 0 || geoType_ == kUnassigned) return 0;
    Clear();
    if (length < 2) return 0;
    const uint32_t count = BVReadU16(body);
    if (count == 0) return 2;
    if (length < 2 + 2 * count) return 0;
    if (geoType_ == kBVGeoMergedArcLable || geoType_ == kBVGeoEventLable || !block_.Create(geoType_, count)) return 0;
    uint32_t offset = 2 + 2 * count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t recordLength = BVReadU16(body + 2 + 2 * i);
        CBVDBGeoObj* object = block_.At(i);
        // A reader's 0 is a failure even for an empty record.
        if (recordLength == 0 || recordLength > length - offset ||
            object->Read(body + offset, recordLength, labelVersion) != int(recordLength)) {
            Clear();
            return 0;
        }
        offset += recordLength;
        if (geoType_ == kBVGeoPointLable) {
            auto* label = static_cast<CBVDBGeoMPointLable*>(object);
            label->styleId = styleId_;
            if (label->rank == CBVDBGeoMPointLable::kNoRank) continue;  // read, kept, not listed
        }
        objects_.Add(object);
    }
    return int(offset);
}

void CBVDBGeoObjSet::ResolveArcs(const uint8_t* block, uint32_t blockLength) {
    if (!IsLineLabel(geoType_)) return;
    for (uint32_t i = block_.GetCount(); i-- > 0;) static_cast<CBVDBGeoBArcLable*>(block_.At(i))->ResolveArcs(block, blockLength);
}

int CBVDBGeoObjSet::AddCopy(const CBVDBGeoObj& object) {
    CBVDBGeoObjBlock single;
    if (!single.Create(object.geoType, 1)) return 0;
    single.At(0)->CopyFrom(object);
    if (singles_.Add(single) < 0) {
        single.Destroy();
        return 0;
    }
    objects_.Add(single.At(0));
    return 1;
}

int CBVDBGeoObjSet::AddPointer(CBVDBGeoObj* object) {
    if (!object) return 0;
    return objects_.Add(object) >= 0 ? 1 : 0;
}

int CBVDBGeoObjSet::AddMerged(CBVDBGeoMArcLable* label) { return AddPointer(label); }

void CBVDBGeoObjSet::LevelFilter(uint32_t mask, int32_t tolerance, _tavin_vi::CVBuffer& scratch) {
    for (int i = objects_.GetSize() - 1; i >= 0; --i) {
        CBVDBGeoObj* object = objects_[i];
        if (!object) continue;
        if (!object->SharesLevel(mask)) {
            objects_[i] = nullptr;
            continue;
        }
        if (tolerance >= 1 && object->geoType != kBVGeoImage) object->Rarefy(tolerance, scratch);
    }
}

bool CBVDBGeoObjSet::HasLevel(uint32_t mask) const {
    for (int i = 0; i < objects_.GetSize(); ++i)
        if (objects_[i] && objects_[i]->SharesLevel(mask)) return true;
    return false;
}

void CBVDBGeoObjSet::SortPointLabels() {
    int kept = 0;
    for (int i = 0; i < objects_.GetSize(); ++i)
        if (objects_[i]) objects_[kept++] = objects_[i];
    objects_.SetSize(kept);
    if (geoType_ != kBVGeoPointLable || kept < 2) return;
    CBVBTQSorter().Sort(objects_.GetData(), uint32_t(kept), sizeof(CBVDBGeoObj*), ByPriorityDescending);
}

}  // namespace _tavin_framework
