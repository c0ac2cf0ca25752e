// The vector-map server's answers: unit batches.
#pragma once

#include <cstdint>
#include <string>

#include "map_server/MapServer.h"

namespace map_server {

// One part per key of the comma-separated list, in order: -2 when the version the client
// holds (same place in the "v" list; 0 or missing = none) is the block's current one, -1 for
// blocks without data or keys that name no block, else the block's data record.
std::string unitBatchReply(const CityGenerator& city, const std::string& keys, const std::string& versions);

}  // namespace map_server
