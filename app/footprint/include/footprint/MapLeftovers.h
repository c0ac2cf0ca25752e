// What the footprint map lets go of by the thousand, a batch of items at a time: the pins and
// lines a map view shows, the places of the replies before, a reply left half read. Taking forty
// thousand places with their pins and lines off the map in one step held it for over 100 ms on a
// loaded machine, and so did freeing them with the map view when the screen went.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <foundation/Clock.h>

#include "MapViewSrc/TVQMapView.h"
#include "footprint/FootprintReplies.h"

namespace footprint {

// Main thread only.
class MapLeftovers {
public:
    // Everything `map` shows leaves it a slice at a time from the end of its lists (the newest
    // first, each pin leaving its superview at once), the lines of a map on screen all at once;
    // then the map is let go of.
    void emptyMap(std::shared_ptr<sdk::TVQMapView> map) { map_ = std::move(map); }
    void add(std::vector<SharedPlace> places);
    void add(PlacesReading reading);

    // Lets go of up to `count` items (a pin, a line, a place), the map's first; how many. The
    // lines of a map on screen count all together: more than `count` when it has more.
    size_t letGoOf(size_t count);
    // Whether the map still shows what it is to let go of.
    bool emptyingMap() const { return map_ != nullptr; }
    bool empty() const { return !map_ && places_.empty() && readings_.empty(); }

    // A slice a display refresh (SliceTime on `clock`, the main loop's when null), from the one
    // after this, `batch` items at a time, once their holder has gone (the step that let them go
    // does none of it). Without a main loop they go at once.
    static void letGoOverTheRefreshesAfter(MapLeftovers leftovers, size_t batch,
                                           std::shared_ptr<const foundation::Clock> clock);

private:
    std::shared_ptr<sdk::TVQMapView> map_;
    std::vector<std::vector<SharedPlace>> places_;
    std::vector<PlacesReading> readings_;
};

}  // namespace footprint
