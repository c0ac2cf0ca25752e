// The click result of a tap on the map, and the pick entries it is made from.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "MapViewSrc/QXGeoElement.h"
#include "framework/map/layer/GeoElement.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"

namespace sdk {

// What the map view learns from a tap: the picked elements in pick order, the event of
// the last traffic-event or street-view entry, and the last entry's kind.
struct MapEventObj {
    std::vector<std::shared_ptr<QXGeoElement>> dataset;
    std::shared_ptr<QXItsEvent> itsEvent;
    std::shared_ptr<QXStreetScapeEvent> streetScapeEvent;
    int nodeKind = 0;
};

// One entry of a tap's pick result, as the gesture dispatcher keeps it: the engine's
// element attributes (from the pick bundle keys "ud", "in", "dir", "ty", "of", "tx" and
// the first point of "geo") followed by the event fields ("iest", "ieend", "iedetail" for
// kind 22, "MoveDir" for kind 20). Copying copies the attributes as the engine does, then
// the event fields. The attribute's kind: 4, 17, 20, 22 mean something to the map
// controller.
struct tag_PaoPaoAttribute : _tavin_framework::Attribute {
    uint32_t eventStart = 0;
    uint32_t eventEnd = 0;
    _tavin_vi::CVString eventDetail;
    float moveDirection = 0;
};

// The pick list: one entry more per appended entry.
using PaoPaoAttributeList = _tavin_vi::CVArray<tag_PaoPaoAttribute>;

// The element a pick entry names: its uid, index and point, and its text without the
// backslashes that break label lines (empty when nothing else is left).
std::shared_ptr<QXGeoElement> QXGeoElementOf(const tag_PaoPaoAttribute& entry);

}  // namespace sdk
