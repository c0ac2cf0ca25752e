// The synthetic city the stand-in map server serves: a small town with roads of several
// classes, a river, parks and lakes, buildings with heights, places with Chinese names and
// icons, and the country around it, written as entity blocks for every row of the vector-map
// level table. The same seed always gives the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "map_server/LevelGrid.h"

namespace map_server {

struct CityModel;

class CityGenerator {
public:
    // dataVersion picks the city's state: features of later versions are left out.
    explicit CityGenerator(uint32_t seed = 1, uint32_t dataVersion = 1);
    ~CityGenerator();
    CityGenerator(const CityGenerator&) = delete;
    CityGenerator& operator=(const CityGenerator&) = delete;

    uint32_t seed() const { return seed_; }
    uint32_t dataVersion() const { return dataVersion_; }
    // The town (16 x 16 data blocks of the finest row) and everything generated.
    Rect cityBounds() const;
    Rect regionBounds() const;
    // Where the features of a row of the level table lie (empty when the row has none).
    Rect rowBounds(int row) const;

    struct Block {
        std::string bytes;     // the entity block; empty when nothing lies in the data block
        uint32_t version = 0;  // the data version the block last changed in (0: no data)
    };
    Block entityBlock(const DataBlock& block) const;
    // The record the vector-map store keeps: stamped with the data version, zlib-packed
    // when that makes it smaller. Empty when the block holds nothing.
    std::string dataRecord(const DataBlock& block) const;

    // Named lines (roads, rivers, elevated roads, railways) in world units, for tests that
    // follow a name across blocks.
    struct NamedLine {
        std::u16string name;
        uint32_t labelStyle;
        int geoType;  // 4 or 12
        std::vector<std::pair<double, double>> points;
        int minRow, maxRow;
    };
    std::vector<NamedLine> namedLines() const;

private:
    uint32_t seed_;
    uint32_t dataVersion_;
    std::unique_ptr<CityModel> model_;
};

// A data record around an entity block: u32 stamp, u32 format 1000, u32 unpacked length,
// u32 packed length (0 = stored), then the payload.
std::string wrapDataRecord(uint32_t stamp, const std::string& entityBlock, bool compress);

}  // namespace map_server
