/*
 * Turns server replies into places the map can show: a place stands only when its "latitude" and
 * "longitude" read as finite numbers within 90 and 180 degrees, given either as JSON numbers or as
 * decimal text. PlacesReading goes through a reply's "resource" array a batch at a time, moving
 * each standing place into a shared const value and widening a PlaceBox with it; placesOf does the
 * same in a single pass. PlaceBox keeps low and high spans of latitude and of longitude, the
 * longitudes in two forms, so that its region takes the shorter way across longitudes. The
 * remaining functions pick arrays, callout records, texts and type names out of replies.
 */
#include "footprint/FootprintReplies.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace footprint {
namespace {

// Only the dictionary items are kept, in their order; the others are dropped.
foundation::Value dictionariesOf(const foundation::Value& array) {
    foundation::Value kept = foundation::Value::array();
    for (const foundation::Value& item : array.items())
        if (item.isDictionary()) kept.append(item);
    return kept;
}

// A JSON number, or a text that is one whole decimal number ("39.92", " -0.5 ", "+39.92"), as the
// server may send coordinates either way; anything else (words, "NaN", "inf", "39.9abc", "+-1")
// is none.
std::optional<double> numberOf(const foundation::Value& value) {
    if (value.isNumber()) return value.doubleValue();
    if (!value.isString()) return std::nullopt;
    std::string_view text = value.stringView();
    constexpr std::string_view kSpace = " \t\r\n";
    // Trims spaces, tabs and line breaks at both ends; on an all-space text find_first_not_of
    // gives npos, which min clamps to the size, so the view ends up empty and from_chars fails on
    // it.
    text.remove_prefix(std::min(text.find_first_not_of(kSpace), text.size()));
    text.remove_suffix(text.size() - std::min(text.find_last_not_of(kSpace) + 1, text.size()));
    // from_chars takes a minus sign only.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // A partial read fails: for "39.9abc" from_chars stops at 'a', so end falls short of the
    // text's end.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

std::optional<double> numberIn(const foundation::Value& value, double limit) {
    const std::optional<double> number = numberOf(value);
    // isfinite must come first: a NaN compares false with the limit and would otherwise pass the
    // range check.
    if (!number || !std::isfinite(*number) || std::fabs(*number) > limit) return std::nullopt;
    return number;
}

// A 982 or 989 reply's "resource" array, or none.
foundation::Value* placesArrayOf(foundation::Value& reply) {
    foundation::ValueDictionary* members = reply.mutableMembers();
    foundation::Value* resource = members ? members->find("resource") : nullptr;
    return resource && resource->isArray() ? resource : nullptr;
}

// Where a place of a reply stands, when it can stand on the map.
std::optional<PlaceCoordinate> standingAt(const foundation::Value& place) {
    return place.isDictionary() ? coordinateOf(place) : std::nullopt;
}

// A place's first resource (its first dictionary of "info"), or null; the others are not copied.
const foundation::Value& firstResourceOf(const foundation::Value& place) {
    // The result is a reference, so the case with no resource needs a value that outlives the
    // call.
    static const foundation::Value none;
    for (const foundation::Value& item : place["info"].items())
        if (item.isDictionary()) return item;
    return none;
}

}  // namespace

const foundation::Value& arrayOf(const foundation::Value& reply, const char* key) {
    // A missing or non-array member reads as this shared empty array, so callers can loop over the
    // result without checking it.
    static const foundation::Value empty = foundation::Value::array();
    const foundation::Value& member = reply[key];
    return member.isArray() ? member : empty;
}

std::optional<PlaceCoordinate> coordinateOf(const foundation::Value& place) {
    const std::optional<double> latitude = numberIn(place["latitude"], 90);
    const std::optional<double> longitude = numberIn(place["longitude"], 180);
    if (!latitude || !longitude) return std::nullopt;
    return PlaceCoordinate{*latitude, *longitude};
}

void PlaceBox::widen(std::optional<Span>& span, double degrees) {
    // The first degree seen opens the span at that single point; later ones only stretch it, e.g.
    // 10 then 5 gives low 5 and high 10.
    if (!span) span = Span{degrees, degrees};
    span->low = std::min(span->low, degrees);
    span->high = std::max(span->high, degrees);
}

void PlaceBox::add(const PlaceCoordinate& at) {
    widen(latitudes_, at.latitude);
    widen(longitudes_, at.longitude);
    // Western longitudes also go in moved up by 360, so -179.9 becomes 180.1 and lies next to
    // 179.9 in this span.
    widen(longitudesEastward_, at.longitude < 0 ? at.longitude + 360 : at.longitude);
}

PlaceRegion PlaceBox::region() const {
    // With no place added the region is a default one.
    if (!latitudes_) return {};
    // The shorter way round: places on both sides of the antimeridian (179.9 and -179.9) are
    // 0.2 degrees apart across it, not 359.8 round the world the other way.
    const Span& across = longitudesEastward_->extent() < longitudes_->extent() ? *longitudesEastward_ : *longitudes_;
    const double longitude = across.middle();
    // A middle above 180 can only come from the eastward span and is put back below 180: places at
    // 178 and -176 give 178 and 184 there, middle 181, centre -179, span 6.
    return {{latitudes_->middle(), longitude > 180 ? longitude - 360 : longitude}, latitudes_->extent(), across.extent()};
}

PlacesReading::PlacesReading(foundation::Value reply) {
    // The reply is taken by value and its places array is moved out of it; a reply without one
    // leaves items_ as it was built.
    if (foundation::Value* resource = placesArrayOf(reply)) items_ = std::move(*resource);
}

size_t PlacesReading::read(size_t count) {
    foundation::ValueArray& items = *items_.mutableItems();
    // Goes on from where the call before stopped, at most count items; the result counts every
    // item gone over, standing or not, so zero means the array is read.
    const size_t end = std::min(items.size(), next_ + count), first = next_;
    for (; next_ < end; ++next_) {
        foundation::Value& place = items[next_];
        if (const std::optional<PlaceCoordinate> at = standingAt(place)) {
            box_.add(*at);
            // A standing place is moved into the shared list and one that cannot stand is emptied
            // in its slot, so no item behind next_ keeps its content.
            places_.push_back(std::make_shared<const foundation::Value>(std::move(place)));
        } else {
            place = foundation::Value();
        }
    }
    return next_ - first;
}

// Lets go of up to count items: first the unread ones, each emptied as next_ passes it, then the
// places read so far, from the back; e.g. 5 unread, 2 places and count 6 drop the 5 and one place
// and return 6.
size_t PlacesReading::drop(size_t count) {
    foundation::ValueArray& items = *items_.mutableItems();
    size_t dropped = 0;
    for (; dropped < count && next_ < items.size(); ++dropped) items[next_++] = foundation::Value();
    for (; dropped < count && !places_.empty(); ++dropped) places_.pop_back();
    return dropped;
}

foundation::Value placesOf(foundation::Value reply, PlaceRegion* box) {
    foundation::Value places = foundation::Value::array();
    PlaceBox seen;
    if (foundation::Value* resource = placesArrayOf(reply)) {
        // Places that cannot stand are skipped and stay in the reply; the others are moved into
        // the result.
        for (foundation::Value& place : *resource->mutableItems()) {
            const std::optional<PlaceCoordinate> at = standingAt(place);
            if (!at) continue;
            seen.add(*at);
            places.append(std::move(place));
        }
    }
    // When box is given it gets the region of the kept places, a default region if there are none.
    if (box) *box = seen.region();
    return places;
}

foundation::Value resourcesOf(const foundation::Value& place) { return dictionariesOf(arrayOf(place, "info")); }

foundation::Value personsOf(const foundation::Value& reply) {
    foundation::Value persons = foundation::Value::array();
    for (const foundation::Value& person : arrayOf(reply, "resumes").items())
        if (person.isDictionary() && !textOf(person["id"]).empty()) persons.append(person);
    return persons;
}

foundation::Value wordResumeEntriesOf(const foundation::Value& reply) {
    return dictionariesOf(arrayOf(reply, "resource"));
}

foundation::Value calloutRecord(const foundation::Value& place) {
    const foundation::Value& first = firstResourceOf(place);
    foundation::Value record = foundation::Value::dictionary();
    // Title, image, resource url, type, id and time come from the first resource; the address
    // comes from the place itself.
    const std::pair<const char*, const foundation::Value&> entries[] = {
        {"title", first["title"]},         {"place", place["ocaddr"]}, {"imageUrl", first["imgUrl"]},
        {"resourceUrl", first["resourceUrl"]}, {"type", first["type"]},  {"courseId", first["id"]},
        {"octime", first["octime"]}};
    for (const auto& [key, value] : entries)
        if (!value.isNull()) record.set(key, value);
    return record;
}

PlaceRegion regionFitting(const foundation::Value& places) {
    PlaceBox box;
    for (const foundation::Value& place : places.items())
        if (const std::optional<PlaceCoordinate> at = coordinateOf(place)) box.add(*at);
    return box.region();
}

std::string textOf(const foundation::Value& value) {
    if (value.isString()) return value.string();
    // A number gives its description text; any other kind gives an empty string.
    if (value.isNumber()) return value.description();
    return {};
}

// Only these four type codes have a line; any other gives none.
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
    // Unlisted types give a fallback name here, not none.
    default: return "未知类型";
    }
}

}  // namespace footprint
