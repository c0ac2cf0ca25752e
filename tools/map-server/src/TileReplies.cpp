#include "TileReplies.h"

#include <functional>

#include "RequestTarget.h"
#include "map_server/ImageTiles.h"

namespace map_server {
namespace {

constexpr size_t kPackagesKept = 32;

}  // namespace

void TileReplies::setHeatmap(const HeatmapSettings& settings) {
    std::lock_guard hold(mutex_);
    heatmap_ = settings;
}

HeatmapSettings TileReplies::heatmap() const {
    std::lock_guard hold(mutex_);
    return heatmap_;
}

std::string TileReplies::cached(const std::string& key, const std::function<std::string()>& make) {
    std::promise<std::string> making;
    std::shared_future<std::string> made;
    {
        std::lock_guard hold(mutex_);
        for (const auto& [k, body] : recent_)
            if (k == key) made = body;   // made, or being made by another request
        if (!made.valid()) {
            recent_.emplace_back(key, making.get_future().share());
            if (recent_.size() > kPackagesKept) recent_.pop_front();
        }
    }
    if (made.valid()) return made.get();
    try {
        std::string body = make();
        making.set_value(body);
        return body;
    } catch (...) {   // those waiting fail with it; a later request tries again
        making.set_exception(std::current_exception());
        std::lock_guard hold(mutex_);
        std::erase_if(recent_, [&](const auto& entry) { return entry.first == key; });
        throw;
    }
}

std::optional<Reply> TileReplies::answer(const ReceivedRequest& request) {
    const auto param = [&](const char* name) {
        const auto it = request.params.find(name);
        return it == request.params.end() ? std::string() : it->second;
    };
    const std::string type = param("type"), keys = param("c");
    const int level = int(decimalOrZero(param("l")));
    if (type == "rawsate" || type == "rawsateH") {
        const std::string body = cached("sat|" + std::to_string(level) + "|" + keys,
                                        [&] { return satellitePackage(city_, level, keys); });
        return Reply{200, "application/octet-stream", body};
    }
    if (request.path == "/heatmap/citylist") {
        return Reply{200, "application/json; charset=utf-8", heatmapCityList(city_, heatmap().cityListVersion)};
    }
    if (request.path != "/heatmap/client" || param("qt") != "heatmap") return std::nullopt;
    const HeatmapSettings settings = heatmap();
    const int heatType = int(decimalOrZero(type));
    const std::string key = "heat|" + std::to_string(level) + "|" + std::to_string(heatType) + "|" +
                            std::to_string(settings.version) + "|" + std::to_string(settings.lifetime) + "|" + keys;
    const std::string body = cached(key, [&] {
        return heatmapPackage(city_, level, heatType, keys, settings.version, settings.lifetime);
    });
    Reply reply{200, "application/octet-stream", body};
    reply.ignoreRanges = settings.ignoreRanges;
    return reply;
}

}  // namespace map_server
