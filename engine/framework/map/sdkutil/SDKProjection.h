// The projection between longitude/latitude (degrees) and the engine plane: an
// ellipsoidal Mercator (a = 6378206.4 m, e^2 = 0.00676866) in latitude bands.
#pragma once

#include "vi/com/util/spatial/ComplexPt.h"

namespace _tavin_framework {

using _tavin_vi::_VDPoint;  // a plane point: x east, y north, metre-like units

struct SDKGeoPoint {
    double longitude;
    double latitude;
};

// Longitude and x are linear, with the engine's scale of 111320.7020701615 plane units a
// degree, in every band. For latitude, below 15 degrees (1678043.12 plane units) a
// polynomial row of the engine does the work; the bands above use the projection's
// closed form, which that row matches to a few millimetres, so both directions are
// continuous across every band edge.
// A latitude nearer the equator than 1e-7 degrees is taken as 1e-7 with its sign (0
// counts as north); latitudes are kept within 89.99999 degrees of the equator, where
// the closed form is still finite.
_VDPoint GeoToPlane(double longitude, double latitude);
// Half the side of the plane's square world: 180 degrees of longitude.
constexpr double kPlaneLimit = 20037508.342;
// x is clamped to +-kPlaneLimit and so is y, which is also kept at least 1e-6 from 0.
SDKGeoPoint PlaneToGeo(double x, double y);

}  // namespace _tavin_framework
