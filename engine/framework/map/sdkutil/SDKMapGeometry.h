// The SDK's map points and rects (plane coordinates moved so that the world's top-left
// corner is the origin and y grows downward), coordinates and regions, and distances.
#pragma once

#include "framework/map/base/VGeometry.h"
#include "framework/map/sdkutil/SDKProjection.h"

namespace _tavin_framework {

struct SDKCoordinate {
    double latitude;
    double longitude;
};
struct SDKCoordinateSpan {
    double latitudeDelta;
    double longitudeDelta;
};
struct SDKCoordinateRegion {
    SDKCoordinate center;
    SDKCoordinateSpan span;
};
struct SDKMapPoint {
    double x;
    double y;
};
struct SDKMapRect {
    double x;
    double y;
    double width;
    double height;
};

// The world size, GeoToPlane(180, 85) - GeoToPlane(-180, -85), worked out on first use.
// The world map rect is {0, 0, width, height}.
SDKMapPoint WorldSize();
SDKMapRect WorldMapRect();
// {+inf, +inf, 0, 0}.
SDKMapRect NullMapRect();

// Plane values pass through a 32-bit truncation, as the engine's integer plane needs;
// values beyond the int range are held at its ends.
SDKCoordinate MapPointToCoordinate(SDKMapPoint point);
SDKMapPoint CoordinateToMapPoint(SDKCoordinate coordinate);

// True when the two overlap with positive area.
bool MapRectIntersectsRect(const SDKMapRect& a, const SDKMapRect& b);
// x in [rect x, rect x + width) and y in [rect y, rect y + height).
bool MapRectContainsPoint(const SDKMapRect& rect, SDKMapPoint point);
// The smallest rect holding both.
SDKMapRect MapRectUnion(const SDKMapRect& rect, SDKMapPoint point);

// Engine rectangle (left, top, right, bottom) with top above bottom.
CVRect MapRectToEngineRect(const SDKMapRect& rect);
// The same edges ordered (min x, min y, max x, max y).
CVRect MapRectToEngineBound(const SDKMapRect& rect);
SDKMapRect EngineRectToMapRect(const CVRect& rect);

// Centre at the coordinate of the rect's centre; span from its corners' coordinates.
SDKCoordinateRegion RegionForMapRect(const SDKMapRect& rect);
// The same with the centre taken as the mean of the corners' coordinates.
SDKCoordinateRegion RegionForMapRectCorners(const SDKMapRect& rect);
SDKMapRect MapRectForRegion(const SDKCoordinateRegion& region);

// Great-circle distance in metres on a sphere of radius 6370996.81; arguments in radians.
double GreatCircleDistance(double longitude1, double longitude2, double latitude1, double latitude2);
// The great-circle distance between two plane points.
double PlaneDistance(_VDPoint p1, _VDPoint p2);

// A geo point of the national offset datum in the map's own datum. 1, or 0 (nothing
// written) when out is null.
int OffsetLLToTavin09LL(SDKGeoPoint offsetPoint, SDKGeoPoint* out);

}  // namespace _tavin_framework
