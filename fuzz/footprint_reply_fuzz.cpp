// The footprint screen's reading of the content server's replies (982, 989, 992) on arbitrary
// JSON: every place it keeps stands on the earth, the region that shows them is finite and
// covers them, and the callout and list texts come out of any shape of reply.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "footprint/FootprintReplies.h"
#include "net/json/JSONTextParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    net::JSONTextParser parser;
    const auto reply = parser.fragmentWithString(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reply) return 0;

    const foundation::Value places = footprint::placesOf(*reply);
    for (const foundation::Value& place : places.items()) {
        const auto at = footprint::coordinateOf(place);
        if (!at || std::fabs(at->latitude) > 90 || std::fabs(at->longitude) > 180) std::abort();
        (void)footprint::calloutRecord(place).description();
        const foundation::Value resources = footprint::resourcesOf(place);
        for (const foundation::Value& resource : resources.items()) {
            if (!resource.isDictionary()) std::abort();
            (void)footprint::textOf(resource["type"]);
        }
    }
    const footprint::PlaceRegion region = footprint::regionFitting(places);
    if (!std::isfinite(region.center.latitude) || !std::isfinite(region.center.longitude) ||
        !(region.latitudeDelta >= 0) || !(region.longitudeDelta >= 0) || !std::isfinite(region.latitudeDelta) ||
        !std::isfinite(region.longitudeDelta))
        std::abort();
    // Every place inside the region, to the rounding of its centre; longitudes the shorter way
    // round, as a region of places on both sides of the antimeridian goes across it.
    const auto inside = [](double distance, double centre, double delta) {
        return distance <= delta / 2 + 1e-9 * (1 + std::fabs(centre));
    };
    const auto aroundTheEarth = [](double a, double b) {
        const double apart = std::fmod(std::fabs(a - b), 360);
        return std::fmin(apart, 360 - apart);
    };
    for (const foundation::Value& place : places.items()) {
        const auto at = footprint::coordinateOf(place);
        if (!inside(std::fabs(at->latitude - region.center.latitude), region.center.latitude, region.latitudeDelta) ||
            !inside(aroundTheEarth(at->longitude, region.center.longitude), region.center.longitude,
                    region.longitudeDelta))
            std::abort();
    }
    const foundation::Value persons = footprint::personsOf(*reply);
    for (const foundation::Value& person : persons.items())
        if (!person.isDictionary()) std::abort();
    const foundation::Value entries = footprint::wordResumeEntriesOf(*reply);
    for (const foundation::Value& entry : entries.items())
        if (!entry.isDictionary()) std::abort();
    return 0;
}
