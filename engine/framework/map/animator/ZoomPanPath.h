// The smooth zoom-and-pan path of van Wijk and Nuij (2003) between two views: how wide the
// view is and how far its centre has come at each point of the way. Along the path, equal
// steps move the picture on screen equally, so a flight that walks it at a steady pace keeps
// the ground's speed on screen steady while the scale changes; a long way out of reach of the
// start zooms out, pans and zooms in again, turning once.
#pragma once

namespace _tavin_framework {

// A plain value. Widths and the distance are in plane units; the path is walked by s from 0
// to Length(). Widths must be positive; a distance that is no move at all (a millionth of
// the narrower view or less) makes a pure zoom.
class CZoomPanPath {
public:
    // The path's zoom-out: the paper's choice, and what its users liked best.
    static constexpr double kDefaultRho = 1.4142135623730951;

    CZoomPanPath(double startWidth, double endWidth, double distance, double rho = kDefaultRho);

    // The same path, zooming out less where it would pass wider than maxWidth (the lowest
    // level of the map): rho lowered until its widest view fits. Ends wider than maxWidth
    // are taken as they are.
    static CZoomPanPath Fitting(double startWidth, double endWidth, double distance, double maxWidth);

    double Length() const { return length_; }
    double Rho() const { return rho_; }
    // The view's width and the distance its centre has come, s along the path (held to it).
    double WidthAt(double s) const;
    double DistanceAt(double s) const;
    // The widest view on the way.
    double WidestWidth() const;
    // The farthest the ground under a corner of either view moves on screen, in view widths,
    // between two views step apart on the path, anywhere on it, for a view whose corners lie
    // reach view widths from its centre (half its diagonal) and a centre heading any way.
    double MostGroundMotionInAStep(double reach, double step) const;
    // The longest step along the path that moves the ground no more than most view widths by
    // MostGroundMotionInAStep; Length() when the whole way does.
    double LongestStepWithin(double reach, double most) const;

private:
    // MostGroundMotionInAStep from x1 to x2 on the hyperbola (x = rho s + r0).
    double StepMotion(double reach, double x1, double x2) const;

    double w0_, w1_, distance_, rho_;
    bool zoomOnly_ = false;
    double r0_ = 0, r1_ = 0;  // the path's ends on its hyperbola
    double length_ = 0;
};

}  // namespace _tavin_framework
