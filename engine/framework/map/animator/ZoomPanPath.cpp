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

double CZoomPanPath::StepMotion(double reach, double x1, double x2) const {
    // A view at x is K / cosh x wide (K the same all along), and between the views at x1 and
    // x2 the centre moves K sinh(x2 - x1) / (rho^2 cosh x1 cosh x2). Measured on the narrower
    // of the two views (the larger cosine), the ground under the wider one's corners moves the
    // most: the centre's move across the narrower view, plus each corner's distance times the
    // change of scale.
    const double c = std::min(std::cosh(x1), std::cosh(x2)), wide = std::max(std::cosh(x1), std::cosh(x2));
    return std::sinh(std::fabs(x2 - x1)) / (rho_ * rho_ * c) + reach * (wide / c - 1);
}

double CZoomPanPath::MostGroundMotionInAStep(double reach, double step) const {
    step = std::clamp(step, 0.0, length_);
    if (zoomOnly_) {
        // The scale changes by e^(rho step); the move, a millionth of a view at most, goes
        // steadily and is counted whole on the narrower end's view.
        const double move = length_ > 0 ? distance_ * step / length_ : distance_;
        return move / std::min(w0_, w1_) + reach * std::expm1(rho_ * step);
    }
    const double d = rho_ * step;
    // With x1 on the side of x2 nearer the path's turn (|x1| <= |x2|, x1 >= -d / 2), the
    // motion from x1 rises while sinh x1 < reach rho^2 and falls after: its peak is there, or
    // at the nearer end of the steps that fit. The steps beyond the turn mirror these.
    const double peak = std::asinh(reach * rho_ * rho_);
    double most = 0;
    const auto side = [&](double lo, double hi, double mirror) {
        // The last step starts at hi - d, or at lo when it is the whole way (in its rounding).
        const double from = std::max(lo, -d / 2), to = std::max(hi - d, lo);
        if (from > to) return;
        const double x1 = std::clamp(peak, from, to);
        most = std::max(most, StepMotion(reach, mirror * x1, mirror * (x1 + d)));
    };
    side(r0_, r1_, 1);
    side(-r1_, -r0_, -1);
    return most;
}

double CZoomPanPath::LongestStepWithin(double reach, double most) const {
    if (MostGroundMotionInAStep(reach, length_) <= most) return length_;
    // The motion grows with the step.
    double fits = 0, tooLong = length_;
    for (int i = 0; i < 100; ++i) {
        const double step = (fits + tooLong) / 2;
        (MostGroundMotionInAStep(reach, step) <= most ? fits : tooLong) = step;
    }
    return fits;
}

}  // namespace _tavin_framework
