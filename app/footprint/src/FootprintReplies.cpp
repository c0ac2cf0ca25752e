#include "footprint/FootprintReplies.h"

#include <algorithm>
#include <cmath>

namespace footprint {
namespace {

foundation::Value dictionariesOf(const foundation::Value& array) {
    foundation::Value kept = foundation::Value::array();
    for (const foundation::Value& item : array.items())
        if (item.isDictionary()) kept.append(item);
    return kept;
}

std::optional<double> numberIn(const foundation::Value& value, double limit) {
    if (!value.isNumber()) return std::nullopt;
    const double number = value.doubleValue();
    if (!std::isfinite(number) || std::fabs(number) > limit) return std::nullopt;
    return number;
}

}  // namespace

foundation::Value arrayOf(const foundation::Value& reply, const char* key) {
    const foundation::Value& member = reply[key];
    return member.isArray() ? member : foundation::Value::array();
}

std::optional<PlaceCoordinate> coordinateOf(const foundation::Value& place) {
    const std::optional<double> latitude = numberIn(place["latitude"], 90);
    const std::optional<double> longitude = numberIn(place["longitude"], 180);
    if (!latitude || !longitude) return std::nullopt;
    return PlaceCoordinate{*latitude, *longitude};
}

foundation::Value placesOf(const foundation::Value& reply) {
    foundation::Value places = foundation::Value::array();
    const foundation::Value resource = arrayOf(reply, "resource");
    for (const foundation::Value& place : resource.items())
        if (place.isDictionary() && coordinateOf(place)) places.append(place);
    return places;
}

foundation::Value resourcesOf(const foundation::Value& place) { return dictionariesOf(arrayOf(place, "info")); }

foundation::Value personsOf(const foundation::Value& reply) {
    foundation::Value persons = foundation::Value::array();
    const foundation::Value resumes = arrayOf(reply, "resumes");
    for (const foundation::Value& person : resumes.items())
        if (person.isDictionary() && !textOf(person["id"]).empty()) persons.append(person);
    return persons;
}

foundation::Value wordResumeEntriesOf(const foundation::Value& reply) {
    return dictionariesOf(arrayOf(reply, "resource"));
}

foundation::Value calloutRecord(const foundation::Value& place) {
    const foundation::Value resources = resourcesOf(place);
    const foundation::Value& first = resources.size() > 0 ? resources[size_t(0)] : foundation::Value();
    foundation::Value record = foundation::Value::dictionary();
    const std::pair<const char*, const foundation::Value&> entries[] = {
        {"title", first["title"]},         {"place", place["ocaddr"]}, {"imageUrl", first["imgUrl"]},
        {"resourceUrl", first["resourceUrl"]}, {"type", first["type"]},  {"courseId", first["id"]},
        {"octime", first["octime"]}};
    for (const auto& [key, value] : entries)
        if (!value.isNull()) record.set(key, value);
    return record;
}

PlaceRegion regionFitting(const foundation::Value& places) {
    std::optional<PlaceCoordinate> low, high;
    for (const foundation::Value& place : places.items()) {
        const std::optional<PlaceCoordinate> at = coordinateOf(place);
        if (!at) continue;
        if (!low) {
            low = high = at;
            continue;
        }
        low->latitude = std::min(low->latitude, at->latitude);
        low->longitude = std::min(low->longitude, at->longitude);
        high->latitude = std::max(high->latitude, at->latitude);
        high->longitude = std::max(high->longitude, at->longitude);
    }
    if (!low) return {};
    const double latitudeExtent = high->latitude - low->latitude;
    const double longitudeExtent = high->longitude - low->longitude;
    return {{low->latitude + latitudeExtent * 0.5, low->longitude + longitudeExtent * 0.5}, latitudeExtent,
            longitudeExtent};
}

std::string textOf(const foundation::Value& value) {
    if (value.isString()) return value.string();
    if (value.isNumber()) return value.description();
    return {};
}

std::optional<std::string> calloutTypeText(int type) {
    switch (type) {
    case 7: return "类型:文章";
    case 6: return "类型:电子图书";
    case 3: return "类型:视频";
    case 5: return "类型:知识地图";
    default: return std::nullopt;
    }
}

std::string listTypeName(int type) {
    switch (type) {
    case 3: return "视频";
    case 6: return "电子书";
    case 5: return "知识地图";
    case 7: return "文章";
    default: return "未知类型";
    }
}

}  // namespace footprint
