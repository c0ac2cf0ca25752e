/*
 * Builds traffic event labels from a parsed JSON reply object. ReadJson checks each field's
 * presence and JSON type, then parses the geo text into one rounded point and stores the fields.
 * Last it derives a key from the event number and an MD5 digest of the label's text form.
 * eventNumber must be set before ReadJson, since it forms the key's prefix.
 */
#include "framework/data/geo/BVDBGeoEventLable.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vi/com/util/json/VJson.h"
#include "vi/com/util/md5/MD5.h"
#include "vi/vos/VMem.h"

using _tavin_vi::CVMem;
using _tavin_vi::CVString;
using _tavin_vi::VJson;

namespace _tavin_framework {
namespace {

// A member that is missing or of another JSON type reads as null, which ReadJson treats as not an
// event.
VJson* Item(const VJson* object, const char* name, unsigned type) {
    VJson* item = _tavin_vi::VJson_GetObjectItem(const_cast<VJson*>(object), name);
    return item && item->type == type ? item : nullptr;
}

// A decimal rounded half away from zero into the 32-bit range; false when text is no number.
bool ParseRounded(const char* begin, const char* end, int32_t& out) {
    char buffer[64];
    // The text is copied into a terminated buffer because strtod reads up to a terminator; 64
    // characters or more are refused.
    const size_t length = size_t(end - begin);
    if (length == 0 || length >= sizeof buffer) return false;
    std::memcpy(buffer, begin, length);
    buffer[length] = 0;
    char* stop = nullptr;
    const double value = std::strtod(buffer, &stop);
    // The whole span must be the number: in "1|1,2,3" the text for y is "2,3" and fails.
    if (stop != buffer + length || !std::isfinite(value)) return false;
    // std::round rounds halves away from zero: 12.5 gives 13, -12.5 gives -13.
    const double rounded = std::round(value);
    if (rounded < -2147483648.0 || rounded > 2147483647.0) return false;
    out = int32_t(rounded);
    return true;
}

// "1|x,y" -> x, y. Only kind 1 (a point) is known.
bool ParseGeo(const char* text, int32_t& x, int32_t& y) {
    const char* bar = std::strchr(text, '|');
    // The kind must be the single character 1: "12|..." and "|..." are refused. "1|12.5,-3" gives
    // x 13, y -3.
    if (!bar || bar - text != 1 || text[0] != '1') return false;
    const char* comma = std::strchr(bar + 1, ',');
    if (!comma) return false;
    return ParseRounded(bar + 1, comma, x) && ParseRounded(comma + 1, comma + std::strlen(comma), y);
}

}  // namespace

CBVDBGeoMEventLable& CBVDBGeoMEventLable::operator=(const CBVDBGeoMEventLable& other) {
    if (this == &other) return *this;
    FreePoints();
    CBVDBGeoObj::operator=(other);
    eventNumber = other.eventNumber;
    title = other.title;
    description = other.description;
    x = other.x;
    y = other.y;
    extra = other.extra;
    eventType = other.eventType;
    style = other.style;
    startTime = other.startTime;
    endTime = other.endTime;
    std::memcpy(key, other.key, sizeof key);
    errorCode = other.errorCode;
    if (other.points && other.pointCount) {
        // 8 bytes per point, an x and a y of 32 bits each; if memory runs out the copy has no
        // points.
        points = static_cast<int32_t*>(CVMem::Allocate(uint32_t(other.pointCount) * 8, V_FILE_LINE));
        if (points) {
            std::memcpy(points, other.points, size_t(other.pointCount) * 8);
            pointCount = other.pointCount;
        }
    }
    return *this;
}

void CBVDBGeoMEventLable::FreePoints() {
    CVMem::Deallocate(points);
    points = nullptr;
    pointCount = 0;
}

void CBVDBGeoMEventLable::CopyFrom(const CBVDBGeoObj& other) {
    if (auto* o = dynamic_cast<const CBVDBGeoMEventLable*>(&other)) *this = *o;
}

int CBVDBGeoMEventLable::Fail(int code) {
    errorCode = code;
    return -1;
}

int CBVDBGeoMEventLable::ReadJson(const VJson* object) {
    FreePoints();
    // A failed read leaves the key empty.
    std::memset(key, 0, sizeof key);
    if (!object || object->type != _tavin_vi::VJson_Object) return Fail(kErrorNotAnEvent);
    VJson* titleItem = Item(object, "title", _tavin_vi::VJson_String);
    VJson* descItem = Item(object, "des", _tavin_vi::VJson_String);
    VJson* geoItem = Item(object, "geo", _tavin_vi::VJson_String);
    VJson* typeItem = Item(object, "type", _tavin_vi::VJson_String);
    VJson* styleItem = Item(object, "style", _tavin_vi::VJson_Number);
    VJson* startItem = Item(object, "starttime", _tavin_vi::VJson_Number);
    VJson* endItem = Item(object, "endtime", _tavin_vi::VJson_Number);
    if (!titleItem || !descItem || !geoItem || !typeItem || !styleItem || !startItem || !endItem)
        return Fail(kErrorNotAnEvent);
    int32_t px = 0, py = 0;
    if (!ParseGeo(geoItem->valuestring, px, py)) return Fail(kErrorNotAnEvent);
    // The type travels as text ("1"); its decimal value is what the label keeps.
    eventType = int32_t(std::strtol(typeItem->valuestring, nullptr, 10));
    title = titleItem->valuestring;  // the reply was turned into code page 0 before parsing
    description = descItem->valuestring;
    style = styleItem->valueint;
    startTime = startItem->valueint;
    endTime = endItem->valueint;
    x = px;
    y = py;
    // Exactly one point, the parsed one, is stored.
    points = static_cast<int32_t*>(CVMem::Allocate(8, V_FILE_LINE));
    if (!points) return Fail(kErrorNotAnEvent);
    points[0] = px;
    points[1] = py;
    pointCount = 1;

    char numbers[128];
    // Example: x 10, y 20, type 1, style 2 and times 0 and 5 give "10,20,1,1,2,0,5", and the title
    // and description are appended after it.
    std::snprintf(numbers, sizeof numbers, "%d,%d,%d,%d,%d,%d,%d", x, y, int(pointCount), eventType, style, startTime,
                  endTime);
    const CVString digestText = CVString(numbers) + title + description;
    char digest[33] = {};
    _tavin_vi::MD5().GetHexDigest(digest, reinterpret_cast<const unsigned char*>(digestText.GetBuffer()),
                                  unsigned(digestText.GetLength()) * 2u);
    if (std::strlen(digest) != 32) return Fail(kErrorDigest);
    // The key is the prefix and as much of the digest as fits in 31 characters.
    // Signed, as every client forms these keys: a number from 2^31 up gets a minus sign.
    char prefix[16];
    const int prefixLength = std::snprintf(prefix, sizeof prefix, "%d_", int(eventNumber));
    std::memcpy(key, prefix, size_t(prefixLength));
    // With event number 123 the prefix "123_" takes 4 characters and 27 of the 32 digest
    // characters follow; the last byte is the terminator.
    std::memcpy(key + prefixLength, digest, size_t(kKeyBytes - 1 - prefixLength));
    key[kKeyBytes - 1] = 0;
    errorCode = 0;
    return 0;
}

}  // namespace _tavin_framework
