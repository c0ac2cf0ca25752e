// Point-in-polygon and rectangle-against-polygon tests used to drop tiles outside a view.
#pragma once

#include "vi/vos/VGeometry.h"
#include "vi/com/util/spatial/ComplexPt.h"

namespace _tavin_framework {

// Stateless. A polygon is count points; its closing edge runs from the last point back to
// the first. Arithmetic is wide enough for any 32-bit coordinates.
class CBVDBHitTester {
public:
    // Crossing-number test with a ray toward +x; edges are half-open in y. 0 for a null
    // point or polygon or count < 1.
    int PointInPolygon(const _tavin_vi::_VPoint* point, const _tavin_vi::_VPoint* polygon, int count) const;
    // 1 when a rectangle corner lies in the polygon, a polygon vertex in the rectangle, or
    // one of 25 probe points of the rectangle in the polygon. A thin polygon crossing between
    // probes is missed, by design. 0 for a null rectangle or polygon.
    int RectIntersectsPolygon(const _tavin_vi::CVRect* rect, const _tavin_vi::_VPoint* polygon, int count) const;
};

}  // namespace _tavin_framework
