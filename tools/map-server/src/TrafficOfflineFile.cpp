// Offline traffic files: a city's traffic geometry records indexed by level and tile, with
// the header and digest the client checks.
#include <algorithm>

#include "CityModel.h"
#include "HttpRules.h"
#include "TrafficBytes.h"
#include "map_server/ConfigDocuments.h"
#include "map_server/TrafficData.h"

namespace map_server {
namespace {

// The header is 32 zero bytes, a 32-byte name, five u16 fields, a 16-byte rect, 30 zero bytes and
// the 32-byte digest at 120, which adds up to 152.
constexpr size_t kOfflineHeaderSize = 152;
constexpr size_t kSampledFrom = 614553;
constexpr size_t kSample = 204800;

// This rounds toward negative infinity, so floorDiv(-1, 8192) is -1 where plain division gives 0.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The digest the header carries: the bytes from 152, or three samples of a large file.
std::string offlineDigest(const std::string& file) {
    const size_t size = file.size();
    // Smaller files digest everything after the header. Larger ones digest three kSample slices:
    // the start of the body, one third into it, and the file's end.
    if (size < kSampledFrom) return md5Hex(file.substr(kOfflineHeaderSize));
    return md5Hex(file.substr(kOfflineHeaderSize, kSample) + file.substr(kOfflineHeaderSize + (size - kOfflineHeaderSize) / 3, kSample) +
                  file.substr(size - kSample, kSample));
}

struct FileRow {
    // spanX is the column count minus one, while stride is the full row count of each column.
    int64_t x0, y0, spanX, stride;  // tiles x0..x0+spanX, y0..y0+stride-1
};

}  // namespace

std::string TrafficGenerator::offlineFile(int city, uint32_t geometryVersion) const {
    const bool town = city == kTownId;
    // Only the town and code 0, the country, have files; any other code gives an empty string,
    // which the reply turns into a 404.
    if (!town && city != 0) return {};
    // The town takes base levels 10..17 and the country 6..9, all present in the traffic table.
    const int firstLevel = town ? 10 : 6, rowCount = town ? 8 : 4;
    const Rect area = town ? townBounds() : regionBounds();
    std::vector<FileRow> rows;
    size_t blocks = 0;
    for (int r = 0; r < rowCount; ++r) {
        const int64_t w = trafficRowOfBase(firstLevel + r)->width;
        const int64_t x0 = floorDiv(area.left, w), y0 = floorDiv(area.bottom, w);
        // Using right - 1 and top - 1 stops an edge that lies exactly on a tile boundary from
        // adding a tile. For left 0, right 16384 and w 8192, columns 0 and 1 result.
        const int64_t x1 = floorDiv(area.right - 1, w), y1 = floorDiv(area.top - 1, w);
        rows.push_back({x0, y0, x1 - x0, y1 - y0 + 1});
        blocks += size_t(x1 - x0 + 1) * size_t(y1 - y0 + 1);
    }
    // Blocks in index order: row by row, column by column (the stride is the column height).
    std::vector<std::string> records;
    std::vector<int32_t> offsets;
    // Offsets count from the end of the 152-byte header, past the row table (12 bytes a row) and
    // the offset table (4 bytes a block). A record therefore never starts at 0, which is left to
    // mark an empty block.
    int32_t at = int32_t(12 * rowCount + 4 * blocks);
    RecordParts parts;
    // Offline records carry geometry only, with no statuses and no version entry.
    parts.status = false;
    parts.versionEntry = false;
    parts.geometryVersion = geometryVersion;
    parts.validity = 0;
    for (int r = 0; r < rowCount; ++r) {
        const FileRow& row = rows[size_t(r)];
        for (int64_t dx = 0; dx <= row.spanX; ++dx) {
            for (int64_t dy = 0; dy < row.stride; ++dy) {
                const TrafficTile tile{firstLevel + r, row.x0 + dx, row.y0 + dy};
                if (tileLines(tile).empty()) {
                    offsets.push_back(0);
                    continue;
                }
                records.push_back(tileRecord(tile, parts));
                offsets.push_back(at);
                at += int32_t(records.back().size());
            }
        }
    }
    std::string file(32, '\0');
    std::string name = toCodePage936(town ? "明都市" : "全国");
    name.resize(32, '\0');
    file += name;
    file += u16(12) + u16(uint16_t(geometryVersion)) + u16(uint16_t(rowCount)) + u16(uint16_t(firstLevel)) +
            u16(uint16_t(blocks));
    file += u32(uint32_t(area.left)) + u32(uint32_t(area.bottom)) + u32(uint32_t(area.right)) + u32(uint32_t(area.top));
    file += std::string(30, '\0');
    file += std::string(32, '0');  // the digest, once the rest is there
    uint32_t base = 0;
    for (const FileRow& row : rows) {
        file += u16(uint16_t(row.x0)) + u16(uint16_t(row.y0)) + u16(uint16_t(row.spanX)) + u16(uint16_t(row.stride));
        file += u32(base);
        // base is the byte position of the row's first entry in the offset table, at 4 bytes per
        // block.
        base += uint32_t(4 * (row.spanX + 1) * row.stride);
    }
    for (int32_t offset : offsets) file += u32(uint32_t(offset));
    for (const std::string& record : records) file += record;
    // The placeholder lies before byte 152, so it does not enter the digest that replaces it.
    file.replace(120, 32, offlineDigest(file));
    return file;
}

}  // namespace map_server
