/*
 * A set lists objects by pointer in objects_ and owns two kinds of storage: block_, made by Read
 * or by the first reservation for copies, and singles_, one-object blocks for the rest. Other
 * entries point into other sets or at merged labels. Read fills the block from a record table;
 * AddCopies and AddShown derive a set from another, with CopySlots handing block slots to copies
 * of the set's own type. LevelFilter nulls entries, SortPointLabels compacts them, and Clear
 * destroys only owned storage.
 */
#include "framework/data/geo/BVDBGeoObjSet.h"

#include <cstring>

#include "framework/data/geo/BVDBBytes.h"
#include "framework/data/geo/BVDBGeoArc.h"
#include "framework/data/geo/BVDBGeoArcLable.h"
#include "framework/data/geo/BVDBGeoMArcLable.h"
#include "framework/data/geo/BVDBGeoPoint.h"
#include "framework/data/tools/BVTQSorter.h"

namespace _tavin_framework {
namespace {

// Returns b's priority minus a's, so higher priority comes first: for a at 2 and b at 7 the result
// is 5 and b sorts ahead.
int ByPriorityDescending(const void* a, const void* b) {
    const auto* la = *static_cast<CBVDBGeoMPointLable* const*>(a);
    const auto* lb = *static_cast<CBVDBGeoMPointLable* const*>(b);
    return int(lb->priority) - int(la->priority);
}

bool IsLineLabel(uint32_t type) { return type == kBVGeoArcLable || type == kBVGeoArc3DLable; }

// Lines and regions: 16-bit point buffers that Rarefy thins.
bool IsPointBuffer(uint32_t type) {
    return type == kBVGeoArc || type == kBVGeoArc3D || type == kBVGeoRegion2D || type == kBVGeoRegion3D;
}

// What a level cut never changes: Rarefy does nothing to it, and images are never thinned.
bool KeepsItsShape(uint32_t type) {
    return type == kBVGeoPointLable || type == kBVGeoImage || type == kBVGeoEventLable;
}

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
    // These cases return before Clear, so the set's current objects stay.
    if (!body || length == 0 || geoType_ == kUnassigned) return 0;
    Clear();
    if (length < 2) return 0;
    const uint32_t count = BVReadU16(body);
    if (count == 0) return 2;
    // The count and its length table must fit: for 3 records, 8 bytes.
    if (length < 2 + 2 * count) return 0;
    // Merged and event labels have no records, so their sets are never read.
    if (geoType_ == kBVGeoMergedArcLable || geoType_ == kBVGeoEventLable || !block_.Create(geoType_, count) ||
        !objects_.SetSize(int(count))) {
        Clear();
        return 0;
    }
    // Records follow the table: with lengths 10, 4 and 6 they take bytes 8 to 28 and 28 is
    // returned; bytes after the last record are not used.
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
        // Each point label takes the set's style; one with no rank stays in the block but is left
        // out of the list, which is shrunk at the end.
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

// Only objects in block_ are resolved, not singles or pointer entries; the countdown does nothing
// for an empty block.
void CBVDBGeoObjSet::ResolveArcs(const uint8_t* block, uint32_t blockLength) {
    if (!IsLineLabel(geoType_)) return;
    for (uint32_t i = block_.GetCount(); i-- > 0;) static_cast<CBVDBGeoBArcLable*>(block_.At(i))->ResolveArcs(block, blockLength);
}

CBVDBGeoObj* CBVDBGeoObjSet::NewSingle(uint32_t geoType) {
    CBVDBGeoObjBlock single;
    if (!single.Create(geoType, 1)) return nullptr;
    // singles_ keeps a copy of the handle and owns the block from here on, so the local handle is
    // not destroyed on success.
    if (singles_.Add(single) < 0) {
        single.Destroy();
        return nullptr;
    }
    return single.At(0);
}

// Unlike AddCopies, a type without a class lists nothing and gives 0.
int CBVDBGeoObjSet::AddCopy(const CBVDBGeoObj& object) {
    CBVDBGeoObj* copy = NewSingle(object.geoType);
    if (!copy) return 0;
    copy->CopyFrom(object);
    objects_.Add(copy);
    return 1;
}

int CBVDBGeoObjSet::AddCopies(const CBVDBGeoObjSet& source) {
    const auto& objects = source.GetObjects();
    int listed = 0;
    // Counting first lets all copies of the set's own type share one block; null source entries
    // are dropped, not listed.
    uint32_t ofThisType = 0;
    for (int i = 0; i < objects.GetSize(); ++i) {
        if (!objects[i]) continue;
        ++listed;
        if (objects[i]->geoType == geoType_) ++ofThisType;
    }
    CopySlots slots;
    const int first = objects_.GetSize();
    if (!ReserveCopies(ofThisType, slots) || !objects_.SetSize(first + listed)) return 0;
    int at = first;
    for (int i = 0; i < objects.GetSize(); ++i)
        if (const CBVDBGeoObj* from = objects[i]) objects_[at++] = NewCopy(*from, slots);
    return 1;
}

int CBVDBGeoObjSet::AddShown(const CBVDBGeoObjSet& source, const tagBVDBLevelCut& cut) {
    const auto& objects = source.GetObjects();
    const bool thinning = cut.tolerance >= 1;
    if (thinning && !cut.scratch) return 0;
    // The lines and regions the thinning would change: their points are marked in the
    // scratch area first, one run of flags after the other.
    auto thinned = [&](const CBVDBGeoObj& object) {
        return thinning && IsPointBuffer(object.geoType) && object.SharesLevel(cut.mask);
    };
    int listed = 0;
    // One flag byte per point of each thinned object, summed in 64 bits so a total past 32 bits is
    // caught below.
    uint64_t flagBytes = 0;
    for (int i = 0; i < objects.GetSize(); ++i) {
        if (!objects[i]) continue;
        ++listed;
        if (thinned(*objects[i])) flagBytes += static_cast<const CBVDBGeoPoints16*>(objects[i])->pointCount;
    }
    int8_t* flags = nullptr;
    if (flagBytes > 0 &&
        (flagBytes > UINT32_MAX || !(flags = reinterpret_cast<int8_t*>(cut.scratch->GetBuffer(uint32_t(flagBytes))))))
        return 0;
    uint32_t copiesOfThisType = 0;
    uint64_t mark = 0;
    for (int i = 0; i < objects.GetSize(); ++i) {
        if (!objects[i] || !thinned(*objects[i])) continue;
        const auto& points = static_cast<const CBVDBGeoPoints16&>(*objects[i]);
        // MarkKept fills this object's run of flags and returns how many points stay; only objects
        // losing points need copies, and only those of the set's type need block slots.
        if (points.MarkKept(cut.tolerance, flags + mark) < points.pointCount && points.geoType == geoType_)
            ++copiesOfThisType;
        mark += points.pointCount;
    }
    CopySlots slots;
    const int first = objects_.GetSize();
    if (!ReserveCopies(copiesOfThisType, slots) || !objects_.SetSize(first + listed)) return 0;

    // Then the list. Objects that other kinds of Rarefy thin are copied here and thinned
    // after the flags are used up, as Rarefy takes the scratch area itself.
    mark = 0;
    // The runs are walked again in the same order with the same predicate, so mark meets each
    // object's flags where they were written.
    int at = first;
    bool rarefyLater = false;
    for (int i = 0; i < objects.GetSize(); ++i) {
        const CBVDBGeoObj* from = objects[i];
        if (!from) continue;
        CBVDBGeoObj* shown = nullptr;
        if (thinned(*from)) {
            const uint32_t count = static_cast<const CBVDBGeoPoints16*>(from)->pointCount;
            const int8_t* kept = flags + mark;
            mark += count;
            // No zero flag means every point is kept, so source's object is shown as it is.
            if (count == 0 || !std::memchr(kept, 0, count)) {
                shown = const_cast<CBVDBGeoObj*>(from);
            } else if ((shown = NewCopy(*from, slots))) {
                static_cast<CBVDBGeoPoints16*>(shown)->KeepMarked(kept);
            }
        } else if (from->SharesLevel(cut.mask)) {
            // Without thinning everything shown is source's own; with it, only point labels,
            // images and event labels are.
            const bool same = !thinning || KeepsItsShape(from->geoType);
            shown = same ? const_cast<CBVDBGeoObj*>(from) : NewCopy(*from, slots);
            rarefyLater = rarefyLater || !same;
        }
        objects_[at++] = shown;
    }
    // Only copies made here reach Rarefy: point buffers were thinned by flags and shape keepers
    // were never copied, so source's objects stay untouched.
    for (int i = first; rarefyLater && i < objects_.GetSize(); ++i)
        if (objects_[i] && !IsPointBuffer(objects_[i]->geoType) && !KeepsItsShape(objects_[i]->geoType))
            objects_[i]->Rarefy(cut.tolerance, *cut.scratch);
    return 1;
}

bool CBVDBGeoObjSet::ReserveCopies(uint32_t count, CopySlots& slots) {
    // A block already there leaves slots.count at 0, so NewCopy gives every copy a single.
    if (count == 0 || !block_.IsEmpty()) return true;  // a read's block: copies get one each
    if (!block_.Create(geoType_, count)) return false;
    slots.count = count;
    return true;
}

CBVDBGeoObj* CBVDBGeoObjSet::NewCopy(const CBVDBGeoObj& from, CopySlots& slots) {
    // Slots are taken in order until count is used up; other types always get a single.
    CBVDBGeoObj* copy =
        from.geoType == geoType_ && slots.next < slots.count ? block_.At(slots.next++) : NewSingle(from.geoType);
    if (copy) copy->CopyFrom(from);
    return copy;
}

int CBVDBGeoObjSet::AddPointer(CBVDBGeoObj* object) {
    if (!object) return 0;
    return objects_.Add(object) >= 0 ? 1 : 0;
}

int CBVDBGeoObjSet::AddMerged(CBVDBGeoMArcLable* label) { return AddPointer(label); }

bool CBVDBGeoObjSet::Cut(CBVDBGeoObj& object, const tagBVDBLevelCut& cut) {
    if (!object.SharesLevel(cut.mask)) return false;
    // Needs cut.scratch whenever the tolerance is 1 or more.
    if (cut.tolerance >= 1 && object.geoType != kBVGeoImage) object.Rarefy(cut.tolerance, *cut.scratch);
    return true;
}

void CBVDBGeoObjSet::LevelFilter(const tagBVDBLevelCut& cut) {
    // Pointer-held entries are thinned in place, so their owning set sees the change.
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
    // Compaction runs for every type; only point-label sets with two or more entries are sorted.
    for (int i = 0; i < objects_.GetSize(); ++i)
        if (objects_[i]) objects_[kept++] = objects_[i];
    objects_.SetSize(kept);
    if (geoType_ != kBVGeoPointLable || kept < 2) return;
    CBVBTQSorter().Sort(objects_.GetData(), uint32_t(kept), sizeof(CBVDBGeoObj*), ByPriorityDescending);
}

}  // namespace _tavin_framework
