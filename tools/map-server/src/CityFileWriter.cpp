// Lays out a city file: header, layer headers, then per layer its layer table followed by
// each block set's table, each block's table and each parcel's table with that parcel's
// data blocks right behind it (a reader's read-ahead window then holds neighbours).
#include "map_server/CityFile.h"

#include <algorithm>
#include <array>
#include <map>

#include "EntityBlockBuilder.h"
#include "HttpRules.h"

namespace map_server {
namespace {

constexpr int64_t kFileWidth = int64_t(1) << 19;  // one block set of row 0
constexpr uint32_t kAbsent = 0xFFFFFFFF;
constexpr size_t kHeaderSize = 256, kLayerHeaderSize = 64;

using Path = std::array<uint32_t, 4>;

struct LayerPlan {
    int row = 0;
    std::array<uint32_t, 4> counts{};  // cells per axis at each depth, square grids
    // (block set, block, parcel) -> data block number -> its record ("" = empty)
    std::map<std::array<uint32_t, 3>, std::map<uint32_t, std::string>> parcels;
};

// Counts per depth whose product is the row's data blocks across the file: the finest
// depths take up to 8 each, the block-set grid the rest.
std::array<uint32_t, 4> countsFor(int row) {
    int64_t cells = kFileWidth / dataBlockWidth(row);
    std::array<uint32_t, 4> counts{};
    for (int depth = 3; depth >= 1; --depth) {
        counts[size_t(depth)] = uint32_t(std::min<int64_t>(8, cells));
        cells /= counts[size_t(depth)];
    }
    counts[0] = uint32_t(cells);
    return counts;
}

// The file's index path of the data block at (x, y) cells from the file's left and bottom.
Path pathOf(const std::array<uint32_t, 4>& counts, int64_t x, int64_t y) {
    int64_t width = x, height = y;
    int64_t cell = 1;
    for (uint32_t c : counts) cell *= c;
    Path path{};
    for (size_t d = 0; d < 4; ++d) {
        cell /= counts[d];
        path[d] = uint32_t(width / cell + height / cell * counts[d]);
        width %= cell;
        height %= cell;
    }
    return path;
}

LayerPlan planLayer(const CityGenerator& city, int row, bool compress) {
    LayerPlan plan;
    plan.row = row;
    plan.counts = countsFor(row);
    const Rect file = cityFileBounds(city);
    const int64_t width = dataBlockWidth(row);
    for (const DataBlock& block : cityFileBlocks(city, row)) {
        const Rect rect = *dataBlockRect(block);
        const Path path = pathOf(plan.counts, (rect.left - file.left) / width, (rect.bottom - file.bottom) / width);
        const CityGenerator::Block data = city.entityBlock(block);
        plan.parcels[{path[0], path[1], path[2]}][path[3]] =
            data.bytes.empty() ? std::string() : wrapDataRecord(data.version, data.bytes, compress);
    }
    return plan;
}

// Appends a table of n entries, each set to fill; its offset.
size_t appendTable(std::string& out, uint32_t n, uint32_t fill) {
    const size_t at = out.size();
    for (uint32_t i = 0; i < n; ++i) putU32(out, fill);
    return at;
}

void writeLayer(std::string& out, const LayerPlan& plan, size_t headerAt) {
    const auto& c = plan.counts;
    std::string header;
    for (uint32_t count : c) header += std::string(2, char(count));
    putU32(header, 0);  // kept
    putU32(header, c[0] * c[0]);
    const size_t layerTable = appendTable(out, c[0] * c[0], kAbsent);
    putU32(header, uint32_t(layerTable));
    header.resize(kLayerHeaderSize, '\0');
    out.replace(headerAt, kLayerHeaderSize, header);

    std::map<uint32_t, size_t> blockSetTables;
    std::map<std::pair<uint32_t, uint32_t>, size_t> blockTables;
    for (const auto& [key, blocks] : plan.parcels) {
        const auto [setIndex, blockIndex, parcelIndex] = key;
        if (!blockSetTables.count(setIndex)) {
            blockSetTables[setIndex] = appendTable(out, c[1] * c[1], kAbsent);
            setU32(out, layerTable + 4 * setIndex, uint32_t(blockSetTables[setIndex]));
        }
        if (!blockTables.count({setIndex, blockIndex})) {
            blockTables[{setIndex, blockIndex}] = appendTable(out, c[2] * c[2], kAbsent);
            setU32(out, blockSetTables[setIndex] + 4 * blockIndex, uint32_t(blockTables[{setIndex, blockIndex}]));
        }
        // Entries of the parcel's blocks without data stay 0: the block is there, empty.
        const size_t parcelTable = appendTable(out, c[3] * c[3], 0);
        setU32(out, blockTables[{setIndex, blockIndex}] + 4 * parcelIndex, uint32_t(parcelTable));
        for (const auto& [dataIndex, record] : blocks) {
            if (record.empty()) continue;
            setU32(out, parcelTable + 4 * dataIndex, uint32_t(out.size()));
            out += record;
        }
    }
}

}  // namespace

std::vector<DataBlock> cityFileBlocks(const CityGenerator& city, int row) {
    const Rect file = cityFileBounds(city);
    Rect area = row <= 1 ? city.cityBounds() : city.rowBounds(row);
    // Whole parcels: a parcel table then tells the truth about every block it lists.
    const int64_t parcel = dataBlockWidth(row) * countsFor(row)[3];
    const auto down = [&](int64_t v, int64_t origin) { return origin + (v - origin) / parcel * parcel; };
    const auto up = [&](int64_t v, int64_t origin) { return origin + (v - origin + parcel - 1) / parcel * parcel; };
    area.left = std::max(down(area.left, file.left), file.left);
    area.bottom = std::max(down(area.bottom, file.bottom), file.bottom);
    area.right = std::min(up(area.right, file.left), file.right);
    area.top = std::min(up(area.top, file.bottom), file.top);
    if (area.left >= area.right || area.bottom >= area.top) return {};
    return dataBlocksCovering(row, area);
}

Rect cityFileBounds(const CityGenerator& city) {
    const Rect town = city.cityBounds();
    const auto cellStart = [](int64_t v) { return (v + kWorldHalf) / kFileWidth * kFileWidth - kWorldHalf; };
    const int64_t left = cellStart((town.left + town.right) / 2), bottom = cellStart((town.bottom + town.top) / 2);
    return {left, bottom + kFileWidth, left + kFileWidth, bottom};
}

std::string writeCityFile(const CityGenerator& city, const CityFileOptions& options) {
    const Rect file = cityFileBounds(city);
    std::vector<LayerPlan> plans;
    for (int row = options.firstRow; row <= options.lastRow; ++row) plans.push_back(planLayer(city, row, options.compress));

    std::string out(kHeaderSize + kLayerHeaderSize * plans.size(), '\0');
    std::string header(52, '\0');
    putU32(header, options.cityId);
    putU32(header, 1000);
    putU32(header, city.dataVersion());
    header += std::string("TAVIN").append(11, '\0');
    header.append(16, '\0');
    const Rect town = city.cityBounds();
    for (int64_t v : {town.left, town.bottom, town.right, town.top}) putU32(header, uint32_t(v));
    for (int64_t v : {file.left, file.bottom, file.right, file.top}) putU32(header, uint32_t(v));
    putU16(header, uint32_t(levelRow(options.lastRow).lowestLevel));
    putU16(header, uint32_t(levelRow(options.firstRow).highestLevel));
    putU32(header, uint32_t(plans.size()));
    for (size_t k = 0; k < plans.size(); ++k) {
        const LevelRow& r = levelRow(plans[k].row);
        putU32(header, uint32_t(kHeaderSize + kLayerHeaderSize * k));
        putU16(header, uint32_t(r.dataLevel));
        putU16(header, uint32_t(r.highestLevel - r.lowestLevel + 1));
    }
    out.replace(0, header.size(), header);
    for (size_t k = 0; k < plans.size(); ++k) writeLayer(out, plans[k], kHeaderSize + kLayerHeaderSize * k);
    const std::string digest = sampledMd5Hex(out);
    out.replace(0, digest.size(), digest);
    return out;
}

std::string sampledMd5Hex(const std::string& file) {
    constexpr size_t kWhole = 1 << 20, kStretch = 204800;
    if (file.size() <= 32) return md5Hex("");
    if (file.size() - 32 <= kWhole) return md5Hex(file.substr(32));
    return md5Hex(file.substr(32, kStretch) + file.substr(file.size() / 2, kStretch) +
                  file.substr(file.size() - kStretch, kStretch));
}

}  // namespace map_server
