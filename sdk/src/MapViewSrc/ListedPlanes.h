// The plane points of the models a map view's frame pass walks, kept by their place in the walk
// with the coordinate each was worked out for: the thousands of pins that stay put between frames
// are not projected anew every frame (the projection was a fifth of the pass). A model whose
// coordinate changed, or another model at its place, is projected again.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "MapViewSrc/QXGeometry.h"
#include "MapViewSrc/TVQMapValues.h"

namespace sdk {

// Main thread only.
class ListedPlanes {
public:
    // The plane point of `coordinate`, the one of the model at `index` of the walk; `project`
    // gives it when it is not kept.
    template <class Project>
    QXPoint at(size_t index, CLLocationCoordinate2D coordinate, Project&& project) {
        if (kept_.size() <= index) kept_.resize(index + 1);
        if (!holds(index, coordinate)) kept_[index] = {coordinate, project(coordinate)};
        return *kept_[index].plane;
    }
    // Whether the plane point kept at `index` was worked out for `coordinate`.
    bool holds(size_t index, CLLocationCoordinate2D coordinate) const {
        return index < kept_.size() && kept_[index].plane && kept_[index].coordinate.latitude == coordinate.latitude &&
               kept_[index].coordinate.longitude == coordinate.longitude;
    }
    // The walk ended over `count` models: what was kept past them goes.
    void endWalk(size_t count) {
        if (kept_.size() > count) kept_.resize(count);
    }

private:
    struct Kept {
        CLLocationCoordinate2D coordinate;
        std::optional<QXPoint> plane;   // none until worked out
    };
    std::vector<Kept> kept_;
};

}  // namespace sdk
