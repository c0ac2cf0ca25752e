// Reading the content server's footprint replies: every value the screen uses is type-checked
// here, so a reply of the wrong shape shows fewer places, never wrong ones.
#pragma once

#include <foundation/Value.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace footprint {

struct PlaceCoordinate {
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const PlaceCoordinate&, const PlaceCoordinate&) = default;
};

// The centre and spans (degrees) that show a list of places.
struct PlaceRegion {
    PlaceCoordinate center;
    double latitudeDelta = 0;
    double longitudeDelta = 0;
};

// A place of a reply as the screen keeps it, shared with its pin: thousands of places come on the
// map a slice a display refresh, and a copy of each held the slices up.
using SharedPlace = std::shared_ptr<const foundation::Value>;

// The array under `key` of a dictionary reply; empty when the reply or the member is of another kind.
const foundation::Value& arrayOf(const foundation::Value& reply, const char* key);

// A place's coordinate: "latitude" and "longitude" as JSON numbers or numeric texts, finite and
// inside their ranges, or none.
std::optional<PlaceCoordinate> coordinateOf(const foundation::Value& place);

// The places of a 982 or 989 reply ("resource") that can stand on the map: dictionaries with a
// valid coordinate, in reply order. They are taken out of the reply, not copied. With `box`,
// their box (regionFitting's) too, read in the same pass.
foundation::Value placesOf(foundation::Value reply, PlaceRegion* box = nullptr);

// The bounding box of places as they are read, one by one: regionFitting's box.
class PlaceBox {
public:
    void add(const PlaceCoordinate& at);
    PlaceRegion region() const;

private:
    struct Span {
        double low = 0;
        double high = 0;
        double extent() const { return high - low; }
        double middle() const { return low + extent() * 0.5; }
    };
    static void widen(std::optional<Span>& span, double degrees);

    std::optional<Span> latitudes_, longitudes_, longitudesEastward_;
};

// The places of a 982 or 989 reply read as placesOf reads them, a bounded count at a time: a reply
// of a hundred thousand places is read over several steps of the main loop. Each place is taken
// out of the reply; one that cannot stand on the map is freed as it is read.
class PlacesReading {
public:
    PlacesReading() = default;   // nothing to read
    explicit PlacesReading(foundation::Value reply);

    // Reads up to `count` more places; how many it read.
    size_t read(size_t count);
    bool done() const { return next_ >= items_.size(); }
    // Lets go of up to `count` of what it holds, unread places first; how many. For a reading
    // that will not be finished.
    size_t drop(size_t count);
    bool holdsNothing() const { return done() && places_.empty(); }

    // The places read that can stand on the map, in reply order, and their box.
    std::vector<SharedPlace> takePlaces() { return std::exchange(places_, {}); }
    PlaceRegion box() const { return box_.region(); }

private:
    foundation::Value items_ = foundation::Value::array();   // the reply's "resource"
    size_t next_ = 0;
    std::vector<SharedPlace> places_;
    PlaceBox box_;
};

// A place's resources ("info"): its dictionaries only.
foundation::Value resourcesOf(const foundation::Value& place);

// The persons of a 989 reply ("resumes"): dictionaries with an "id".
foundation::Value personsOf(const foundation::Value& reply);

// The text résumé rows of a 992 reply ("resource"): dictionaries only.
foundation::Value wordResumeEntriesOf(const foundation::Value& reply);

// What the callout of a place shows, from the place and its first resource: "title", "place"
// ("ocaddr"), "imageUrl" ("imgUrl"), "resourceUrl", "type", "courseId" ("id"), "octime". A
// missing value leaves its key out and the others in.
foundation::Value calloutRecord(const foundation::Value& place);

// The bounding box of the places: its centre and its sides as spans. Its longitudes go the shorter
// way round: places on both sides of the antimeridian get a box across it (179.9 and -179.7 give
// a box 0.4 wide centred at -179.9). Empty `places` give the zero region. The screen widens it
// so that whole pins fit (regionWithRoomForPins).
PlaceRegion regionFitting(const foundation::Value& places);

// A value that may come as a number or a text, as text ("" for anything else): ids and types
// go back to the server and to other screens as the server sent them.
std::string textOf(const foundation::Value& value);

// The callout's type line: "类型:文章" and so on; none for a type it does not name.
std::optional<std::string> calloutTypeText(int type);
// The list rows' type names: "视频", "电子书", "知识地图", "文章", else "未知类型".
std::string listTypeName(int type);

}  // namespace footprint
