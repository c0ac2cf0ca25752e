/*
 * Lists the ocaddr of each custom pin whose view is missing or not wholly inside the map,
 * comparing both rects in window coordinates.
 */
#include "footprint/PinsInView.h"

#include "footprint/FootprintAnnotations.h"

namespace footprint {

std::vector<std::string> placesWithPinsCut(sdk::TVQMapView& map) {
    const ui::Rect shown = map.convertRectTo(map.bounds(), nullptr);
    std::vector<std::string> cut;
    for (const auto& annotation : map.annotations()) {
        auto pin = std::dynamic_pointer_cast<CustomPointAnnotation>(annotation);
        if (!pin) continue;
        auto view = map.viewForAnnotation(pin);
        const ui::Rect at = view ? view->convertRectTo(view->bounds(), nullptr) : ui::Rect{};
        // A pin with no view counts as cut.
        if (!view || at.x < shown.x || at.y < shown.y || at.maxX() > shown.maxX() || at.maxY() > shown.maxY())
            cut.push_back(pin->childDic()["ocaddr"].string());
    }
    return cut;
}

}  // namespace footprint
