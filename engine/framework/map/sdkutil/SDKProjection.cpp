#include "framework/map/sdkutil/SDKProjection.h"

#include <algorithm>
#include <cmath>

namespace _tavin_framework {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180;
constexpr double kSemiMajorAxis = 6378206.4;
constexpr double kEccentricitySquared = 0.00676866;
const double kEccentricity = std::sqrt(kEccentricitySquared);

constexpr double kNearestPole = 89.99999;

// The lowest band of each direction: c0 + c1 |a| and a sixth-degree polynomial in
// |b| / c9, each with the sign of its input.
constexpr double kGeoToPlaneEquatorRow[10] = {
    -0.0003218135878613132, 111320.7020701615, 0.00369383431289,  823725.6402795718, 0.46104986909093,
    2351.343141331292,      1.58060784298199,  8.77738589078284,  0.37238884252424,  7.45};
constexpr double kPlaneToGeoEquatorRow[10] = {
    2.890871144776878e-09, 8.983055095805407e-06, -3.068298e-08,   7.47137025468032, -3.53937994e-06,
    -0.02145144861037,     -1.234426596e-05,      0.00010322952773, -3.23890364e-06,  826088.5};
constexpr double kEquatorBandDegrees = 15;
constexpr double kEquatorBandPlane = 1678043.12;

double SignOf(double v) { return v < 0 ? -1 : 1; }

// Every band shares the row's longitude part c0 + c1 |a|.
double Along(const double c[10], double a) { return (c[0] + c[1] * std::fabs(a)) * SignOf(a); }

double Across(const double c[10], double b) {
    const double t = std::fabs(b) / c[9];
    return (c[2] + t * (c[3] + t * (c[4] + t * (c[5] + t * (c[6] + t * (c[7] + t * c[8])))))) * SignOf(b);
}

// The closed form: y = a ln(tan(pi/4 + phi/2) ((1 - e sin phi) / (1 + e sin phi))^(e/2)).
double MercatorY(double latitude) {
    const double phi = latitude * kRadiansPerDegree;
    const double es = kEccentricity * std::sin(phi);
    return kSemiMajorAxis * (std::atanh(std::sin(phi)) - kEccentricity * std::atanh(es));
}

// Its inverse through the conformal latitude chi and the usual series in e^2.
double MercatorLatitude(double y) {
    const double chi = 2 * std::atan(std::exp(y / kSemiMajorAxis)) - kPi / 2;
    constexpr double e2 = kEccentricitySquared, e4 = e2 * e2, e6 = e4 * e2, e8 = e6 * e2;
    constexpr double k2 = e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360;
    constexpr double k4 = 7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520;
    constexpr double k6 = 7 * e6 / 120 + 81 * e8 / 1120;
    constexpr double k8 = 4279 * e8 / 161280;
    const double s2 = std::sin(2 * chi), c2 = std::cos(2 * chi);
    // sin 4x, 6x and 8x from sin 2x and cos 2x.
    const double s4 = 2 * s2 * c2;
    const double c4 = c2 * c2 - s2 * s2;
    const double s6 = s4 * c2 + c4 * s2;
    const double s8 = 2 * s4 * c4;
    return (chi + k2 * s2 + k4 * s4 + k6 * s6 + k8 * s8) / kRadiansPerDegree;
}

}  // namespace

_VDPoint GeoToPlane(double longitude, double latitude) {
    if (std::fabs(latitude) < 1e-7) latitude = 1e-7 * SignOf(latitude);
    latitude = std::clamp(latitude, -kNearestPole, kNearestPole);
    const double x = Along(kGeoToPlaneEquatorRow, longitude);
    if (std::fabs(latitude) <= kEquatorBandDegrees) return {x, Across(kGeoToPlaneEquatorRow, latitude)};
    return {x, MercatorY(latitude)};
}

SDKGeoPoint PlaneToGeo(double x, double y) {
    x = std::clamp(x, -kPlaneLimit, kPlaneLimit);
    if (y >= 0 && y < 1e-6) y = 1e-6;
    if (y < 0 && y > -1e-6) y = -1e-6;
    y = std::clamp(y, -kPlaneLimit, kPlaneLimit);
    const double longitude = Along(kPlaneToGeoEquatorRow, x);
    if (std::fabs(y) <= kEquatorBandPlane) return {longitude, Across(kPlaneToGeoEquatorRow, y)};
    return {longitude, MercatorLatitude(y)};
}

}  // namespace _tavin_framework
