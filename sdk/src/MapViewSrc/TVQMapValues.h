// The public SDK's plain values: the map status as the application reads and sets it, the
// map label a tap hit, and how the user-location icon is drawn. Data only; the map view
// applies them.
#pragma once

#include <string>

#include "framework/map/sdkutil/SDKMapGeometry.h"
#include "ui/Geometry.h"

namespace sdk {

// A position in degrees: latitude, longitude.
using CLLocationCoordinate2D = _tavin_framework::SDKCoordinate;

// A field holding kTVQMapStatusUnset is unset: setting the status keeps that part of the
// current one. A new status has every field unset; reading the map's status fills them all.
inline constexpr double kTVQMapStatusUnset = -100000.0;

struct TVQMapStatus {
    float fLevel = float(kTVQMapStatusUnset);
    float fRotation = float(kTVQMapStatusUnset);      // degrees
    float fOverlooking = float(kTVQMapStatusUnset);   // degrees, 0 flat, negative tilted
    ui::Point targetScreenPt{kTVQMapStatusUnset, kTVQMapStatusUnset};  // view points of the centre
    CLLocationCoordinate2D targetGeoPt{kTVQMapStatusUnset, kTVQMapStatusUnset};
};

// The map label under a tap: its text and coordinate.
struct TVQMapPoi {
    std::string text;
    CLLocationCoordinate2D pt{0, 0};
};

// How the user-location icon is drawn; an empty image name takes the standard images.
struct TVQLocationViewDisplayParam {
    float locationViewOffsetX = 0;
    float locationViewOffsetY = 0;
    bool isAccuracyCircleShow = true;
    bool isRotateAngleValid = true;
    std::string locationViewImgName;
};

}  // namespace sdk
