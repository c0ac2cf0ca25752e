// Shapes an application puts on the map: the titled base, a point, and a list of SDK map
// points (the polyline, TVQPolyline.h, is one).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AnnotationSrc/TVQAnnotation.h"
#include "OverlaySrc/TVQOverlay.h"

namespace sdk {

// A model with a title and a subtitle (none at first) and no place of its own: its
// coordinate is (0, 0) and setting one does nothing. Main thread only.
class TVQShape : public TVQAnnotation {
public:
    CLLocationCoordinate2D coordinate() const override { return {0, 0}; }
    std::optional<std::string> title() const override { return title_; }
    std::optional<std::string> subtitle() const override { return subtitle_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    void setSubtitle(std::optional<std::string> subtitle) { subtitle_ = std::move(subtitle); }

private:
    std::optional<std::string> title_;
    std::optional<std::string> subtitle_;
};

// A shape at one coordinate (latitude, longitude), which it keeps.
class TVQPointAnnotation : public TVQShape {
public:
    CLLocationCoordinate2D coordinate() const override { return coordinate_; }
    void setCoordinate(CLLocationCoordinate2D coordinate) override { coordinate_ = coordinate; }

private:
    CLLocationCoordinate2D coordinate_{0, 0};
};

// A shape made of SDK map points, fixed once made.
class TVQMultiPoint : public TVQShape {
public:
    const std::vector<TVQMapPoint>& points() const { return points_; }
    uint64_t pointCount() const { return points_.size(); }
    // The coordinates of points location, location + 1, ... into `out`, at most `length` of
    // them and never past the last point; nothing when `out` is null, `length` is 0 or
    // `location` is not below the count. The number written.
    size_t getCoordinates(CLLocationCoordinate2D* out, size_t location, size_t length) const;

protected:
    TVQMultiPoint() = default;
    explicit TVQMultiPoint(std::vector<TVQMapPoint> points) : points_(std::move(points)) {}

    std::vector<TVQMapPoint> points_;
};

}  // namespace sdk
