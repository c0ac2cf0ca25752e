// The vector-map server's answers: unit batches, the version check and the city directory.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "map_server/MapServer.h"

namespace map_server {

// One part per key of the comma-separated list, in order: -2 when the version the client
// holds (same place in the "v" list; 0 or missing = none) is the block's current one, -1 for
// blocks without data or keys that name no block, else the block's data record.
std::string unitBatchReply(const CityGenerator& city, const std::string& keys, const std::string& versions);

// {"result":{"error":0},"content":{...},"extend":[...]}: the extend list names the cities of
// the "c" list the server has offline files for.
std::string versionReply(const CityGenerator& city, const ServerVersions& versions, const std::string& cities,
                         const std::map<int, std::string>& cityFiles);

// {"fver":1,"dver":N,"cities":[...]}: the country with the town below it, or the town alone
// as the hot-city list.
std::string directoryReply(const CityGenerator& city, uint32_t version, bool hotCities,
                           const std::map<int, std::string>& cityFiles);

// The id and file stem of the town in the directory.
constexpr int kTownId = 131;
constexpr const char* kTownStem = "mingdu";

}  // namespace map_server
