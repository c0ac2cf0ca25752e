/*
 * Converts between the SDK map space and the engine's centred, y-up plane and geo coordinates. The
 * SDK space has its origin at the world's top-left corner, with y growing downward. Every
 * conversion uses the half world sizes, which come from a world size computed once from the
 * projection, and passes through a 32-bit truncation. The rect helpers, the regions built from
 * corner coordinates, and the distances all build on these point conversions.
 */
#include "framework/map/sdkutil/SDKMapGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace _tavin_framework {

namespace {

// The engine's 32-bit truncation, with out-of-range values held at the int range.
double Trunc32(double v) {
    // NaN has no integer value, so it gives 0. Examples: 3.9 gives 3, -3.9 gives -3, and 1e12
    // gives 2147483647.
    if (std::isnan(v)) return 0;
    return double(int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)));
}

// The half sizes are truncated as well, so an odd world width of 5 gives a half width of 2.
double HalfWidth() { return Trunc32(WorldSize().x / 2); }
double HalfHeight() { return Trunc32(WorldSize().y / 2); }

}  // namespace

SDKMapPoint WorldSize() {
    // Computed on the first call and reused afterwards.
    static const SDKMapPoint size = [] {
        const _VDPoint high = GeoToPlane(180, 85);
        const _VDPoint low = GeoToPlane(-180, -85);
        return SDKMapPoint{high.x - low.x, high.y - low.y};
    }();
    return size;
}

SDKMapRect WorldMapRect() { return {0, 0, WorldSize().x, WorldSize().y}; }

SDKMapRect NullMapRect() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // With an infinite origin, this rect intersects no rect and contains no point.
    return {inf, inf, 0, 0};
}

SDKCoordinate MapPointToCoordinate(SDKMapPoint point) {
    // The x value moves left by the half width, and y flips about the half height. For example,
    // with a half width of 1000, map x 1500 becomes plane x 500.
    const SDKGeoPoint g = PlaneToGeo(Trunc32(point.x - HalfWidth()), Trunc32(HalfHeight() - point.y));
    // PlaneToGeo returns longitude first, but the coordinate is built latitude first.
    return {g.latitude, g.longitude};
}

SDKMapPoint CoordinateToMapPoint(SDKCoordinate coordinate) {
    const _VDPoint p = GeoToPlane(coordinate.longitude, coordinate.latitude);
    return {HalfWidth() + Trunc32(p.x), HalfHeight() - Trunc32(p.y)};
}

bool MapRectIntersectsRect(const SDKMapRect& a, const SDKMapRect& b) {
    // The comparisons are strict, so rects that only touch do not intersect. For example,
    // {0,0,10,10} and {10,0,5,5} give 10 < 10, which is false.
    return std::max(a.x, b.x) < std::min(a.x + a.width, b.x + b.width) &&
           std::max(a.y, b.y) < std::min(a.y + a.height, b.y + b.height);
}

bool MapRectContainsPoint(const SDKMapRect& rect, SDKMapPoint point) {
    // The range is half-open, so a point on the right or bottom edge is outside.
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

SDKMapRect MapRectUnion(const SDKMapRect& rect, SDKMapPoint point) {
    const double x = std::min(rect.x, point.x);
    const double y = std::min(rect.y, point.y);
    // Example: the rect {0,0,10,10} with the point (15, -5) gives {0,-5,15,15}.
    return {x, y, std::max(rect.x + rect.width, point.x) - x, std::max(rect.y + rect.height, point.y) - y};
}

CVRect MapRectToEngineRect(const SDKMapRect& r) {
    // The smaller map y becomes the larger plane y, so top exceeds bottom whenever the height is
    // positive.
    return CVRect(int(Trunc32(r.x - HalfWidth())), int(Trunc32(HalfHeight() - r.y)),
                  int(Trunc32(r.x + r.width - HalfWidth())), int(Trunc32(HalfHeight() - (r.y + r.height))));
}

CVRect MapRectToEngineBound(const SDKMapRect& r) {
    const CVRect e = MapRectToEngineRect(r);
    // Swaps top and bottom so that the second value is the smaller y, provided the height is not
    // negative.
    return CVRect(e.left, e.bottom, e.right, e.top);
}

SDKMapRect EngineRectToMapRect(const CVRect& rect) {
    const double x = HalfWidth() + rect.left;
    const double y = HalfHeight() - rect.top;
    // Inverts MapRectToEngineRect up to truncation: width is right minus left, and height is top
    // minus bottom.
    return {x, y, (HalfWidth() + rect.right) - x, (HalfHeight() - rect.bottom) - y};
}

namespace {

enum class RegionCentre { RectCentre, CornerMean };

// The region spanned by a rect's top-left and bottom-right corners.
SDKCoordinateRegion RegionOf(const SDKMapRect& r, RegionCentre centre) {
    const SDKCoordinate topLeft = MapPointToCoordinate({r.x, r.y});
    const SDKCoordinate bottomRight = MapPointToCoordinate({r.x + r.width, r.y + r.height});
    const SDKCoordinate middle =
        centre == RegionCentre::RectCentre
            ? MapPointToCoordinate({r.x + r.width / 2, r.y + r.height / 2})
            : SDKCoordinate{(topLeft.latitude + bottomRight.latitude) / 2,
                            (topLeft.longitude + bottomRight.longitude) / 2};
    // Map y grows southward, so the latitude span is top minus bottom. Both spans are positive for
    // a rect with positive size.
    return {middle, {topLeft.latitude - bottomRight.latitude, bottomRight.longitude - topLeft.longitude}};
}

}  // namespace

SDKCoordinateRegion RegionForMapRect(const SDKMapRect& r) { return RegionOf(r, RegionCentre::RectCentre); }

SDKCoordinateRegion RegionForMapRectCorners(const SDKMapRect& r) { return RegionOf(r, RegionCentre::CornerMean); }

SDKMapRect MapRectForRegion(const SDKCoordinateRegion& region) {
    const SDKCoordinate& c = region.center;
    const SDKCoordinateSpan& s = region.span;
    // p1 is the north-west corner and p2 the south-east corner. The CVRect therefore gets left,
    // top, right and bottom in the order EngineRectToMapRect reads them.
    const _VDPoint p1 = GeoToPlane(c.longitude - s.longitudeDelta / 2, c.latitude + s.latitudeDelta / 2);
    const _VDPoint p2 = GeoToPlane(c.longitude + s.longitudeDelta / 2, c.latitude - s.latitudeDelta / 2);
    return EngineRectToMapRect(CVRect(int(Trunc32(p1.x)), int(Trunc32(p1.y)), int(Trunc32(p2.x)), int(Trunc32(p2.y))));
}

double GreatCircleDistance(double longitude1, double longitude2, double latitude1, double latitude2) {
    constexpr double kEpsilon = 2.220446049250313e-16;
    double v = std::sin(latitude1) * std::sin(latitude2) +
               std::cos(latitude1) * std::cos(latitude2) * std::cos(longitude2 - longitude1);
    // Rounding can push the cosine just past 1 or -1, where acos returns NaN. Such values are
    // snapped to the end of the range, so equal points give 0.
    if (1 - v < kEpsilon) v = 1;
    if (v + 1 < kEpsilon) v = -1;
    return std::acos(v) * 6370996.81;
}

double PlaneDistance(_VDPoint p1, _VDPoint p2) {
    constexpr double kRadiansPerDegree = 3.1415927410125732 / 180;  // pi in single precision
    const SDKGeoPoint g1 = PlaneToGeo(p1.x, p1.y);
    const SDKGeoPoint g2 = PlaneToGeo(p2.x, p2.y);
    // Plane points are taken to degrees first, then converted to radians for the sphere formula.
    return GreatCircleDistance(g1.longitude * kRadiansPerDegree, g2.longitude * kRadiansPerDegree,
                               g1.latitude * kRadiansPerDegree, g2.latitude * kRadiansPerDegree);
}

int OffsetLLToTavin09LL(SDKGeoPoint offsetPoint, SDKGeoPoint* out) {
    if (!out) return 0;
    constexpr double kFactor = 3000 * 0.0174532925194;
    const double x = offsetPoint.longitude;
    const double y = offsetPoint.latitude;
    // Adds a small sine term of the latitude to the radius and a cosine term of the longitude to
    // the angle. A fixed shift of 0.0065 in longitude and 0.006 in latitude follows.
    const double z = std::sqrt(x * x + y * y) + 2e-5 * std::sin(y * kFactor);
    const double theta = std::atan2(y, x) + 3e-6 * std::cos(x * kFactor);
    *out = {z * std::cos(theta) + 0.0065, z * std::sin(theta) + 0.006};
    return 1;
}

}  // namespace _tavin_framework
