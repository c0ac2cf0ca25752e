/*
 * Turns the seeded city model into per-block binary records. entityBlock looks up a data block's
 * rectangle and passes each feature that fits the data version, the block's row and that rectangle
 * to a BlockMaker. The BlockMaker clips the feature, snaps it to the block's local grid and writes
 * one record per piece into an EntityBlockBuilder, choosing the layer by geometry type. The
 * block's version is the highest `since` among the features actually written, and a block that
 * writes nothing comes back empty. dataRecord puts a 16-byte header in front of that block and
 * compresses the body when compression makes it smaller.
 */
#include "map_server/CityGenerator.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "CityModel.h"
#include "EntityBlockBuilder.h"

namespace map_server {
namespace {

// Level-mask bits of a row's band (bit 7 the band's lowest level) for the levels from
// minLevel on.
uint8_t maskFor(int row, int minLevel) {
    // The mask covers at most the band's eight levels, from max(minLevel, base) to base+7. For
    // example, base 14 and minLevel 17 set the bits for levels 17 to 21, which gives 0x1F. A
    // minLevel at or below base gives 0xFF, and one above base+7 gives 0.
    const int base = levelRow(row).lowestLevel;
    uint8_t mask = 0;
    for (int level = std::max(minLevel, base); level <= base + 7; ++level) mask |= uint8_t(0x80 >> (level - base));
    return mask;
}

// A data block's local grid: world values snapped to it, and their local coordinates.
class LocalGrid {
public:
    LocalGrid(const Rect& rect, int row) : rect_(rect), unit_(localUnit(row)), extent_(localExtent(row)) {}
    // Snapping whole world values (the grid starts at the world's edge, a multiple of every
    // unit) makes the two blocks sharing a border agree on every point on it.
    uint16_t x(double world) const { return local(world, rect_.left); }
    uint16_t y(double world) const { return local(world, rect_.bottom); }

private:
    uint16_t local(double world, int64_t origin) const {
        // The value is rounded to the nearest multiple of the unit, then turned into a count of
        // units from the origin and clamped to [0, extent], so points off the rectangle land on
        // its edge. For example, with unit 4 and origin 1000, the world value 1010.3 snaps to 1012
        // and becomes 3.
        const int64_t snapped = int64_t(std::llround(world / double(unit_))) * unit_;
        return uint16_t(std::clamp<int64_t>((snapped - origin) / unit_, 0, extent_));
    }
    Rect rect_;
    int64_t unit_;
    int64_t extent_;
};

// z carries a 3-D line's height as given. sameSpot ignores it, so two points that differ only in
// height count as one.
struct LocalPoint {
    uint16_t x, y, z;
    bool sameSpot(const LocalPoint& o) const { return x == o.x && y == o.y; }
};

// Converts a line to local points, keeping one point for each run of consecutive points that snap
// to the same spot. For a ring, a closing point that lands on the first point is also dropped, so
// the caller never sees the start twice.
std::vector<LocalPoint> toLocal(const Line& line, const LocalGrid& grid, bool ring) {
    std::vector<LocalPoint> out;
    for (const Point& p : line) {
        const LocalPoint q{grid.x(p.x), grid.y(p.y), uint16_t(p.z)};
        if (out.empty() || !out.back().sameSpot(q)) out.push_back(q);
    }
    if (ring && out.size() > 1 && out.back().sameSpot(out.front())) out.pop_back();
    return out;
}

// Twice the ring's area, positive when it runs counter-clockwise (y upwards).
int64_t twiceSignedArea(const std::vector<LocalPoint>& ring) {
    // This is the shoelace sum over each edge, wrapping from the last point back to the first. For
    // the triangle (0,0), (4,0), (0,3) the edges add 0 + 12 + 0 = 12, which is twice the area of
    // 6, and the result is positive because the triangle runs counter-clockwise.
    int64_t sum = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const LocalPoint& p = ring[i];
        const LocalPoint& q = ring[(i + 1) % ring.size()];
        sum += int64_t(p.x) * q.y - int64_t(q.x) * p.y;
    }
    return sum;
}

// The test is half-open: a point on the right or top edge belongs to the neighbouring block, so
// each point feature is written by exactly one block.
bool holds(const Rect& r, const Point& p) {
    return p.x >= double(r.left) && p.x < double(r.right) && p.y >= double(r.bottom) && p.y < double(r.top);
}

// One BlockMaker is used per data block: add() is called for each candidate feature, and build()
// is called once at the end to get the block's bytes.
class BlockMaker {
public:
    BlockMaker(const DataBlock& block, const Rect& rect) : row_(block.row), rect_(rect), grid_(rect, block.row) {}

    // Returns true only if a record was written. entityBlock relies on this to raise the block's
    // version, so a feature that clips away contributes nothing. Any geometry type not listed here
    // is ignored.
    bool add(const Feature& f) {
        const uint8_t mask = maskFor(row_, f.minLevel);
        switch (f.geoType) {
            case 4:
            case 12: return addLine(f, mask);
            case 7:
            case 8: return addRegion(f, mask);
            case 3: return addPlace(f, mask);
            case 9: return addImage(f, mask);
            default: return false;
        }
    }
    std::string build() const { return builder_.build(); }

private:
    bool addLine(const Feature& f, uint8_t mask) {
        std::vector<RecordRef> arcs;
        // Each clipped piece becomes its own record, so a line that leaves and re-enters the block
        // produces several arcs.
        for (const Line& piece : clipLine(f.points, rect_)) {
            const std::vector<LocalPoint> points = toLocal(piece, grid_, false);
            // A piece whose points all snap to one or two identical local spots cannot form a
            // segment, so it is skipped.
            if (points.size() < 2) continue;
            // Record layout: the level mask, then for each point its x and y as u16 values, with z
            // added only for 3-D lines.
            std::string r(1, char(mask));
            for (const LocalPoint& p : points) {
                putU16(r, p.x);
                putU16(r, p.y);
                if (f.geoType == 12) putU16(r, p.z);
            }
            arcs.push_back(builder_.addRecord(layerOfLine(f), f.style, std::move(r)));
        }
        if (arcs.empty()) return false;
        const BlockLayer names = f.geoType == 12 ? BlockLayer::LineNames3D : BlockLayer::LineNames;
        // Arcs are grouped into labels of at most 127 each; for example, 300 arcs give three
        // labels of 127, 127 and 46. When labelStyle is 0 the loop does not run, so the line gets
        // no label.
        for (size_t at = 0; f.labelStyle && at < arcs.size(); at += 127) {
            const std::vector<RecordRef> some(arcs.begin() + long(at), arcs.begin() + long(std::min(arcs.size(), at + 127)));
            builder_.addLabel(names, f.labelStyle, mask, uint16_t(f.id), f.name, some);
        }
        return true;
    }

    // A 3-D line always goes to Lines3D whatever its style. Any style not listed falls through to
    // Lanes.
    static BlockLayer layerOfLine(const Feature& f) {
        if (f.geoType == 12) return BlockLayer::Lines3D;
        switch (f.style) {
            case style::kRiverLine: return BlockLayer::Rivers;
            case style::kExpressway: return BlockLayer::Expressways;
            case style::kArterial: return BlockLayer::MainStreets;
            case style::kSecondary: return BlockLayer::Streets;
            default: return BlockLayer::Lanes;
        }
    }

    bool addRegion(const Feature& f, uint8_t mask) {
        std::vector<LocalPoint> ring = toLocal(clipRing(f.points, rect_), grid_, true);
        // If clipping and snapping leave fewer than three distinct points, the ring has no area
        // and nothing is written.
        if (ring.size() < 3) return false;
        // 3-D rings run clockwise, as the engine's data has them: walls are extruded so that
        // their outside faces a clockwise ring's outside.
        if (f.geoType == 8 && twiceSignedArea(ring) > 0) std::reverse(ring.begin(), ring.end());
        std::string r;
        // Building records begin with the height, so the mask is the second field here, whereas
        // region records begin with the mask.
        if (f.geoType == 8) putU16(r, f.height);
        r += char(mask);
        for (const LocalPoint& p : ring) {
            putU16(r, p.x);
            putU16(r, p.y);
        }
        builder_.addRecord(f.geoType == 8 ? BlockLayer::Buildings : BlockLayer::Regions, f.style, std::move(r));
        return true;
    }

    bool addPlace(const Feature& f, uint8_t mask) {
        // The caller must supply at least one point. Only a block that holds that point writes the
        // place.
        const Point& at = f.points[0];
        if (!holds(rect_, at)) return false;
        std::string r(1, char(mask));
        // Places are stored in world units truncated to integers, not in the block's local grid.
        putU32(r, uint32_t(int64_t(at.x)));
        putU32(r, uint32_t(int64_t(at.y)));
        putU32(r, f.id);            // value A
        putU32(r, f.style);         // value B
        putU16(r, f.priority);
        // The rank byte sets bit 3 and keeps the low three bits of the side, then repeats that
        // nibble in both halves. For example, side 5 gives 0xD, so the byte is 0xDD.
        const uint8_t rank = uint8_t(8 | (f.rank & 7));
        r += char(rank << 4 | rank);  // shown in both data modes
        // The name is written one UTF-16 code unit at a time, two bytes each, with no count or
        // terminator added here.
        for (char16_t c : f.name) putU16(r, c);
        builder_.addRecord(BlockLayer::Places, f.style, std::move(r));
        return true;
    }

    bool addImage(const Feature& f, uint8_t mask) {
        const Point& at = f.points[0];
        if (!holds(rect_, at)) return false;
        std::string r(1, char(mask));
        // Unlike places, images are positioned on the local grid.
        putU16(r, grid_.x(at.x));
        putU16(r, grid_.y(at.y));
        // The PNG's byte size is packed above the low four bits, with the low bits set to 1. A
        // 300-byte PNG, for example, gives 300 << 4 | 1 = 4801.
        putU32(r, uint32_t(f.png.size()) << 4 | 1);
        r += f.png;
        builder_.addRecord(BlockLayer::Images, f.style, std::move(r));
        return true;
    }

    int row_;
    Rect rect_;
    LocalGrid grid_;
    EntityBlockBuilder builder_;
};

}  // namespace

// The whole model is built once, here, from the seed. Every later call reads it, filtered by
// dataVersion_.
CityGenerator::CityGenerator(uint32_t seed, uint32_t dataVersion)
    : seed_(seed), dataVersion_(dataVersion), model_(std::make_unique<CityModel>(buildCityModel(seed))) {}

CityGenerator::~CityGenerator() = default;

Rect CityGenerator::cityBounds() const { return model_->city; }
Rect CityGenerator::regionBounds() const { return model_->region; }

// Returns the union of the bounds of every feature present at this row and data version. If no
// feature matches, it returns a default-constructed Rect.
Rect CityGenerator::rowBounds(int row) const {
    Rect area;
    bool any = false;
    for (const Feature& f : model_->features) {
        if (f.since > dataVersion_ || row < f.minRow || row > f.maxRow) continue;
        // The first match seeds the area, so the default Rect never takes part in the union.
        if (!any) area = f.bounds;
        any = true;
        area.left = std::min(area.left, f.bounds.left);
        area.right = std::max(area.right, f.bounds.right);
        area.bottom = std::min(area.bottom, f.bounds.bottom);
        area.top = std::max(area.top, f.bounds.top);
    }
    return area;
}

CityGenerator::Block CityGenerator::entityBlock(const DataBlock& block) const {
    const std::optional<Rect> rect = dataBlockRect(block);
    if (!rect || !rect->intersects(model_->region)) return {};
    BlockMaker maker(block, *rect);
    uint32_t version = 0;
    for (const Feature& f : model_->features) {
        // This bounds check only filters out candidates. add() still clips the feature and may
        // write nothing.
        if (f.since > dataVersion_ || block.row < f.minRow || block.row > f.maxRow || !f.bounds.intersects(*rect))
            continue;
        if (maker.add(f)) version = std::max(version, f.since);
    }
    // In the shown model every feature has a since of 1 or more, so a version of 0 means nothing
    // was written.
    if (version == 0) return {};
    return {maker.build(), version};
}

std::string CityGenerator::dataRecord(const DataBlock& block) const {
    const Block b = entityBlock(block);
    // An empty block yields an empty string rather than a header with no body.
    return b.bytes.empty() ? std::string() : wrapDataRecord(dataVersion_, b.bytes, true);
}

// Lists labelled lines of types 4 and 12 in world units with z dropped. It filters by data version
// but not by row, passing the row range along instead.
std::vector<CityGenerator::NamedLine> CityGenerator::namedLines() const {
    std::vector<NamedLine> out;
    for (const Feature& f : model_->features) {
        if ((f.geoType != 4 && f.geoType != 12) || !f.labelStyle || f.since > dataVersion_) continue;
        NamedLine line{f.name, f.labelStyle, f.geoType, {}, f.minRow, f.maxRow};
        for (const Point& p : f.points) line.points.push_back({p.x, p.y});
        out.push_back(std::move(line));
    }
    return out;
}

// The header is four u32 values: stamp, 1000, raw size and packed size. A packed size of 0 means
// the body that follows is the raw block.
std::string wrapDataRecord(uint32_t stamp, const std::string& entityBlock, bool compress) {
    std::string packed;
    if (compress) {
        // compressBound gives the worst-case output size. compress2 then updates size to the bytes
        // it actually wrote, at level 6.
        uLongf size = compressBound(uLong(entityBlock.size()));
        packed.resize(size);
        if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                      reinterpret_cast<const Bytef*>(entityBlock.data()), uLong(entityBlock.size()), 6) == Z_OK &&
            size < entityBlock.size())
            packed.resize(size);
        else
            packed.clear();
    }
    std::string record;
    putU32(record, stamp);
    putU32(record, 1000);
    putU32(record, uint32_t(entityBlock.size()));
    putU32(record, uint32_t(packed.size()));
    record += packed.empty() ? entityBlock : packed;
    return record;
}

}  // namespace map_server
