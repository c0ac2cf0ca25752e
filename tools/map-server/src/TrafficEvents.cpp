// Traffic events of the town: an accident, road works and a closure on its streets, with
// the details a tapped icon shows.
#include <nlohmann/json.hpp>

#include "CityModel.h"
#include "map_server/ConfigDocuments.h"
#include "map_server/TrafficData.h"

namespace map_server {
namespace {

// The n-th vertex of the k-th feature of a style: events lie on the roads themselves.
Point vertexOf(const CityModel& model, uint32_t style, size_t k, size_t n) {
    // k counts down over features of the wanted style, so the zero-based k-th match is used. The
    // vertex index is clamped to that feature's last point.
    for (const Feature& f : model.features) {
        if (f.style != style || k-- > 0) continue;
        return f.points[std::min(n, f.points.size() - 1)];
    }
    // This fallback is taken when the style has k or fewer features.
    return model.centre;
}

}  // namespace

// Positions come from fixed road vertices and times from kEventsTime. The accident runs from half
// an hour before to an hour after, the works from a day before to a week after, and the closure
// for three hours from kEventsTime.
std::vector<TrafficEvent> TrafficGenerator::events() const {
    const Point accident = vertexOf(*model_, style::kArterial, 3, 9);
    const Point works = vertexOf(*model_, style::kSecondary, 4, 14);
    const Point closure = vertexOf(*model_, style::kArterial, 8, 6);
    return {
        {1, "交通事故", "两车追尾，占用一条车道", int64_t(accident.x), int64_t(accident.y), traffic::kAccidentStyle,
         kEventsTime - 1800, kEventsTime + 3600},
        {2, "道路施工", "路面维修，请绕行", int64_t(works.x), int64_t(works.y), traffic::kRoadWorksStyle,
         kEventsTime - 86400, kEventsTime + 7 * 86400},
        {3, "交通管制", "大型活动，临时封闭", int64_t(closure.x), int64_t(closure.y), traffic::kControlStyle,
         kEventsTime, kEventsTime + 10800},
    };
}

std::string TrafficGenerator::eventsDocument(int city, const std::string& clientTime) const {
    using Json = nlohmann::json;
    Json reply{{"time", kEventsTime}, {"city_code", std::to_string(city)}, {"Interval", "5"}};
    // A client whose time equals kEventsTime gets result "1" and no content. Any other value gets
    // "0" and the list.
    if (clientTime == std::to_string(kEventsTime)) {
        reply["result"] = "1";
        return reply.dump();
    }
    reply["result"] = "0";
    Json content = Json::array();
    // Only the town has events; any other city code gets an empty content array.
    if (city == kTownId)
        for (const TrafficEvent& e : events())
            content.push_back({{"type", std::to_string(e.type)},
                               {"title", e.title},
                               {"des", e.detail},
                               {"geo", "1|" + std::to_string(e.x) + "," + std::to_string(e.y)},
                               {"style", e.style},
                               {"starttime", e.start},
                               {"endtime", e.end}});
    reply["content"] = content;
    return reply.dump();
}

}  // namespace map_server
