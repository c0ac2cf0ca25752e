// The tile service of a user heat map: indexes the validated nodes, makes 256-pixel tiles
// one at a time on a serial queue, and keeps each until the engine's tile layer takes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "HeatMapSrc/QXHeatMapTiles.h"
#include "HeatMapSrc/QXTile.h"
#include "HeatMapSrc/TVQHeatMap.h"
#include "ToolsSrc/QXDictionary.h"
#include "foundation/NotificationCenter.h"
#include "foundation/OperationQueue.h"

namespace sdk {

// Lives on the main thread, made with std::make_shared (the queue's answers come back
// to it through a weak pointer and are dropped once it is gone). Work leaves it as jobs
// holding an immutable snapshot of the heat map and a generation number; replacing or
// removing the heat map raises the snapshot's obsolete flag and a new generation, so
// jobs still queued make nothing and late answers of an old heat map are ignored.
// Destroying the service waits for the job that is running, if any.
class QXHeatMapService : public std::enable_shared_from_this<QXHeatMapService> {
public:
    // Posted on the SDK's centre, object the service, when the nodes are indexed and
    // whenever a tile job has finished: the map views then show and refresh the layer.
    static constexpr const char* kUpdateNotification = "TVQNotificationHeatMapUpdate";

    // `sdkCenter` is the SDK's own notification centre and must outlive the service.
    explicit QXHeatMapService(foundation::NotificationCenter& sdkCenter);
    ~QXHeatMapService();
    QXHeatMapService(const QXHeatMapService&) = delete;
    QXHeatMapService& operator=(const QXHeatMapService&) = delete;

    // The validated copy in plane coordinates (checkHeatMapInputValid).
    void setHeatMapDataInfo(std::shared_ptr<const TVQHeatMap> heatMapDataInfo);
    const std::shared_ptr<const TVQHeatMap>& heatMapDataInfo() const { return heatMapDataInfo_; }

    // Starts over with the current description: empty cache and requests, kernel and
    // colour map, then the nodes indexed in the background. Logs "_quadtreeBounds==nil"
    // and builds nothing when there are no nodes. A radius outside 1..50 builds nothing.
    void initHeatMapData();

    // The tile of (x, y, zoom) when it is ready, else null; a tile not yet asked for is
    // queued once, and asked for again only after heatMapNeedClean.
    std::shared_ptr<QXTile> getTileWithX(int x, int y, int zoom);
    // Key "x#y#zoom".
    std::shared_ptr<QXTile> getTileFromCahce(const std::string& key) const;
    // True when a cached tile was dropped.
    bool removeTileWithX(int x, int y, int zoom);

    // Forgets which tiles were asked for, so each is made again when next asked for (the
    // engine has dropped its textures).
    void heatMapNeedClean();
    // Drops the description, tiles, requests, index, kernel and colour map.
    void clearHeatMapData();

    static std::string tileKey(int x, int y, int zoom);

    const QXDictionary<QXTile>& heatMapTileCache() const { return *tileCache_; }
    // Key -> 0 while the tile is being made, 1 once its job has finished.
    const std::unordered_map<std::string, int>& heatMapProcessKey() const { return processKeys_; }
    // Null until the nodes are indexed.
    const QXPointQuadTree* quadTree() const;
    bool isDataBuildSuccess() const { return isDataBuildSuccess_; }
    bool isTileExist() const { return isTileExist_; }

private:
    // Marks the current snapshot obsolete and opens a new generation.
    void retire();
    void processWeightedData();

    foundation::NotificationCenter& center_;
    std::shared_ptr<const TVQHeatMap> heatMapDataInfo_;
    // Written by tile jobs, read here; each generation has its own.
    std::shared_ptr<QXDictionary<QXTile>> tileCache_;
    std::unordered_map<std::string, int> processKeys_;
    bool isDataBuildSuccess_ = false;
    bool isTileExist_ = false;
    // The snapshot of the current heat map; the build job completes it before
    // isDataBuildSuccess_ is set, and only then do tile jobs get it.
    std::shared_ptr<QXHeatMapData> data_;
    uint64_t generation_ = 0;
    // Used by one job at a time: the queue is serial.
    std::shared_ptr<QXTileMaker> tileMaker_;
    // Last, so it is joined before the rest goes.
    foundation::OperationQueue serialQueue_{1};
};

}  // namespace sdk
