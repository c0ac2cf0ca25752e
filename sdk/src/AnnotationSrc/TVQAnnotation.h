// The model of a point shown on the map: a coordinate, and the optional title and subtitle
// of its callout. The application supplies it; the map view keeps it while it is added.
#pragma once

#include <optional>
#include <string>

#include "MapViewSrc/TVQMapValues.h"

namespace sdk {

// Held by std::shared_ptr; the map view tells models apart by identity (two models are two
// entries even when they compare equal). Main thread only.
class TVQAnnotation {
public:
    virtual ~TVQAnnotation() = default;
    virtual CLLocationCoordinate2D coordinate() const = 0;
    // Nothing: the model has no title, and a selected view shows no callout.
    virtual std::optional<std::string> title() const { return std::nullopt; }
    virtual std::optional<std::string> subtitle() const { return std::nullopt; }
    // Called when a dragged view is dropped, with the coordinate under it; a model that
    // cannot move ignores it.
    virtual void setCoordinate(CLLocationCoordinate2D coordinate) { (void)coordinate; }
};

}  // namespace sdk
