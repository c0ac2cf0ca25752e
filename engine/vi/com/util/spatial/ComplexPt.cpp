// Parts and points of the 2-D and 3-D complex geometries.
#include "vi/com/util/spatial/ComplexPt.h"

namespace _tavin_vi {

namespace {

// Appends a copy of part to parts; 0 when part is null or memory runs out.
template <class PartType>
int AddPartCopy(CVArray<PartType*, PartType*>& parts, const PartType* part) {
    // The caller keeps its part; the array owns only the copy.
    if (!part) return 0;
    PartType* copy = VNew<PartType>(V_FILE_LINE);
    if (!copy) return 0;
    copy->Copy(*part);
    // A copy that comes out with fewer points than the source, or that cannot be stored, counts as
    // a failure.
    if (copy->GetSize() != part->GetSize() || parts.Add(copy) < 0) {
        // The copy is freed on failure, so nothing leaks.
        VDelete(copy);
        return 0;
    }
    return 1;
}

template <class PartType>
void ReleaseParts(CVArray<PartType*, PartType*>& parts) {
    // Every part is deleted before the pointers are removed, so the array never holds freed
    // pointers.
    for (int i = 0; i < parts.GetSize(); ++i) VDelete(parts[i]);
    parts.RemoveAll();
}

}  // namespace

// Both corners of the bounding box are the point itself. The stack part is copied by AddPart, so
// the local part can go out of scope.
CComplexPt::CComplexPt(_VPoint pt) : type_(ComplexPt_Point), lowerLeft_(pt), upperRight_(pt) {
    Part part;
    part.Add(pt);
    AddPart(&part);
}

int CComplexPt::AddPart(const Part* part) { return AddPartCopy(parts_, part); }

CComplexPt::Part* CComplexPt::GetPart(int i) const {
    return i >= 0 && i < parts_.GetSize() ? parts_[i] : nullptr;
}

int CComplexPt::GetPartPtCount(int i) const {
    const Part* part = GetPart(i);
    return part ? part->GetSize() : 0;
}

_VPoint CComplexPt::GetPartPt(int i, int j) const {
    const Part* part = GetPart(i);
    // An index out of range gives (0, 0) instead of failing.
    if (!part || j < 0 || j >= part->GetSize()) return {0, 0};
    return (*part)[j];
}

_VDPoint CComplexPt::GetPartPtAsDouble(int i, int j) const {
    const Part* part = GetPart(i);
    if (!part || j < 0 || j >= part->GetSize()) return {0.0, 0.0};
    // Hundredths become whole map units; for example x = 12345 gives 123.45.
    return {(*part)[j].x / 100.0, (*part)[j].y / 100.0};
}

// Frees every part and resets the type and bounding box, so the object can be refilled.
void CComplexPt::Clean() {
    ReleaseParts(parts_);
    type_ = ComplexPt_Empty;
    lowerLeft_ = upperRight_ = {0, 0};
}

CComplexPt3D::CComplexPt3D(const CComplexPt3D& other) { CopyFrom(other); }

CComplexPt3D& CComplexPt3D::operator=(const CComplexPt3D& other) {
    // Without this guard, Clean would free the very parts about to be copied.
    if (this == &other) return *this;
    // The old parts are freed first, so assignment replaces them rather than appending to them.
    Clean();
    CopyFrom(other);
    return *this;
}

void CComplexPt3D::CopyFrom(const CComplexPt3D& other) {
    type_ = other.type_;
    lowerLeft_ = other.lowerLeft_;
    upperRight_ = other.upperRight_;
    // AddPart makes a deep copy of every part, so the two objects never share a part.
    for (int i = 0; i < other.parts_.GetSize(); ++i) AddPart(other.parts_[i]);
}

int CComplexPt3D::AddPart(const Part* part) { return AddPartCopy(parts_, part); }

CComplexPt3D::Part* CComplexPt3D::GetPart(int i) const {
    return i >= 0 && i < parts_.GetSize() ? parts_[i] : nullptr;
}

// Also run by the destructor.
void CComplexPt3D::Clean() {
    ReleaseParts(parts_);
    type_ = ComplexPt_Empty;
    lowerLeft_ = upperRight_ = {0, 0};
}

}  // namespace _tavin_vi
