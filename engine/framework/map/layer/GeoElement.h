// The element records of drawn and picked map elements: their attributes, and the
// attributes together with a 2-D or 3-D geometry.
#pragma once

#include <cstdint>

#include "framework/map/base/VGeometry.h"
#include "vi/com/util/spatial/ComplexPt.h"
#include "vi/vos/VBundle.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// Five values per level range of an element.
struct tag_DiffLevel {
    int32_t values[5] = {-1, -1, 0, -1, -1};
};

// What an element is: what the layers fill in when they draw or pick it and the view
// layer reads back from a pick (uid, index, direction, kind, offset, text, point). The
// fields whose users are not built here keep neutral names. Copying copies every field
// but key, replaces the extra values, and appends the source's level entries to the
// target's (a fresh copy ends with an equal list).
class Attribute {
public:
    Attribute() = default;
    Attribute(const Attribute& other) { *this = other; }
    Attribute& operator=(const Attribute& other);
    virtual ~Attribute() = default;

    _tavin_vi::CVString uid;
    int32_t index = 0;
    int32_t direction = -1;
    int32_t kind = 0;
    int32_t offsetValue = 0;
    int32_t shown = 0;
    int32_t styleId = 0;
    int32_t spareA = 0;
    int32_t spareB[3] = {};
    _tavin_vi::CVString text;
    _tavin_vi::CVString key;  // not copied
    CVPoint point;
    _tavin_vi::CVBundle extraValues;
    int32_t spareC[5] = {};
    _tavin_vi::CVArray<tag_DiffLevel> diffLevels;
};

// An element with a 2-D geometry. Not copyable (the geometry is not).
class CGeoElement {
public:
    CGeoElement() = default;
    CGeoElement(const CGeoElement&) = delete;
    CGeoElement& operator=(const CGeoElement&) = delete;
    virtual ~CGeoElement() { geometry.Clean(); }

    Attribute attribute;
    _tavin_vi::CComplexPt geometry;
};

// An element with two more texts and a 3-D geometry (a traffic event, for one).
class CGeoElement3D {
public:
    CGeoElement3D() = default;
    CGeoElement3D(const CGeoElement3D& other) { *this = other; }
    CGeoElement3D& operator=(const CGeoElement3D& other);
    virtual ~CGeoElement3D() { geometry.Clean(); }

    Attribute attribute;
    _tavin_vi::CVString textA;
    _tavin_vi::CVString textB;
    _tavin_vi::CComplexPt3D geometry;
};

// A list of 3-D elements with two words of its user's.
class CGeoElement3DList {
public:
    CGeoElement3DList() = default;
    CGeoElement3DList(const CGeoElement3DList&) = delete;
    CGeoElement3DList& operator=(const CGeoElement3DList&) = delete;
    ~CGeoElement3DList() { Clear(); }

    // Empties every element's geometry, then the list.
    void Clear();

    int64_t wordA = 0;
    int64_t wordB = 0;
    _tavin_vi::CVArray<CGeoElement3D> elements;
};

}  // namespace _tavin_framework
