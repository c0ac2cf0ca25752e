/*
 * A layer keeps its sets as a pointer array over storage held in owned_: one block from ReadHeader
 * or TakeSetsOf through NewSets, plus single sets that AddSingleSet makes for FindOrAddSet and
 * AppendPointers. ReadHeader clears the layer and sizes it from a header. AddMerged and AddCopy
 * route an object to the set matching its type and style. CopySetsOf and ShowSetsOf rebuild
 * another layer set for set, and Clear empties owned_ and the list and unassigns the type.
 */
#include "framework/data/geo/BVDBGeoLayer.h"

#include "framework/data/geo/BVDBBytes.h"

namespace _tavin_framework {
namespace {

// Types 6 and 10 are left out; CBVDBGeoObjSet::Read gives 0 for both, as their objects come from
// no record.
bool IsBlockLayerType(int type) {
    switch (type) {
        case 3: case 4: case 5: case 7: case 8: case 9: case 12: case 13: return true;
        default: return false;
    }
}

}  // namespace

void CBVDBGeoLayer::Clear() {
    owned_.Clear();
    sets_.RemoveAll();
    layerType_ = kUnassigned;
}

int CBVDBGeoLayer::ReadHeader(const uint8_t* header) {
    Clear();
    if (!header) return 0;
    const int count = BVReadI16(header);
    // The byte is read signed, so 128 to 255 become negative and are rejected below.
    const int type = int8_t(header[2]);
    if (!IsBlockLayerType(type)) return 0;
    layerType_ = uint32_t(type);
    // A count of 0 or less leaves the type set and the layer empty, and still succeeds.
    if (count <= 0) return 1;
    CBVDBGeoObjSet* block = NewSets(count);
    if (!block) {
        Clear();
        return 0;
    }
    for (int i = 0; i < count; ++i) block[i].SetGeoType(layerType_);
    return 1;
}

CBVDBGeoObjSet* CBVDBGeoLayer::NewSets(int count) {
    CBVDBGeoObjSet* block = owned_.NewBlock(uint32_t(count));
    // If the block is made but the array cannot grow, the block stays in owned_ until Clear.
    if (!block || !sets_.SetSize(count)) return nullptr;
    for (int i = 0; i < count; ++i) sets_[i] = &block[i];
    return block;
}

void CBVDBGeoLayer::LevelFilter(const tagBVDBLevelCut& cut) {
    for (int i = sets_.GetSize() - 1; i >= 0; --i) sets_[i]->LevelFilter(cut);
}

bool CBVDBGeoLayer::HasLevel(uint32_t mask) const {
    for (int i = 0; i < sets_.GetSize(); ++i)
        if (sets_[i]->HasLevel(mask)) return true;
    return false;
}

CBVDBGeoObjSet* CBVDBGeoLayer::AddSingleSet(uint32_t geoType, uint32_t styleId) {
    CBVDBGeoObjSet* set = owned_.NewSingle();
    if (!set) return nullptr;
    set->SetGeoType(geoType);
    set->SetStyleId(styleId);
    sets_.Add(set);
    return set;
}

CBVDBGeoObjSet* CBVDBGeoLayer::FindOrAddSet(uint32_t geoType, uint32_t styleId) {
    for (int i = 0; i < sets_.GetSize(); ++i)
        if (sets_[i]->GetGeoType() == geoType && sets_[i]->GetStyleId() == styleId) return sets_[i];
    return AddSingleSet(geoType, styleId);
}

int CBVDBGeoLayer::AddMerged(uint32_t geoType, uint32_t styleId, CBVDBGeoMArcLable* label) {
    CBVDBGeoObjSet* set = label ? FindOrAddSet(geoType, styleId) : nullptr;
    return set ? set->AddMerged(label) : 0;
}

int CBVDBGeoLayer::AddCopy(uint32_t geoType, uint32_t styleId, const CBVDBGeoObj& object) {
    CBVDBGeoObjSet* set = FindOrAddSet(geoType, styleId);
    return set ? set->AddCopy(object) : 0;
}

int CBVDBGeoLayer::CopySetsOf(const CBVDBGeoLayer& source) { return TakeSetsOf(source, nullptr); }

int CBVDBGeoLayer::ShowSetsOf(const CBVDBGeoLayer& source, const tagBVDBLevelCut& cut) {
    return TakeSetsOf(source, &cut);
}

int CBVDBGeoLayer::TakeSetsOf(const CBVDBGeoLayer& source, const tagBVDBLevelCut* cut) {
    const int count = source.GetSetCount();
    if (count == 0) return 1;
    CBVDBGeoObjSet* block = NewSets(count);
    if (!block) return 0;
    int taken = 1;
    for (int i = 0; i < count; ++i) {
        const CBVDBGeoObjSet& from = *source.GetSet(i);
        block[i].SetGeoType(from.GetGeoType());
        block[i].SetStyleId(from.GetStyleId());
        // A failing set does not stop the loop: later sets are still filled, the layer keeps every
        // set, and 0 is returned.
        if (!(cut ? block[i].AddShown(from, *cut) : block[i].AddCopies(from))) taken = 0;
    }
    return taken;
}

int CBVDBGeoLayer::AppendPointers(const CBVDBGeoObjSet& source, bool lastFirst) {
    if (layerType_ != 3) return 0;
    // The first set is used whatever its type and style; with lastFirst and 3 objects the indices
    // run 2, 1, 0.
    CBVDBGeoObjSet* first = sets_.GetSize() > 0 ? sets_[0] : AddSingleSet(3, source.GetStyleId());
    if (!first) return 0;
    const auto& objects = source.GetObjects();
    const int count = objects.GetSize();
    for (int k = 0; k < count; ++k) {
        CBVDBGeoObj* object = objects[lastFirst ? count - 1 - k : k];
        if (object) first->AddPointer(object);
    }
    return 1;
}

void CBVDBGeoLayer::SortPointLabels() {
    if (layerType_ != 3) return;
    for (int i = 0; i < sets_.GetSize(); ++i) sets_[i]->SortPointLabels();
}

}  // namespace _tavin_framework
