// What a tap on the map hands to the map view: the picked element, and for a traffic
// event or a street-view move the event around it.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "MapViewSrc/QXGeometry.h"

namespace sdk {

// A picked label or event: its uid token, index, text and plane point.
struct QXGeoElement {
    std::string uid;
    int index = 0;
    std::string text;
    QXPoint pt;
};

// A picked traffic event with its start and end time.
struct QXItsEvent {
    std::shared_ptr<QXGeoElement> geo;
    std::tm startTime{};  // local broken-down times of timeStart and timeEnd
    std::tm endTime{};
    std::string strDetail;
    uint64_t timeStart = 0;  // seconds since 1970
    uint64_t timeEnd = 0;

    // An event whose times are kept both as numbers and as local broken-down times,
    // each in its own record.
    static std::shared_ptr<QXItsEvent> Make(std::shared_ptr<QXGeoElement> geo, uint32_t start, uint32_t end,
                                            std::string detail);
};

// A tap in the street-view mode: the element and the direction of the move.
struct QXStreetScapeEvent {
    std::shared_ptr<QXGeoElement> geo;
    float moveDir = 0;
};

}  // namespace sdk
