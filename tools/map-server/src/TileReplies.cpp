/*
 * Answers satellite and heat-map tile requests, building each package from the city generator and
 * keeping it in a small cache keyed by a text of its inputs. The heat-map settings sit behind a
 * mutex. A request copies them once, so the cache key and the package it names come from the same
 * settings.
 */
#include "TileReplies.h"

#include "RequestTarget.h"
#include "map_server/ImageTiles.h"

namespace map_server {

void TileReplies::setHeatmap(const HeatmapSettings& settings) {
    std::lock_guard hold(mutex_);
    heatmap_ = settings;
}

HeatmapSettings TileReplies::heatmap() const {
    std::lock_guard hold(mutex_);
    return heatmap_;
}

std::optional<Reply> TileReplies::answer(const ReceivedRequest& request) {
    const auto param = [&](const char* name) {
        const auto it = request.params.find(name);
        return it == request.params.end() ? std::string() : it->second;
    };
    const std::string type = param("type"), keys = param("c");
    const int level = int(decimalOrZero(param("l")));
    // The satellite type is tested before any path, so it is answered on every path.
    if (type == "rawsate" || type == "rawsateH") {
        const std::string body = packages_.get("sat|" + std::to_string(level) + "|" + keys,
                                        [&] { return satellitePackage(city_, level, keys); });
        return Reply{200, "application/octet-stream", body};
    }
    if (request.path == "/heatmap/citylist") {
        return Reply{200, "application/json; charset=utf-8", heatmapCityList(city_, heatmap().cityListVersion)};
    }
    if (request.path != "/heatmap/client" || param("qt") != "heatmap") return std::nullopt;
    // One snapshot is used for the key and the build, so a concurrent setHeatmap cannot pair a key
    // with a package made under other settings.
    const HeatmapSettings settings = heatmap();
    const int heatType = int(decimalOrZero(type));
    // Version and lifetime are part of the key, so changing either makes new cache entries instead
    // of serving packages built under the old values.
    const std::string key = "heat|" + std::to_string(level) + "|" + std::to_string(heatType) + "|" +
                            std::to_string(settings.version) + "|" + std::to_string(settings.lifetime) + "|" + keys;
    const std::string body = packages_.get(key, [&] {
        return heatmapPackage(city_, level, heatType, keys, settings.version, settings.lifetime);
    });
    Reply reply{200, "application/octet-stream", body};
    reply.ignoreRanges = settings.ignoreRanges;
    return reply;
}

}  // namespace map_server
