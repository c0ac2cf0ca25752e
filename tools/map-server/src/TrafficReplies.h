// What the stand-in answers on "/its.php": traffic tiles (live and history), traffic events
// and offline traffic files.
#pragma once

#include <mutex>

#include "map_server/MapServer.h"
#include "map_server/TrafficData.h"

namespace map_server {

// Thread-safe: settings under a lock, the generator is read only.
class TrafficService {
public:
    TrafficService(uint32_t seed, uint32_t dataVersion) : generator_(seed, dataVersion) {}

    void configure(const TrafficSettings& settings);
    Reply answer(const ReceivedRequest& request);

private:
    TrafficSettings settings();
    // Live statuses come in 2 bits, history ones in 4.
    Reply tiles(const ReceivedRequest& request, uint32_t statusVersion, int statusBits, const TrafficSettings& settings,
                int64_t now);
    Reply offlineFile(const ReceivedRequest& request, const TrafficSettings& settings);

    TrafficGenerator generator_;
    std::mutex mutex_;
    TrafficSettings settings_;
};

}  // namespace map_server
