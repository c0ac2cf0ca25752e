// Calls of the footprint map: dated places of people, their text résumé, dates with places.
#include "Calls.h"

#include <algorithm>
#include <set>

namespace content_server {
namespace {

// A place with its resources expanded as the map's callout and list read them.
Json placeRecord(const Place& place, const Catalogue& catalogue) {
    // Resource ids the catalogue does not know are skipped, and each entry that is kept is stamped
    // with the place's "octime".
    Json record = place.record;
    Json info = Json::array();
    for (const int64_t id : place.resources) {
        const Resource* resource = catalogue.resource(id);
        if (!resource) continue;
        Json entry = resource->record;
        // The callout shows "imgUrl" and the place list "imgUrl3": every place row has both.
        if (!entry.contains("imgUrl")) entry["imgUrl"] = entry.value("imgUrl2", Json());
        if (!entry.contains("imgUrl3")) entry["imgUrl3"] = entry.value("imgUrl2", Json());
        entry["octime"] = record.value("octime", Json());
        info.push_back(std::move(entry));
    }
    record["info"] = std::move(info);
    return record;
}

const Traveller* travellerOf(const Catalogue& catalogue, const Json& data) {
    const auto& travellers = catalogue.travellers();
    const std::string wanted = textField(data, "columnId");
    // A missing or empty columnId picks the first traveller, or none when the catalogue has no
    // travellers.
    if (wanted.empty()) return travellers.empty() ? nullptr : &travellers.front();   // first load
    // A columnId that is given but is no integer, such as "abc", matches no traveller rather than
    // falling back to the first. The text "7" and the number 7 both find id 7.
    const std::optional<int64_t> id = intField(data, "columnId");
    for (const Traveller& traveller : travellers)
        if (id && traveller.id == *id) return &traveller;
    return nullptr;
}

}  // namespace

// The set yields distinct dates in text order. A place without "octime" adds "" only when no year
// is asked for.
Json Calls::footprintDates(const Json& data) const {
    const std::string year = textField(data, "year");
    std::set<std::string> dates;
    for (const Traveller& traveller : catalogue_.travellers())
        for (const Place& place : traveller.places) {
            const std::string date = textField(place.record, "octime");
            // The dash keeps year "201" from matching "2019-03-01", since "2019-03-01" does not
            // start with "201-".
            if (year.empty() || date.starts_with(year + "-")) dates.insert(date);
        }
    return {{"status", kStatusOk}, {"etimes", Json(std::vector<std::string>(dates.begin(), dates.end()))}};
}

// An empty filter is ignored. The date must match exactly, addr is a substring of "ocaddr", and
// the keyword may hit "ocaddr" or the title of any of the place's resources.
Json Calls::searchPlaces(const Json& data) const {
    const std::string keyword = textField(data, "keyword");
    const std::string date = textField(data, "octime");
    const std::string addr = textField(data, "addr");
    std::vector<const Place*> found;
    for (const Traveller& traveller : catalogue_.travellers())
        for (const Place& place : traveller.places) {
            const Json& r = place.record;
            if (!date.empty() && textField(r, "octime") != date) continue;
            if (!addr.empty() && textField(r, "ocaddr").find(addr) == std::string::npos) continue;
            if (!keyword.empty()) {
                bool hit = textField(r, "ocaddr").find(keyword) != std::string::npos;
                for (const int64_t id : place.resources) {
                    const Resource* resource = catalogue_.resource(id);
                    // Once hit is true the || skips the remaining title lookups.
                    hit = hit || (resource && textField(resource->record, "title").find(keyword) != std::string::npos);
                }
                if (!hit) continue;
            }
            found.push_back(&place);
        }
    // Places of all people in one date order: the map joins consecutive places with lines.
    std::stable_sort(found.begin(), found.end(), [](const Place* a, const Place* b) {
        return textField(a->record, "octime") < textField(b->record, "octime");
    });
    Json places = Json::array();
    for (const Place* place : found) places.push_back(placeRecord(*place, catalogue_));
    return {{"status", kStatusOk}, {"resource", std::move(places)}};
}

// Every traveller is listed in "resumes", but the reply is a refusal when the asked-for traveller
// is not found.
Json Calls::travellerPlaces(const Json& data) const {
    Json resumes = Json::array();
    for (const Traveller& traveller : catalogue_.travellers())
        resumes.push_back({{"id", traveller.id}, {"name", traveller.name}});
    const Traveller* traveller = travellerOf(catalogue_, data);
    if (!traveller) return refusal(kStatusRefused, "人物不存在");
    Json places = Json::array();
    for (const Place& place : traveller->places) places.push_back(placeRecord(place, catalogue_));
    return {{"status", kStatusOk}, {"resource", std::move(places)}, {"resumes", std::move(resumes)}};
}

Json Calls::textResume(const Json& data) const {
    const Traveller* traveller = travellerOf(catalogue_, data);
    if (!traveller) return refusal(kStatusRefused, "人物不存在");
    std::vector<Json> rows;
    for (const Json& entry : traveller->resume) {
        // A resume entry whose resource is missing or unknown is skipped; a missing id is looked
        // up as 0.
        const Resource* resource = catalogue_.resource(intField(entry, "resource").value_or(0));
        if (!resource) continue;
        const Json& r = resource->record;
        rows.push_back({{"title", entry.value("title", Json())},
                        {"created", entry.value("created", Json())},
                        {"imgUrl3", r.contains("imgUrl3") ? r["imgUrl3"] : r.value("imgUrl2", Json())},
                        {"type", resource->type},
                        {"id", resource->id},
                        {"resourceUrl", r.value("resourceUrl", Json())}});
    }
    Json reply = {{"status", kStatusOk}};
    // Rows are paged by the client's page request and sent unchanged.
    putPage(reply, "resource", rows, pageRequestOf(data), [](const Json& row) { return row; });
    return reply;
}

}  // namespace content_server
