// The packages of the satellite and heat-map tile servers, and the heat-map city list.
#include <nlohmann/json.hpp>

#include <charconv>
#include <functional>

#include "RequestTarget.h"
#include "map_server/ConfigDocuments.h"
#include "map_server/ImageTiles.h"

namespace map_server {
namespace {

// Little-endian, wrapped to 32 bits: -1 is written FF FF FF FF.
void putI32(std::string& out, int64_t v) {
    const uint32_t u = uint32_t(int32_t(v));
    for (int k = 0; k < 4; ++k) out += char(u >> (8 * k) & 0xFF);
}

// An empty text, trailing characters or overflow fail. A leading '-' is accepted by from_chars, so
// "-3" parses.
bool decimal(std::string_view text, int64_t& out) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// header fields after H, then the count, the table and the tiles (empty: no image; absent
// keys -1).
std::string package(const std::vector<uint32_t>& fields, const std::vector<TileKey>& keys,
                    const std::function<std::string(const TileKey&)>& tile) {
    // Offsets count from the start of the tile data. An invalid key gets (-1, 0) and its tile is
    // never made, while a valid key with an empty tile gets the current offset and length 0.
    // Example: "1_2,bad,3_4" with tiles of 100 and 50 bytes gives (0,100), (-1,0), (100,50).
    std::string data, table;
    for (const TileKey& key : keys) {
        if (!key.valid) {
            putI32(table, -1);
            putI32(table, 0);
            continue;
        }
        const std::string bytes = tile(key);
        putI32(table, int64_t(data.size()));
        putI32(table, int64_t(bytes.size()));
        data += bytes;
    }
    std::string out;
    // The first value is the byte length up to the table's end, where the data begins: with 2
    // fields and 3 keys it is 4 + 8 + 4 + 24 = 40.
    const int64_t header = 4 + 4 * int64_t(fields.size()) + 4 + int64_t(table.size());
    putI32(out, header);
    for (uint32_t field : fields) putI32(out, int64_t(field));
    putI32(out, int64_t(keys.size()));
    return out + table + data;
}

}  // namespace

// Each item must be "x_y", split at the first '_'. An item such as "5", "_3" or "1_2_3" becomes an
// invalid key but keeps its place, so the table lines up with the request's order.
std::vector<TileKey> parseTileKeys(const std::string& keys) {
    std::vector<TileKey> out;
    for (const std::string& item : splitList(keys)) {
        TileKey key;
        const size_t bar = item.find('_');
        key.valid = bar != std::string::npos && decimal(std::string_view(item).substr(0, bar), key.x) &&
                    decimal(std::string_view(item).substr(bar + 1), key.y);
        out.push_back(key);
    }
    return out;
}

// There are no header fields, so the data starts at 8 + 8 bytes per key.
std::string satellitePackage(const CityGenerator& city, int level, const std::string& keys) {
    return package({}, parseTileKeys(keys),
                   [&](const TileKey& key) { return satelliteTileJpeg(city, level, key.x, key.y); });
}

std::string heatmapPackage(const CityGenerator& city, int level, int type, const std::string& keys, uint32_t version,
                           uint32_t lifetime) {
    // The version is written before the lifetime, just after the length.
    return package({version, lifetime}, parseTileKeys(keys),
                   [&](const TileKey& key) { return heatmapTilePng(city, level, type, key.x, key.y); });
}

// Lists the one town with its bounds in world units, under the given version.
std::string heatmapCityList(const CityGenerator& city, uint32_t version) {
    const Rect town = city.cityBounds();
    const nlohmann::json list{{"ver", version},
                              {"cities", nlohmann::json::array({{{"i", kTownId},
                                                                 {"n", "明都市"},
                                                                 {"bl", town.left},
                                                                 {"bt", town.top},
                                                                 {"br", town.right},
                                                                 {"bb", town.bottom}}})}};
    return list.dump();
}

}  // namespace map_server
