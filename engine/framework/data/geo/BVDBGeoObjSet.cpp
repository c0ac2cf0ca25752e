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
    if (geoType_ == kBVGeoMergedArcLable || geoType_ == kBVGeoEventLable || !block_.Create(geoType_, count) ||
        !objects_.SetSize(int(count))) {
        Clear();
        return 0;
    }
    uint32_t offset = 2 + 2 * count;
    int listed = 0;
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
        objects_[listed++] = object;
    }
    objects_.SetSize(listed);
    return int(offset);
}

void CBVDBGeoObjSet::ResolveArcs(const uint8_t* block, uint32_t blockLength) {
    if (!IsLineLabel(geoType_)) return;
    for (uint32_t i = block_.GetCount(); i-- > 0;) static_cast<CBVDBGeoBArcLable*>(block_.At(i))->ResolveArcs(block, blockLength);
}

CBVDBGeoObj* CBVDBGeoObjSet::NewSingle(uint32_t geoType) {
    CBVDBGeoObjBlock single;
    if (!single.Create(geoType, 1)) return nullptr;
    if (singles_.Add(single) < 0) {
        single.Destroy();
        return nullptr;
    }
    return single.At(0);
}

int CBVDBGeoObjSet::AddCopy(const CBVDBGeoObj& object) {
    CBVDBGeoObj* copy = NewSingle(object.geoType);
    if (!copy) return 0;
    copy->CopyFrom(object);
    objects_.Add(copy);
    return 1;
}

int CBVDBGeoObjSet::AddCopies(const CBVDBGeoObjSet& source, const tagBVDBLevelCut* cut) {
    const auto& objects = source.GetObjects();
    auto shown = [cut](const CBVDBGeoObj& object) { return !cut || object.SharesLevel(cut->mask); };
    // A view's every block is copied for each frame's entity set: the shown objects of this
    // set's type share one allocation, and what the level does not show is never copied.
    int listed = 0;
    uint32_t inBlock = 0;
    for (int i = 0; i < objects.GetSize(); ++i) {
        if (!objects[i]) continue;
        ++listed;
        if (shown(*objects[i]) && objects[i]->geoType == geoType_) ++inBlock;
    }
    if (!block_.IsEmpty()) inBlock = 0;  // taken by a read: one block each
    const int first = objects_.GetSize();
    if ((inBlock > 0 && !block_.Create(geoType_, inBlock)) || !objects_.SetSize(first + listed)) return 0;
    uint32_t k = 0;
    int at = first;
    for (int i = 0; i < objects.GetSize(); ++i) {
        const CBVDBGeoObj* from = objects[i];
        if (!from) continue;
        CBVDBGeoObj* copy = nullptr;
        if (shown(*from)) copy = k < inBlock && from->geoType == geoType_ ? block_.At(k++) : NewSingle(from->geoType);
        if (copy) {
            copy->CopyFrom(*from);
            if (cut) Cut(*copy, *cut);
        }
        objects_[at++] = copy;
    }
    return 1;
}

int CBVDBGeoObjSet::AddPointer(CBVDBGeoObj* object) {
    if (!object) return 0;
    return objects_.Add(object) >= 0 ? 1 : 0;
}

int CBVDBGeoObjSet::AddMerged(CBVDBGeoMArcLable* label) { return AddPointer(label); }

bool CBVDBGeoObjSet::Cut(CBVDBGeoObj& object, const tagBVDBLevelCut& cut) {
    if (!object.SharesLevel(cut.mask)) return false;
    if (cut.tolerance >= 1 && object.geoType != kBVGeoImage) object.Rarefy(cut.tolerance, *cut.scratch);
    return true;
}

void CBVDBGeoObjSet::LevelFilter(const tagBVDBLevelCut& cut) {
    for (int i = objects_.GetSize() - 1; i >= 0; --i)
        if (objects_[i] && !Cut(*objects_[i], cut)) objects_[i] = nullptr;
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
