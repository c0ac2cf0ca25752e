// The satellite and heat-map tile routes of the map server, with a cache of recent packages:
// a download in byte ranges asks for the same package once a block.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "map_server/MapServer.h"

namespace map_server {

// Thread-safe.
class TileReplies {
public:
    explicit TileReplies(const CityGenerator& city) : city_(city) {}

    // "?type=rawsate" / "rawsateH" (satellite, any path), "/heatmap/client?qt=heatmap" (tiles
    // of "l", "type", "c"), "/heatmap/citylist"; nullopt for any other request.
    std::optional<Reply> answer(const ReceivedRequest& request);
    void setHeatmap(const HeatmapSettings& settings);
    HeatmapSettings heatmap() const;

private:
    // The package made once for key: requests that arrive together (a range download asks on
    // every socket at once) wait for the one that makes it.
    std::string cached(const std::string& key, const std::function<std::string()>& make);

    const CityGenerator& city_;
    mutable std::mutex mutex_;  // guards what follows
    HeatmapSettings heatmap_;
    std::deque<std::pair<std::string, std::shared_future<std::string>>> recent_;
};

}  // namespace map_server
