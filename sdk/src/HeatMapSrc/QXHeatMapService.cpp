/*
 * Runs a heat map's tile pipeline. initHeatMapData retires the previous snapshot, builds the
 * kernel and colour map on the main thread, and queues the node index. Once the index job reports
 * back, getTileWithX queues one job per missing tile; each job writes into that generation's cache
 * and then posts an update notification. Every job captures the snapshot, the cache and the
 * generation number, and the main-thread reply is dropped when the generation has moved on.
 * processKeys_ records the requested tiles, so each tile is queued once until heatMapNeedClean or
 * a restart clears them.
 */
#include "HeatMapSrc/QXHeatMapService.h"

#include <cstdio>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"

namespace sdk {

namespace {

constexpr int kMaxRadius = 50;

}  // namespace

QXHeatMapService::QXHeatMapService(foundation::NotificationCenter& sdkCenter)
    : center_(sdkCenter),
      tileCache_(std::make_shared<QXDictionary<QXTile>>()),
      tileMaker_(std::make_shared<QXTileMaker>()) {}

QXHeatMapService::~QXHeatMapService() { retire(); }

std::string QXHeatMapService::tileKey(int x, int y, int zoom) {
    // The longest key is three 11-character ints plus two '#' and a NUL, which is 36 bytes. For
    // example, (3, -5, 12) becomes "3#-5#12".
    char key[40];
    std::snprintf(key, sizeof key, "%d#%d#%d", x, y, zoom);
    return key;
}

void QXHeatMapService::setHeatMapDataInfo(std::shared_ptr<const TVQHeatMap> heatMapDataInfo) {
    heatMapDataInfo_ = std::move(heatMapDataInfo);
}

void QXHeatMapService::retire() {
    // Queued jobs hold their own reference to the snapshot, so the flag is how they learn it is
    // obsolete. The generation bump makes replies already in flight be ignored.
    if (data_) data_->obsolete.store(true);
    data_.reset();
    ++generation_;
}

void QXHeatMapService::initHeatMapData() {
    retire();
    isDataBuildSuccess_ = false;
    // A fresh dictionary rather than a cleared one means late writes from old jobs land in the old
    // cache they captured.
    tileCache_ = std::make_shared<QXDictionary<QXTile>>();
    processKeys_.clear();
    if (!heatMapDataInfo_) return;
    const int radius = heatMapDataInfo_->mRadius;
    // When this returns, data_ stays null and isDataBuildSuccess_ stays false, so getTileWithX
    // queues nothing.
    if (radius < 1 || radius > kMaxRadius) {
        foundation::log::warning("heat map radius ", radius, " is outside 1..", kMaxRadius, ": nothing is drawn");
        return;
    }

    data_ = std::make_shared<QXHeatMapData>();
    data_->radius = radius;
    // Dividing by 3.0 keeps the fraction: a radius of 10 gives 3.333…, not 3.
    data_->kernel = generateNewKernelWithRadius(radius, radius / 3.0);
    auto colorMap = std::make_shared<QXColorMap>();
    TVQGradient fallback;
    // A missing gradient falls back to a default-constructed TVQGradient, which lives only for the
    // generateColorMap call.
    TVQGradient& gradient = heatMapDataInfo_->mGradient ? *heatMapDataInfo_->mGradient : fallback;
    gradient.generateColorMap(heatMapDataInfo_->mOpacity, colorMap.get());
    data_->colorMap = std::move(colorMap);
    processWeightedData();
}

void QXHeatMapService::processWeightedData() {
    data_->bounds = getBounds(heatMapDataInfo_->mData);
    const QXBounds& b = data_->bounds;
    // All-zero bounds are taken to mean there are no nodes, so data_ is dropped and no index job
    // is queued.
    if (b.minX() == 0 && b.maxX() == 0 && b.minY() == 0 && b.maxY() == 0) {
        foundation::log::warning("_quadtreeBounds==nil");
        data_.reset();
        return;
    }
    serialQueue_.addOperation([data = data_, description = heatMapDataInfo_, weak = weak_from_this(),
                               generation = generation_] {
        // This skips the index build when the heat map was replaced or removed while the job
        // waited.
        if (data->obsolete.load()) return;
        buildHeatMapData(*data, description->mData);
        // The flag and the centre are main-thread state, so success is reported there.
        foundation::runOnMainThread([weak, generation] {
            auto self = weak.lock();
            // A mismatch means initHeatMapData or clearHeatMapData ran since the job was queued;
            // for example, generation 4 was captured while the service is now at 5.
            if (!self || generation != self->generation_) return;
            self->isDataBuildSuccess_ = true;
            self->center_.post(kUpdateNotification, self.get());
        });
    });
}

std::shared_ptr<QXTile> QXHeatMapService::getTileWithX(int x, int y, int zoom) {
    isTileExist_ = false;
    const std::string key = tileKey(x, y, zoom);
    if (auto tile = tileCache_->objectForKey(key)) {
        isTileExist_ = true;
        return tile;
    }
    // A key marked 0 (being made) or 1 (finished) never gets a second job.
    if (!isDataBuildSuccess_ || processKeys_.contains(key)) return nullptr;
    processKeys_[key] = 0;
    // This is non-null here: isDataBuildSuccess_ becomes true only in the generation whose data_
    // was built, and retire clears both.
    serialQueue_.addOperation([data = std::shared_ptr<const QXHeatMapData>(data_), maker = tileMaker_,
                               cache = tileCache_, key, x, y, zoom, weak = weak_from_this(),
                               generation = generation_] {
        if (data->obsolete.load()) return;
        // When makeTileWithX returns null, nothing is cached, but the key is still marked 1 below,
        // so that tile is not asked for again.
        if (auto tile = maker->makeTileWithX(*data, x, y, zoom)) cache->setObject(std::move(tile), key);
        foundation::runOnMainThread([weak, generation, key] {
            auto self = weak.lock();
            if (!self || generation != self->generation_) return;
            self->processKeys_[key] = 1;
            self->isTileExist_ = true;
            // The notification makes the map views refresh the layer, whose callback then picks up
            // the tile.
            self->center_.post(kUpdateNotification, self.get());
        });
    });
    return nullptr;
}

std::shared_ptr<QXTile> QXHeatMapService::getTileFromCahce(const std::string& key) const {
    return tileCache_->objectForKey(key);
}

bool QXHeatMapService::removeTileWithX(int x, int y, int zoom) {
    const std::string key = tileKey(x, y, zoom);
    if (!tileCache_->objectForKey(key)) return false;
    tileCache_->removeObjectForKey(key);
    return true;
}

// Cached tiles stay; only the request marks are forgotten.
void QXHeatMapService::heatMapNeedClean() { processKeys_.clear(); }

// Unlike initHeatMapData, this also drops the description, so a later initHeatMapData builds
// nothing until a new one is set.
void QXHeatMapService::clearHeatMapData() {
    retire();
    heatMapDataInfo_.reset();
    tileCache_ = std::make_shared<QXDictionary<QXTile>>();
    processKeys_.clear();
    isDataBuildSuccess_ = false;
    isTileExist_ = false;
}

const QXPointQuadTree* QXHeatMapService::quadTree() const {
    return isDataBuildSuccess_ && data_ ? data_->quadTree.get() : nullptr;
}

}  // namespace sdk
