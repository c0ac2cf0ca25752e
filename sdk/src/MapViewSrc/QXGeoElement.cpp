#include "MapViewSrc/QXGeoElement.h"

namespace sdk {

std::shared_ptr<QXItsEvent> QXItsEvent::Make(std::shared_ptr<QXGeoElement> geo, uint32_t start, uint32_t end,
                                             std::string detail) {
    auto event = std::make_shared<QXItsEvent>();
    event->geo = std::move(geo);
    event->timeStart = start;
    event->timeEnd = end;
    // localtime_r fills the caller's record: the two times cannot share one.
    const std::time_t startSeconds = std::time_t(start), endSeconds = std::time_t(end);
    localtime_r(&startSeconds, &event->startTime);
    localtime_r(&endSeconds, &event->endTime);
    event->strDetail = std::move(detail);
    return event;
}

}  // namespace sdk
