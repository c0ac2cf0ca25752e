// Multi-part integer point geometries (points, polylines, polygons) and their text form.
#pragma once

#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_vi {

// Coordinates of _VPoint are hundredths of the map unit.
struct _VPoint {
    int x;
    int y;
};
struct _VPoint3 {
    int x;
    int y;
    int z;
};
struct _VPointF3 {
    float x;
    float y;
    float z;
};
struct _VPointS3 {
    short x;
    short y;
    short z;
};
// A point in whole map units.
struct _VDPoint {
    double x;
    double y;
};

// Geometry types.
enum { ComplexPt_Empty = 0, ComplexPt_Point = 1, ComplexPt_Polyline = 2, ComplexPt_Polygon = 3 };

class CComplexPt {
public:
    using Part = CVArray<_VPoint, _VPoint>;

    CComplexPt() = default;
    explicit CComplexPt(_VPoint pt);
    CComplexPt(const CComplexPt&) = delete;
    CComplexPt& operator=(const CComplexPt&) = delete;
    virtual ~CComplexPt() { Clean(); }

    // Appends a copy of part; 0 when part is null (or memory runs out).
    int AddPart(const Part* part);
    Part* GetPart(int i) const;
    int GetPartSize() const { return parts_.GetSize(); }
    int GetPartPtCount(int i) const;
    _VPoint GetPartPt(int i, int j) const;
    _VDPoint GetPartPtAsDouble(int i, int j) const;
    int GetType() const { return type_; }
    void Clean();

    // 1 when the text was parsed; on failure what was decoded before the fault stays.
    int FromString(const CVString& text);
    int FromString(const char* text);
    // Length of the text written into out, or -2 (a point without exactly one point),
    // -3 (no parts), -4 (memory ran out) or -5 (empty or unknown type).
    int ToString(CVString& out) const;

private:
    int type_ = ComplexPt_Empty;
    _VPoint lowerLeft_ = {0, 0};
    _VPoint upperRight_ = {0, 0};
    CVArray<Part*, Part*> parts_;

    friend class ComplexPtText;
};

class CComplexPt3D {
public:
    using Part = CVArray<_VPoint3, _VPoint3>;

    CComplexPt3D() = default;
    CComplexPt3D(const CComplexPt3D& other);
    CComplexPt3D& operator=(const CComplexPt3D& other);
    virtual ~CComplexPt3D() { Clean(); }

    int AddPart(const Part* part);
    Part* GetPart(int i) const;
    int GetPartSize() const { return parts_.GetSize(); }
    void Clean();

private:
    void CopyFrom(const CComplexPt3D& other);

    int type_ = ComplexPt_Empty;
    _VPoint lowerLeft_ = {0, 0};
    _VPoint upperRight_ = {0, 0};
    CVArray<Part*, Part*> parts_;
};

}  // namespace _tavin_vi
