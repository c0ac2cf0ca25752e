/*
 * Turns one pick entry into a geo element: the uid and text become UTF-8, every backslash is
 * removed from the text, and the index and point are copied.
 */
#include "MapViewSrc/MapEventObj.h"

#include <algorithm>

#include "ToolsSrc/QXAppTools.h"

namespace sdk {

std::shared_ptr<QXGeoElement> QXGeoElementOf(const tag_PaoPaoAttribute& entry) {
    auto geo = std::make_shared<QXGeoElement>();
    geo->uid = QXAppTools::Utf8String(entry.uid);
    geo->text = QXAppTools::Utf8String(entry.text);
    std::erase(geo->text, '\\');
    geo->index = entry.index;
    geo->pt = {double(entry.point.x), double(entry.point.y)};
    return geo;
}

}  // namespace sdk
