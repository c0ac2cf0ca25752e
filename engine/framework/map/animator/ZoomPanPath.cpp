#include "framework/map/animator/ZoomPanPath.h"

#include <algorithm>
#include <cmath>

namespace _tavin_framework {

namespace {

// Below this share of the narrower view a move is none: the path's hyperbola would lose its
// precision, and nothing of it could be seen.
constexpr double kLeastMove = 1e-6;
// The lowest rho tried to fit a path under the widest view; the path is then all but a
// straight pan with a steady zoom.
constexpr double kLeastRho = 1e-3;

}  // namespace

CZoomPanPath::CZoomPanPath(double startWidth, double endWidth, double distance, double rho)
    : w0_(startWidth), w1_(endWidth), distance_(std::fabs(distance)), rho_(rho) {
    if (!(distance_ > kLeastMove * std::min(w0_, w1_))) {
        zoomOnly_ = true;
        length_ = std::fabs(std::log(w1_ / w0_)) / rho_;
        return;
    }
    // The ends of the path on its hyperbola: r = ln(-b + sqrt(b^2 + 1)), which is -asinh(b)
    // (the form that keeps its digits when b is large).
    const double rho2 = rho_ * rho_;
    const double u2 = distance_ * distance_;
    const double b0 = (w1_ * w1_ - w0_ * w0_ + rho2 * rho2 * u2) / (2 * w0_ * rho2 * distance_);
    const double b1 = (w1_ * w1_ - w0_ * w0_ - rho2 * rho2 * u2) / (2 * w1_ * rho2 * distance_);
    r0_ = -std::asinh(b0);
    r1_ = -std::asinh(b1);
    length_ = (r1_ - r0_) / rho_;
}

CZoomPanPath CZoomPanPath::Fitting(double startWidth, double endWidth, double distance, double maxWidth) {
    CZoomPanPath path(startWidth, endWidth, distance);
    if (path.WidestWidth() <= maxWidth) return path;
    double fits = kLeastRho, tooWide = kDefaultRho;
    for (int i = 0; i < 60; ++i) {
        const double rho = (fits + tooWide) / 2;
        (CZoomPanPath(startWidth, endWidth, distance, rho).WidestWidth() <= maxWidth ? fits : tooWide) = rho;
    }
    return CZoomPanPath(startWidth, endWidth, distance, fits);
}

double CZoomPanPath::WidthAt(double s) const {
    s = std::clamp(s, 0.0, length_);
    if (zoomOnly_) return w0_ * std::exp((w1_ < w0_ ? -rho_ : rho_) * s);
    return w0_ * std::cosh(r0_) / std::cosh(rho_ * s + r0_);
}

double CZoomPanPath::DistanceAt(double s) const {
    s = std::clamp(s, 0.0, length_);
    if (zoomOnly_) return length_ > 0 ? distance_ * s / length_ : distance_;
    return w0_ / (rho_ * rho_) * (std::cosh(r0_) * std::tanh(rho_ * s + r0_) - std::sinh(r0_));
}

double CZoomPanPath::WidestWidth() const {
    if (!zoomOnly_ && r0_ < 0 && r1_ > 0) return w0_ * std::cosh(r0_);
    return std::max(w0_, w1_);
}

double CZoomPanPath::MostGroundMotion(double reach) const {
    // Per unit of s the centre moves sech(x) / rho view widths and the scale changes by
    // rho tanh(x), which moves a point reach widths out by reach times that (x = rho s + r0).
    const double pan = 1 / rho_, zoom = rho_ * reach;
    if (zoomOnly_) return zoom + (length_ > 0 ? distance_ / (length_ * std::min(w0_, w1_)) : 0);
    const auto motion = [&](double x) { return pan / std::cosh(x) + zoom * std::fabs(std::tanh(x)); };
    // Largest where sinh |x| = zoom / pan, else at the nearer end.
    const double peak = std::asinh(zoom / pan);
    double most = std::max(motion(r0_), motion(r1_));
    for (const double x : {-peak, peak})
        if (x > r0_ && x < r1_) most = std::max(most, motion(x));
    return most;
}

}  // namespace _tavin_framework
