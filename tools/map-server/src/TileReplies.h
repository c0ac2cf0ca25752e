// The satellite and heat-map tile routes of the map server, with a cache of recent packages:
// a download in byte ranges asks for the same package once a block.
#pragma once

#include <mutex>
#include <optional>

#include "RecentlyMade.h"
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
    const CityGenerator& city_;
    RecentlyMade packages_{32};
    mutable std::mutex mutex_;  // guards what follows
    HeatmapSettings heatmap_;
};

}  // namespace map_server
