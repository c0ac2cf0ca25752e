// Damaged packs and style files: a thousand mutations of the city's pack and of its style
// files each, read through every reader. Each is refused or read; none may read outside its
// bytes (the sanitizers watch) or hand out a record that does not hold together.
#include <gtest/gtest.h>

#include <random>

#include "MapTestSupport.h"
#include "PackFixtures.h"
#include "framework/map/style/PackImages.h"
#include "framework/map/style/ResPackMerge.h"
#include "framework/map/style/ResPackReader.h"
#include "framework/map/style/StyleFile.h"
#include "framework/map/style/StyleLists.h"

#ifdef PACKGEN_AVAILABLE

using namespace _tavin_framework;
using _tavin_vi::CVString;
using maptest::Bytes;

namespace {

constexpr int kMutations = 1000;

// Style ids of the city and a few others.
const uint32_t kIds[] = {10,   11,   12,   13,   20,   30,   1001, 1002, 1003, 1004, 1010, 1101, 1102,
                         2001, 2002, 3001, 3002, 3003, 3010, 4001, 4002, 4003, 4004, 4010, 4101, 4102,
                         5001, 5002, 5003, 5004, 5005, 5006, 5007, 5010, 5011, 5012, 5013, 5020, 6001,
                         6002, 0,    1,    65535};

// Flips, overwrites, cuts or grows a copy of good. Half of the changes hit the first
// `head` bytes, where the counts and offsets live.
Bytes Mutate(const Bytes& good, size_t head, std::mt19937& random) {
    Bytes bytes = good;
    auto at = [&](bool inHead) {
        const size_t span = inHead ? std::min(head, bytes.size()) : bytes.size();
        return span ? size_t(random() % span) : 0;
    };
    const int changes = 1 + int(random() % 4);
    for (int i = 0; i < changes && !bytes.empty(); ++i) {
        const size_t where = at(random() % 2 == 0);
        switch (random() % 6) {
            case 0: bytes[where] ^= uint8_t(1u << (random() % 8)); break;
            case 1: bytes[where] = uint8_t(random()); break;
            case 2:  // a 32-bit field made huge or small
                for (size_t k = 0; k < 4 && where + k < bytes.size(); ++k)
                    bytes[where + k] = random() % 2 ? 0xFF : uint8_t(random() % 3);
                break;
            case 3: bytes.resize(where); break;
            case 4: bytes.insert(bytes.begin() + long(where), size_t(1 + random() % 16), uint8_t(random())); break;
            default: bytes.erase(bytes.begin() + long(where), bytes.begin() + long(std::min(bytes.size(), where + 8)));
        }
    }
    return bytes;
}

// Reads every part of a pack that the style engine reads: entries, lists and images.
bool ReadPack(const CVString& path, std::mt19937& random) {
    CResPackReader pack;
    if (pack.Read(path) != CResPackReader::kReadOk) return false;
    std::vector<CVString> names;
    pack.ForEachEntry([&](const tagResPackEntry& entry) { names.push_back(entry.name); });
    for (const CVString& name : names) {
        uint32_t length = 0;
        uint8_t* bytes = pack.ReadWholeEntry(name, &length);
        EXPECT_TRUE(bytes != nullptr || length == 0);
        if (bytes) _tavin_vi::CVMem::Deallocate(bytes);
    }
    for (int i = 0; i < 3 && !names.empty(); ++i) {
        tagImageRes image(names[random() % names.size()]);
        if (DecodePackImage(pack, image)) {
            EXPECT_LE(image.width, image.texWidth);
            EXPECT_LE(image.texWidth, kMaxImageSide);
        }
    }
    CStyleLists lists;
    return lists.Load(pack) == 1;
}

// Asks a style file for every id, kind and level; every record it gives must be of the
// asked kind and carry a bounded name. The number of records found, -1 when refused.
int ReadStyleFile(const Bytes& bytes, std::mt19937& random) {
    CStyleFile file;
    const tagStyleFileSettings settings{int(random() % 4), int(random() % 3), random() % 2 ? 160 : 320, 1.0f};
    if (!file.Parse(bytes.data(), bytes.size(), settings)) return -1;
    int records = 0;
    for (int level = 0; level <= file.GetLevelCount() + 1 && level < 300; ++level)
        for (const uint32_t id : kIds)
            for (uint32_t kind = 0; kind <= 6; ++kind) {
                tagStyleRecord* record = file.Find(id, level, kind);
                if (!record) continue;
                ++records;
                EXPECT_EQ(record->kind, kind);
                const auto* image = StyleRecordAs<tagImageRes>(record);
                const auto* line = StyleRecordAs<LineStyle>(record);
                EXPECT_LT(image ? image->name.GetLength() : 0, 64);
                EXPECT_LT(line ? line->textureName.GetLength() : 0, 64);
            }
    return records;
}

TEST(StyleMutation, DamagedPacksAreRefusedOrReadWithinTheirBytes) {
    ASSERT_TRUE(maptest::EngineStarted());
    const auto& city = maptest::CityFiles();
    ASSERT_FALSE(city.empty());
    const Bytes& good = city[0].bytes;
    const size_t head = 46 + size_t(good[10] | good[11] << 8 | good[12] << 16);
    maptest::TempDir dir;
    maptest::WriteBytes(dir / "ResPack.rs", good);
    std::mt19937 random(20240611);
    int refused = 0;
    for (int i = 0; i < kMutations; ++i) {
        SCOPED_TRACE(i);
        const Bytes damaged = Mutate(good, head, random);
        maptest::WriteBytes(dir / "damaged", damaged);
        if (!ReadPack(maptest::EnginePath(dir / "damaged"), random)) ++refused;
        // The merge, with the damaged pack as the update and as the pack (it syncs its
        // output to disk: not every time).
        if (i % 50 == 0) {
            maptest::WriteBytes(dir / "ResPack.rs_svc", damaged);
            MergeUpdate(maptest::EnginePath(dir / "ResPack.rs"), maptest::EnginePath(dir / "ResPack.rs_svc"),
                        maptest::EnginePath(dir / "ResPack.rs_new"));
            maptest::WriteBytes(dir / "update", maptest::Pack(9, {{"line.sty", maptest::BytesOf("[]")}}, 1));
            if (MergeUpdate(maptest::EnginePath(dir / "damaged"), maptest::EnginePath(dir / "update"),
                            maptest::EnginePath(dir / "merged")) == 1)
                ReadPack(maptest::EnginePath(dir / "merged"), random);
        }
    }
    RecordProperty("refused", refused);
    std::printf("damaged packs refused: %d of %d\n", refused, kMutations);
    EXPECT_GT(refused, kMutations / 4);
}

TEST(StyleMutation, DamagedStyleFilesAreRefusedOrReadWithinTheirBytes) {
    ASSERT_TRUE(maptest::EngineStarted());
    const auto& city = maptest::CityFiles();
    ASSERT_EQ(city.size(), 4u);
    std::mt19937 random(611);
    int refused = 0, records = 0;
    for (int i = 0; i < kMutations; ++i) {
        SCOPED_TRACE(i);
        const Bytes& good = city[1 + size_t(i % 3)].bytes;
        const int found = ReadStyleFile(Mutate(good, good.size() / 4, random), random);
        refused += found < 0;
        records += std::max(found, 0);
    }
    RecordProperty("refused", refused);
    std::printf("damaged style files refused: %d of %d (%d records read)\n", refused, kMutations, records);
    EXPECT_GT(refused, kMutations / 4);
    EXPECT_GT(records, 0);
}

}  // namespace

#endif
