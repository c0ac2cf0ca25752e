// Traffic tiles of the synthetic city: the road lines of each tile, their statuses and the
// tile records and packages the client parses.
#include <algorithm>
#include <cmath>

#include "CityModel.h"
#include "TrafficBytes.h"
#include "map_server/TrafficData.h"

namespace map_server {
namespace {

// Rows run by base level from 17 down to 6. Dividing each width by the unit 1 << (18 - data level)
// gives at most 16384, which fits local coordinates in 16 bits. Level 9, for example, has data
// level 15, unit 8, and 131072 / 8 = 16384.
constexpr TrafficRow kTrafficRows[] = {
    {17, 18, 8192},  {16, 18, 8192},  {15, 18, 16384}, {14, 18, 16384},  {13, 18, 16384},  {12, 18, 16384},
    {11, 18, 16384}, {10, 18, 16384}, {9, 15, 131072}, {8, 14, 262144}, {7, 13, 524288}, {6, 12, 1048576},
};

// Statuses change every so many world units along a road.
constexpr double kStretch = 2048;
// Lines are cut at every second vertex, so a road is coloured in stretches.
constexpr size_t kVerticesPerLine = 3;

// Group of a road style (roads, main streets, expressways), or -1 for features without traffic.
int groupOf(uint32_t style, int baseLevel) {
    // The result indexes kGroupStyles. Expressways and viaducts appear at every level, arterials
    // from base level 12 and secondary roads from 14.
    if (style == style::kExpressway || style == style::kViaduct) return 2;
    if (style == style::kArterial) return baseLevel >= 12 ? 1 : -1;
    if (style == style::kSecondary) return baseLevel >= 14 ? 0 : -1;
    return -1;
}

constexpr uint32_t kGroupStyles[] = {traffic::kRoad, traffic::kMainStreet, traffic::kExpressway};

// Alternating xor-shifts and multiplies spread every input bit across the result, so neighbouring
// anchors or versions give unrelated statuses.
uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint16_t localOf(double world, int64_t origin, int64_t unit) {
    // Rounding to the nearest data unit and clamping to 0..65535 keeps points on or just past the
    // clip edge inside the 16-bit range.
    const double v = std::round((world - double(origin)) / double(unit));
    return uint16_t(std::clamp(v, 0.0, 65535.0));
}

}  // namespace

const TrafficRow* trafficRowOfBase(int baseLevel) {
    for (const TrafficRow& row : kTrafficRows)
        if (row.baseLevel == baseLevel) return &row;
    // This is null for base levels outside the table; callers treat it as "no tile".
    return nullptr;
}

Rect TrafficTile::rect() const {
    const TrafficRow* row = trafficRowOfBase(baseLevel);
    const int64_t w = row ? row->width : 0;
    // Tile (x, y) spans x*w to x*w + w across and y*w to y*w + w upward. At level 17, tile (3, 5)
    // covers 24576..32768 by 40960..49152. An unknown level gives width 0, which collapses the
    // rect to a point.
    return {x * w, y * w + w, x * w + w, y * w};
}

TrafficGenerator::TrafficGenerator(uint32_t seed, uint32_t dataVersion)
    : model_(std::make_unique<CityModel>(buildCityModel(seed))) {
    // Features introduced after dataVersion are removed once, so every tile and file reflects
    // roads as of that version.
    std::erase_if(model_->features, [dataVersion](const Feature& f) { return f.since > dataVersion; });
}

TrafficGenerator::~TrafficGenerator() = default;

const Rect& TrafficGenerator::townBounds() const { return model_->city; }
const Rect& TrafficGenerator::regionBounds() const { return model_->region; }

uint32_t TrafficGenerator::liveStatusVersion(int64_t now, int periodSeconds) {
    // A non-positive period counts as one second. For example, now 1000 with period 300 gives 3 +
    // 1 = 4.
    return uint32_t(now / (periodSeconds > 0 ? periodSeconds : 1)) + 1;
}

uint32_t TrafficGenerator::historyStatusVersion(int week, int hour) {
    // Bit 30 is set on history versions, and week*24 + hour fills the low bits, each part masked
    // to 8 bits. Week 2, hour 5 gives 0x40000000 + 53.
    return 0x40000000u + uint32_t(week & 0xFF) * 24u + uint32_t(hour & 0xFF);
}

uint8_t TrafficGenerator::statusOf(const Line& line, uint32_t statusVersion) {
    const uint64_t h = mix(uint64_t(line.style) * 0x9E3779B97F4A7C15ull ^ uint64_t(line.anchorX) * 1000003u ^
                           uint64_t(line.anchorY) * 998244353u ^ uint64_t(statusVersion) * 0x85EBCA6Bu);
    const uint64_t u = h % 100;
    // Statuses 0..3 come out about 50, 25, 17 and 8 percent of the time. Lines sharing style and
    // stretch anchor share a status until the version changes.
    return u < 50 ? 0 : u < 75 ? 1 : u < 92 ? 2 : 3;
}

std::vector<std::vector<TrafficGenerator::Line>> TrafficGenerator::tileLines(const TrafficTile& tile) const {
    // The three slots follow kGroupStyles. A tile with no lines at all returns empty rather than
    // three empty groups, and callers test for that.
    std::vector<std::vector<Line>> groups(3);
    const TrafficRow* row = trafficRowOfBase(tile.baseLevel);
    if (!row) return {};
    const Rect rect = tile.rect();
    const int64_t unit = int64_t(1) << (18 - row->dataLevel);
    bool any = false;
    for (const Feature& f : model_->features) {
        const int group = groupOf(f.style, tile.baseLevel);
        if (group < 0 || !f.bounds.intersects(rect)) continue;
        for (const map_server::Line& piece : clipLine(f.points, rect)) {
            // Steps of two with three vertices a line make neighbours share a vertex, so a
            // five-point piece gives [0,1,2] and [2,3,4].
            for (size_t start = 0; start + 1 < piece.size(); start += kVerticesPerLine - 1) {
                Line line{kGroupStyles[group], {}, int64_t(std::floor(piece[start].x / kStretch)),
                          int64_t(std::floor(piece[start].y / kStretch))};
                const size_t end = std::min(piece.size(), start + kVerticesPerLine);
                for (size_t i = start; i < end; ++i) {
                    const std::pair<uint16_t, uint16_t> p{localOf(piece[i].x, rect.left, unit),
                                                          localOf(piece[i].y, rect.bottom, unit)};
                    if (line.points.empty() || line.points.back() != p) line.points.push_back(p);
                }
                if (line.points.size() < 2) continue;
                groups[size_t(group)].push_back(std::move(line));
                any = true;
            }
        }
    }
    if (!any) return {};
    return groups;
}

std::string TrafficGenerator::tileRecord(const TrafficTile& tile, const RecordParts& parts) const {
    const std::vector<std::vector<Line>> groups = tileLines(tile);
    std::string status, geometry;
    if (!groups.empty() && parts.status) {
        status = u16(uint16_t(groups.size()));
        std::string body;
        for (const std::vector<Line>& group : groups) {
            // Each group's offset counts from the start of the section: the u16 count, one u32 per
            // group, then the body written so far.
            status += u32(uint32_t(2 + 4 * groups.size() + body.size()));
            body += u16(uint16_t(group.size()));
            // Most significant bits first.
            const size_t perByte = size_t(8 / parts.statusBits);
            std::string packed((group.size() + perByte - 1) / perByte, '\0');
            for (size_t i = 0; i < group.size(); ++i) {
                const int shift = 8 - parts.statusBits * int(1 + i % perByte);
                packed[i / perByte] = char(uint8_t(packed[i / perByte]) | statusOf(group[i], parts.statusVersion) << shift);
            }
            body += packed;
        }
        status += body;
    }
    if (!groups.empty() && parts.geometry) {
        geometry = u16(uint16_t(groups.size()));
        std::string body;
        for (const std::vector<Line>& group : groups) {
            geometry += u32(uint32_t(2 + 4 * groups.size() + body.size()));
            std::string sub;
            if (!group.empty()) {
                sub += u32(group.front().style);
                sub += u16(uint16_t(group.size()));
                for (const Line& line : group) sub += u16(uint16_t(4 * line.points.size()));
                for (const Line& line : group)
                    for (const auto& [x, y] : line.points) sub += u16(x) + u16(y);
            }
            // A group holds zero or one sub-group. The 8 is the sub-group's offset, just past this
            // count and itself.
            body += u32(group.empty() ? 0 : 1);
            if (!group.empty()) body += u32(8) + sub;  // one sub-group, right after its offset
        }
        geometry += body;
    }
    // 0xFFFFFFFF marks a tile with no lines. A length of 0 means the part was not asked for.
    const uint32_t nothing = 0xFFFFFFFF;
    const Rect r = tile.rect();
    std::string record;
    record += u32(parts.geometryVersion) + u16(uint16_t(parts.statusBits)) + u32(parts.statusVersion) + u32(parts.stamp);
    record += u32(uint32_t(r.left)) + u32(uint32_t(r.bottom)) + u32(uint32_t(r.right)) + u32(uint32_t(r.top));
    record += u16(2);
    record += u32(groups.empty() ? nothing : uint32_t(status.size()));
    record += u32(groups.empty() ? nothing : uint32_t(geometry.size()));
    // The int16 cast keeps a negative validity as two's complement in 16 bits.
    record += u16(uint16_t(int16_t(parts.validity)));
    const bool entry = parts.versionEntry && !groups.empty();
    record += u16(entry ? 1 : 0);
    if (entry) record += u16(uint16_t(traffic::kVersionKey)) + u32(parts.statusVersion) + u32(0);
    return record + status + geometry;
}

std::string trafficPackage(const std::vector<std::string>& parts) {
    // The header is this tag padded to 32 bytes, then three u16 fields, the last being the part
    // count. Offsets count from the package start, so two parts of 100 and 50 bytes sit at 46 and
    // 146.
    std::string package("TAVIN");
    package.resize(32, '\0');
    package += u16(12) + u16(0) + u16(uint16_t(parts.size()));
    uint32_t at = uint32_t(package.size() + 4 * parts.size());
    for (const std::string& part : parts) {
        package += u32(at);
        at += uint32_t(part.size());
    }
    for (const std::string& part : parts) package += part;
    return package;
}

}  // namespace map_server
