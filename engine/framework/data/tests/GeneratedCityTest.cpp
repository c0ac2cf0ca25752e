// The engine's readers, enumerator, tracker and label merger over the stand-in's synthetic city.
#if __has_include(<map_server/CityGenerator.h>)

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <random>
#include <set>

#include "DataTestSupport.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/geo/BVDBGeoArc.h"
#include "framework/data/geo/BVDBGeoArcLable.h"
#include "framework/data/geo/BVDBGeoMArcLable.h"
#include "framework/data/label/BVDTLableMerger.h"
#include "framework/data/vmap/BVMDBatchTracker.h"
#include "framework/data/vmap/BVMDTileEnumerator.h"
#include "map_server/CityGenerator.h"

using namespace _tavin_framework;
using _tavin_vi::CVRect;
namespace ms = map_server;

namespace {

// Built once, with argument 1, on the first call, and then shared by every test in this file.
const ms::CityGenerator& City() {
    static const ms::CityGenerator city(1);
    return city;
}

// Rows 0 and 1 take the blocks covering the city's bounds. Every other row takes the blocks
// covering the region bounds.
std::vector<ms::DataBlock> BlocksOfRow(int row) {
    return ms::dataBlocksCovering(row, row <= 1 ? City().cityBounds() : City().regionBounds());
}

// The engine's identifier of a generated block, as its enumerator makes it for a level.
CBVDBID IdOf(const ms::DataBlock& block, int level) {
    const ms::Rect r = *ms::dataBlockRect(block);
    _tavin_vi::CVArray<CBVDBID> ids;
    // Shrinks the block's rectangle by one unit on each side, so the view lies strictly inside it
    // and the enumerator returns that one tile and not the neighbours sharing its edges. The signs
    // (top - 1, bottom + 1) treat top as the larger y.
    const CVRect inner{int32_t(r.left + 1), int32_t(r.top - 1), int32_t(r.right - 1), int32_t(r.bottom + 1)};
    EXPECT_EQ(CBVMDTileEnumerator::EnumerateTiles(level, inner, ids, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(ids.GetSize(), 1);
    // When the expectations above fail, a default identifier is returned so the caller can go on.
    return ids.GetSize() ? ids[0] : CBVDBID();
}

// Reads the block's generated bytes into a fresh entity under the identifier the enumerator gives
// at this level. Read must take the whole buffer, returning its length, for the expectation to
// hold.
std::unique_ptr<CBVDBEntiy> ReadBlock(const ms::DataBlock& block, int level) {
    auto entity = std::make_unique<CBVDBEntiy>();
    entity->SetID(IdOf(block, level));
    const std::string bytes = City().entityBlock(block).bytes;
    EXPECT_EQ(entity->Read(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), 1000),
              int(bytes.size()));
    return entity;
}

}  // namespace

// For each row, checks two things: each stored record unpacks to the block's entity bytes, and the
// row's blocks together hold objects of every listed layer type.
TEST(GeneratedCity, BlocksOfEveryGeometryTypeReadBackOnEveryRow) {
    ASSERT_TRUE(datatest::EngineStarted());
    for (int row = 0; row < ms::kRowCount; ++row) {
        SCOPED_TRACE(row);
        std::map<uint32_t, int> objects;  // by layer type
        for (const ms::DataBlock& block : BlocksOfRow(row)) {
            const std::string bytes = City().entityBlock(block).bytes;
            if (bytes.empty()) continue;
            // The stored record unpacks to the same block.
            const std::string record = City().dataRecord(block);
            std::string unpacked(bytes.size(), '\0');
            uLongf size = uLongf(unpacked.size());
            // The packed length is a 24-bit little-endian value in bytes 12 to 14, and the
            // compressed data starts at byte 16. For example, bytes 0x10 0x27 0x00 give 10000.
            const uint32_t packed = uint8_t(record[12]) | uint8_t(record[13]) << 8 | uint8_t(record[14]) << 16;
            // A record whose packed length is zero skips the unpacking comparison.
            if (packed) {
                ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &size,
                                     reinterpret_cast<const Bytef*>(record.data() + 16), packed),
                          Z_OK);
                ASSERT_EQ(unpacked, bytes);
            }
            // Each block is read at the highest level of its row.
            auto entity = ReadBlock(block, ms::levelRow(row).highestLevel);
            for (int l = 0; l < entity->GetLayerCount(); ++l) {
                CBVDBGeoLayer* layer = entity->GetLayer(l);
                for (int s = 0; s < layer->GetSetCount(); ++s) {
                    auto& list = layer->GetSet(s)->GetObjects();
                    objects[layer->GetLayerType()] += list.GetSize();
                    for (int i = 0; i < list.GetSize(); ++i) {
                        if (list[i]->geoType != kBVGeoArcLable && list[i]->geoType != kBVGeoArc3DLable) continue;
                        auto* label = static_cast<CBVDBGeoBArcLable*>(list[i]);
                        // A label's referenceCount must equal the number of arcs attached to it,
                        // so any reference that did not resolve shows up as a shortfall.
                        EXPECT_EQ(label->GetArcs().GetSize(), label->referenceCount);  // every reference resolved
                    }
                }
            }
        }
        // The map's operator[] inserts 0 for a type that never appeared, so a layer type with no
        // objects fails here instead of being missed.
        for (uint32_t type : {3u, 4u, 5u, 7u, 8u, 9u, 12u, 13u}) EXPECT_GT(objects[type], 0) << "type " << type;
    }
}

TEST(GeneratedCity, BuildingsShowFromLevel18AndLinesThinAtCoarseLevels) {
    const ms::DataBlock block = BlocksOfRow(0)[120];
    _tavin_vi::CVBuffer scratch;
    auto countShown = [&](int level, uint32_t layerType, int* points) {
        // Each call reads the block anew because LevelFilter changes the entity in place.
        auto entity = ReadBlock(block, level);
        entity->LevelFilter(level, scratch);
        int shown = 0;
        for (int l = 0; l < entity->GetLayerCount(); ++l) {
            if (entity->GetLayer(l)->GetLayerType() != layerType) continue;
            for (int s = 0; s < entity->GetLayer(l)->GetSetCount(); ++s) {
                auto& list = entity->GetLayer(l)->GetSet(s)->GetObjects();
                for (int i = 0; i < list.GetSize(); ++i) {
                    // Objects that the level filter drops remain as null slots, which are not
                    // counted.
                    if (!list[i]) continue;
                    ++shown;
                    // Every object in the counted layer is taken as a CBVDBGeoPoints16, so point
                    // counting is used only with layer type 4.
                    if (points) *points += static_cast<CBVDBGeoPoints16*>(list[i])->pointCount;
                }
            }
        }
        return shown;
    };
    // Layer type 8 must have nothing shown at level 17 and something shown at level 18.
    EXPECT_EQ(countShown(17, 8, nullptr), 0);
    EXPECT_GT(countShown(18, 8, nullptr), 0);
    int fine = 0, coarse = 0;
    countShown(20, 4, &fine);    // finer than the data: no thinning
    countShown(16, 4, &coarse);  // squared tolerance 4
    // Both counts sum the points of the same block's lines, so fewer points at level 16 means the
    // filter thinned them.
    EXPECT_LT(coarse, fine);
}

// For every level from 3 to 22, each tile's unit key, decoded by the map server, must name the
// same row and rectangle that the engine's identifier holds.
TEST(GeneratedCity, UnitKeysDecodeOnTheServerToTheSameRectangles) {
    ASSERT_TRUE(datatest::EngineStarted());
    const ms::Rect city = City().cityBounds();
    const CVRect view{int32_t(city.left + 3000), int32_t(city.top - 2000), int32_t(city.right - 5000),
                         int32_t(city.bottom + 1000)};
    int checked = 0;
    for (int level = 3; level <= 22; ++level) {
        SCOPED_TRACE(level);
        _tavin_vi::CVArray<CBVDBID> ids;
        ASSERT_EQ(CBVMDTileEnumerator::EnumerateTiles(level, view, ids, 0, 0, 0x01010101, nullptr), 1);
        for (int i = 0; i < ids.GetSize(); ++i) {
            _tavin_vi::CVString key;
            ids[i].GetUnitKey(key);
            const auto decoded = ms::decodeUnitKey(datatest::Narrow(key));
            ASSERT_TRUE(decoded) << datatest::Narrow(key);
            EXPECT_EQ(decoded->block.row, ids[i].dataLevel);
            const ms::Rect r = *ms::dataBlockRect(decoded->block);
            EXPECT_EQ((CVRect{int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)}), ids[i].bound);
            ++checked;
        }
    }
    // Requires more than 500 keys checked in all, so the loops cannot pass by finding no tiles.
    EXPECT_GT(checked, 500);
}

TEST(GeneratedCity, AStreetsLabelsMergeAcrossFourBlocks) {
    // An east-west main street; its first 4096 world units cross four blocks of the finest row.
    const ms::Rect city = City().cityBounds();
    const std::vector<ms::CityGenerator::NamedLine> lines = City().namedLines();
    const ms::CityGenerator::NamedLine* street = nullptr;
    // Keeps the last line with label style 4002 that starts on the city's left edge and has equal
    // first and last y.
    for (const auto& line : lines)
        if (line.labelStyle == 4002 && line.points.front().first == double(city.left) &&
            line.points.front().second == line.points.back().second)
            street = &line;
    ASSERT_NE(street, nullptr);
    const double y = street->points.front().second;
    const std::vector<ms::DataBlock> blocks =
        ms::dataBlocksCovering(0, {city.left, int64_t(y) + 64, city.left + 4096, int64_t(y) - 64});
    std::vector<std::unique_ptr<CBVDBEntiy>> units;
    CBVDTLableMerger merger;
    for (const ms::DataBlock& block : blocks) {
        units.push_back(ReadBlock(block, 18));
        // Only blocks with a label layer of type 5 take part. The entities stay alive in units, so
        // the identifiers and layers handed to Collect are still valid when Build runs.
        if (CBVDBGeoLayer* names = units.back()->FindLabelLayer(5)) merger.Collect(&units.back()->GetID(), names);
    }
    CBVDBEntiy labels;
    // The merge target takes level 18 to match the level the blocks were read at.
    labels.GetID().level = 18;
    labels.GetID().coordLevel = 18;
    _tavin_vi::CVBuffer scratch;
    ASSERT_EQ(merger.Build(&labels, scratch), 1);
    int spanning = 0;
    CBVDBGeoLayer* merged = labels.GetLayer(0);
    for (int s = 0; s < merged->GetSetCount(); ++s) {
        auto& list = merged->GetSet(s)->GetObjects();
        for (int i = 0; i < list.GetSize(); ++i) {
            auto* label = static_cast<CBVDBGeoMArcLable*>(list[i]);
            std::u16string text;
            for (int k = 0; k < 23 && label->text[k]; ++k) text += char16_t(label->text[k]);
            // Only labels carrying the street's name and starting at the city's left edge are
            // counted.
            if (text != street->name || label->points[0] != int32_t(city.left)) continue;
            // x of the last point sits at index 3 * (pointCount - 1). For example, with 5 points
            // that is index 12.
            EXPECT_EQ(label->points[3 * (label->pointCount - 1)], int32_t(city.left + 4096));
            ++spanning;
        }
    }
    // Exactly one merged label must cover the whole stretch, rather than one piece per block.
    EXPECT_EQ(spanning, 1);
}

TEST(GeneratedCity, BatchRepliesCompleteForAnySplit) {
    // The reply to 30 keys, some of blocks without data, as the server builds it.
    const std::vector<ms::DataBlock> blocks = BlocksOfRow(0);
    std::vector<std::string> parts;
    std::string reply;
    datatest::Bytes head;
    // The head is the count of parts, then for each part its length followed by a zero word.
    datatest::PutU32(head, 30);
    _tavin_vi::CVArray<CBVDBID> ids;
    for (int i = 0; i < 30; ++i) {
        // For i = 3, 10, 17 and 24, an empty block is used (four of the 30). Every other i takes
        // block i * 5 of row 0, up to index 145.
        const ms::DataBlock block = i % 7 == 3 ? ms::DataBlock{0, {0, 0, 0, 0}} : blocks[size_t(i * 5)];
        parts.push_back(City().dataRecord(block));
        // A part with no data is marked with the length 0xFFFFFFFF.
        datatest::PutU32(head, parts.back().empty() ? uint32_t(-1) : uint32_t(parts.back().size()));
        datatest::PutU32(head, 0);
        ids.Add(IdOf(block, 18));
    }
    reply.assign(head.begin(), head.end());
    for (const std::string& p : parts) reply += p;
    const auto* data = reinterpret_cast<const uint8_t*>(reply.data());

    std::mt19937 random(5);
    for (int trial = 0; trial < 300; ++trial) {
        CBVMDBatchTracker tracker;
        tracker.SetRequest(ids, 30);
        size_t received = 0;
        int previous = 0;
        while (received < reply.size()) {
            // Each step adds at least one byte, so the loop always ends. The first 100 trials add
            // 1 to 64 bytes per step, and the rest add 1 to 9000.
            received = std::min(reply.size(), received + 1 + random() % (trial < 100 ? 64 : 9000));
            // Parse is handed the whole prefix received so far each time, not only the new bytes.
            tracker.Parse(data, uint32_t(received));
            // The complete count must never go down as more bytes arrive.
            ASSERT_GE(tracker.GetCompleteCount(), previous);
            previous = tracker.GetCompleteCount();
            for (int k = 0; k < previous; ++k) {  // a complete part is whole in what arrived
                if (tracker.GetPartLength(k) > 0) {
                    ASSERT_LE(tracker.GetPartOffset(k) + uint32_t(tracker.GetPartLength(k)), received);
                }
            }
        }
        ASSERT_EQ(tracker.GetCompleteCount(), 30);
        for (int k = 0; k < 30; ++k) {
            if (tracker.GetPartLength(k) > 0) {
                // Part offsets index into the whole reply, head included.
                ASSERT_EQ(reply.substr(tracker.GetPartOffset(k), size_t(tracker.GetPartLength(k))), parts[size_t(k)]);
            }
            ASSERT_TRUE(tracker.IsComplete(ids[k]));
        }
    }
}

TEST(GeneratedCity, MutatedBlocksReadWithoutFault) {
    // Blocks of every row, damaged the ways a bad disk or server would: each read either
    // succeeds or fails cleanly (the address and behaviour sanitizers watch every access).
    // A thousand or so of each kind of damage here; the long search is the entity block fuzz
    // target's, seeded with these blocks.
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "one thread only: nothing for the thread sanitizer to see";
#endif
    std::vector<std::string> pool;
    for (int row = 0; row < ms::kRowCount; ++row) {
        const auto blocks = BlocksOfRow(row);
        // Takes about six blocks spread through each row, stepping by a sixth of the row's size,
        // with a step of at least 1.
        for (size_t i = 0; i < blocks.size(); i += std::max<size_t>(1, blocks.size() / 6)) {
            std::string bytes = City().entityBlock(blocks[i]).bytes;
            if (!bytes.empty()) pool.push_back(std::move(bytes));
        }
    }
    ASSERT_GE(pool.size(), 30u);
    std::mt19937 random(11);
    CBVDBEntiy entity;
    _tavin_vi::CVBuffer scratch;
    int accepted = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string b = pool[random() % pool.size()];
        switch (random() % 5) {
            case 0:  // a few flipped bytes
                // XOR with a value from 1 to 255 is never zero, so each chosen byte changes,
                // unless the same byte is picked twice.
                for (int k = 0, n = 1 + int(random() % 4); k < n; ++k) b[random() % b.size()] ^= char(1 + random() % 255);
                break;
            case 1:  // cut short
                // The new length runs from 0 to size - 1. An empty result is skipped below.
                b.resize(random() % b.size());
                break;
            case 2: {  // a count or offset word set to an extreme
                // Keeps the 4-byte window inside the block. For blocks of 4 bytes or fewer the
                // window starts at 0, and the inner loop stops at the end.
                const size_t at = random() % (b.size() > 4 ? b.size() - 4 : 1);
                const uint32_t v = random() % 2 ? 0xFFFFFFFFu : uint32_t(random() % 70000);
                for (int k = 0; k < 4 && at + size_t(k) < b.size(); ++k) b[at + size_t(k)] = char(v >> (8 * k));
                break;
            }
            case 3: {  // a stretch repeated
                // The repeated stretch is 1 to 64 bytes, capped at what remains after at.
                const size_t at = random() % b.size(), n = std::min<size_t>(b.size() - at, 1 + random() % 64);
                b.insert(at, b.substr(at, n));
                break;
            }
            default:  // the header of another block
                // Overwrites the first 16 bytes with another pool block's first 16. A block
                // shorter than 16 bytes is replaced whole.
                b.replace(0, std::min<size_t>(b.size(), 16), pool[random() % pool.size()].substr(0, 16));
        }
        if (b.empty()) continue;
        // One entity is reused for every read, so Read must also cope with an entity still holding
        // an earlier block. Each accepted read then goes through LevelFilter at a level from 0 to
        // 22 and through SortPointLabels.
        if (entity.Read(reinterpret_cast<const uint8_t*>(b.data()), uint32_t(b.size()), 1000) != 0) {
            ++accepted;
            entity.LevelFilter(int(random() % 23), scratch);
            entity.SortPointLabels();
        }
    }
    EXPECT_GT(accepted, 0);
}

#endif
