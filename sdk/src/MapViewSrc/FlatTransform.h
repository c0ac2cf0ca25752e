// A layer turned in three dimensions as it shows without perspective: a turn about the
// x axis only shortens the y axis by its cosine.
#pragma once

#include <cmath>

#include "ui/Geometry.h"

namespace sdk {

// Degrees to radians with the value of pi the map's turns use.
inline double mapRadians(double degrees) { return degrees * 3.141592653589793 / 180.0; }

// Turned about z by zRadians, then tilted about x by xRadians.
inline ui::AffineTransform turnThenTilt(double zRadians, double xRadians) {
    return ui::AffineTransform::makeRotation(zRadians).concat(ui::AffineTransform::makeScale(1, std::cos(xRadians)));
}

// Tilted about x by xRadians, then turned about z by zRadians.
inline ui::AffineTransform tiltThenTurn(double xRadians, double zRadians) {
    return ui::AffineTransform::makeScale(1, std::cos(xRadians)).concat(ui::AffineTransform::makeRotation(zRadians));
}

}  // namespace sdk
