// Traffic tile records decoded (geometry, then a status block added to the style values),
// the version map, and reply packages followed while they stream in; damaged ones refused.
#if __has_include(<map_server/MapServer.h>)

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "DataTestSupport.h"
#include "framework/data/geo/BVDBBytes.h"
#include "framework/data/geo/BVDBEntiy.h"
#include "QueryTestSupport.h"
#include "framework/data/traffic/BVIDDataTMPEntity.h"
#include "framework/data/traffic/BVIDOfflineFile.h"
#include "framework/data/traffic/BVIDReplyPackage.h"
#include "framework/data/traffic/BVIDTileRecord.h"
#include "framework/data/traffic/BVIDVersionMap.h"
#include "vi/com/util/md5/MD5.h"
#include "vi/vos/VMem.h"
#include "map_server/ConfigDocuments.h"
#include "map_server/TrafficData.h"

using namespace _tavin_framework;
namespace ms = map_server;

namespace {

// Builds the generator once and shares it across every test here, so records, offline files and
// town bounds all come from the same generated data and can be compared with each other.
const ms::TrafficGenerator& Generator() {
    static const ms::TrafficGenerator generator(1, 1);
    return generator;
}

// A tile of the town at a base level: (dx, dy) tiles from the one holding its centre.
ms::TrafficTile TownTile(int baseLevel, int dx = 0, int dy = 0) {
    // The tile index is the coordinate of the town's centre divided by the tile width of that base
    // level, then moved by dx and dy. For example, a centre x of 1000 with w 256 gives tile x 3,
    // and dx = -1 gives 2.
    const int64_t w = ms::trafficRowOfBase(baseLevel)->width;
    const ms::Rect& town = Generator().townBounds();
    return {baseLevel, (town.left + town.right) / 2 / w + dx, (town.bottom + town.top) / 2 / w + dy};
}

// The record's parts come from the arguments: its status version, its bits per status, and whether
// the geometry and status blocks are present. The fixed stamp is the value the decoded timeStamp
// is checked against.
std::string Record(const ms::TrafficTile& tile, uint32_t statusVersion, bool geometry = true, bool status = true,
                   int statusBits = ms::traffic::kLiveStatusBits) {
    ms::TrafficGenerator::RecordParts parts;
    parts.statusVersion = statusVersion;
    parts.statusBits = statusBits;
    parts.geometry = geometry;
    parts.status = status;
    parts.stamp = 1700000000;
    return Generator().tileRecord(tile, parts);
}

// The pointer reads the string's own buffer, so it is valid only while that string lives and is
// not resized.
const uint8_t* RecordBytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Writes v little-endian into the four bytes at `at`. Nothing checks bounds, so at + 3 must lie
// inside the string.
void PutRecordU32At(std::string& s, size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b) s[at + b] = char(v >> (8 * b));
}
// Writes v little-endian into the two bytes at `at`. The caller keeps at + 1 inside the string.
void PutU16At(std::string& s, size_t at, uint16_t v) {
    s[at] = char(v);
    s[at + 1] = char(v >> 8);
}

class TrafficRecordTest : public testing::Test {
protected:
    // The version map is reached through CBVIDVersionMapRef from every test. Raises left over from
    // one test would make another test's records look outdated, so each test starts with the map
    // cleared.
    void SetUp() override { CBVIDVersionMapRef()->Clear(); }
};

}  // namespace

// Statuses of 2 bits (live traffic, four lines a byte) and of 4 bits (history traffic, two a
// byte) alike.
TEST_F(TrafficRecordTest, LinesTakeTheirRoadClassPlusTheStatusOfTheirStatusBlock) {
    // Both status widths are run against four tiles at base levels 17, 15, 12 and 9, so a packing
    // mistake at either width shows at every level.
    for (const int bits : {ms::traffic::kLiveStatusBits, ms::traffic::kHistoryStatusBits}) {
        for (const ms::TrafficTile& tile : {TownTile(17), TownTile(15, -1, 0), TownTile(12), TownTile(9)}) {
            SCOPED_TRACE(testing::Message() << "level " << tile.baseLevel << ", " << bits << " bits");
            const auto groups = Generator().tileLines(tile);
            ASSERT_EQ(groups.size(), 3u);
            const std::string record = Record(tile, 7, true, true, bits);
            CBVIDDataTMPEntity parsed;
            // The geometry is parsed first and the status is then applied to the same entity. Each
            // call returns 0 when it takes the record.
            ASSERT_EQ(parsed.ParseGeometry(RecordBytes(record), uint32_t(record.size())), 0);
            ASSERT_EQ(parsed.ApplyStatus(RecordBytes(record), uint32_t(record.size())), 0);
            EXPECT_EQ(parsed.statusBits, uint32_t(bits));
            EXPECT_EQ(parsed.statusVersion, 7u);
            EXPECT_EQ(parsed.timeStamp, 1700000000u);
            ASSERT_EQ(parsed.groups.GetSize(), 3);
            for (int g = 0; g < 3; ++g) {
                const auto& lines = groups[size_t(g)];
                ASSERT_EQ(parsed.groups[g]->lines.GetSize(), int(lines.size()));
                for (size_t i = 0; i < lines.size(); ++i) {
                    const CBVDBGeoBArc& line = *parsed.groups[g]->lines[int(i)];
                    // Each line's reserved value is its road style plus the status the generator
                    // gives that line for version 7.
                    EXPECT_EQ(line.reserved, lines[i].style + ms::TrafficGenerator::statusOf(lines[i], 7));
                    ASSERT_EQ(line.pointCount, lines[i].points.size());
                    // Only the first point pair is compared; the point count is checked on the
                    // line above.
                    EXPECT_EQ(line.points[0], lines[i].points[0].first);
                    EXPECT_EQ(line.points[1], lines[i].points[0].second);
                }
            }
            CBVDBEntiy entity;
            // The entity gets one layer per group, and the third layer must be of arc type.
            EXPECT_EQ(parsed.AddLayersTo(entity), 3);
            EXPECT_EQ(entity.GetLayer(2)->GetLayerType(), uint32_t(kBVGeoArc));
        }
    }
    // The coarse rows carry expressways only; the town's tiles at level 12 also main streets.
    EXPECT_TRUE(Generator().tileLines(TownTile(9))[1].empty());
    EXPECT_FALSE(Generator().tileLines(TownTile(12))[1].empty());
}

TEST_F(TrafficRecordTest, DamagedGeometryIsRefusedWithTheEntityCleared) {
    const std::string good = Record(TownTile(17), 3);
    tagBVIDTileHeader header;
    ASSERT_TRUE(header.Read(RecordBytes(good), uint32_t(good.size())));
    // The damaged offsets inside the geometry block are placed relative to this offset, read from
    // the undamaged record.
    const size_t geometry = size_t(header.GeometryOffset());
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"shorter than a header", [](std::string& r) { r.resize(43); }},
        {"kind 1", [](std::string& r) { PutU16At(r, 30, 1); }},
        {"no geometry block", [](std::string& r) { PutRecordU32At(r, 36, 0); }},
        {"geometry sent as nothing", [](std::string& r) { PutRecordU32At(r, 36, 0xFFFFFFFF); }},
        {"blocks past the end", [](std::string& r) { r.resize(r.size() - 1); }},
        {"no groups", [&](std::string& r) { PutU16At(r, geometry, 0); }},
        {"a group offset outside the block", [&](std::string& r) { PutRecordU32At(r, geometry + 2, 0x7FFFFFF0); }},
        {"a sub-group count the block cannot hold", [&](std::string& r) {
             // After the group count (2 bytes) and three 4-byte group offsets comes the first
             // group's sub-group count, which is overwritten with a value too large for the block.
             PutRecordU32At(r, geometry + 2 + 4 * 3 + 0, 0x40000000);
         }},
        {"a line of 6 bytes", [&](std::string& r) {
             // the first group's sub-group: style, count, then the first record length
             const size_t sub = geometry + 2 + 4 * 3 + 8;
             // Six bytes past the sub-group's start is the first record length, and it is set to
             // 6.
             PutU16At(r, sub + 6, 6);
         }},
        {"a negative line count", [&](std::string& r) { PutU16At(r, geometry + 2 + 4 * 3 + 8 + 4, 0x8000); }},
        {"many version entries", [](std::string& r) { PutU16At(r, 42, 0xFFFF); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string record = good;
        c.damage(record);
        CBVIDDataTMPEntity parsed;
        // Every damage must return -1 and leave no groups and an empty bound, so a refused record
        // never leaves half a parse behind.
        EXPECT_EQ(parsed.ParseGeometry(RecordBytes(record), uint32_t(record.size())), -1);
        EXPECT_EQ(parsed.groups.GetSize(), 0);
        EXPECT_TRUE(parsed.bound.IsRectEmpty());
    }
}

TEST_F(TrafficRecordTest, AStatusBlockAppliesOnlyToItsOwnTileGroupsAndLines) {
    const ms::TrafficTile tile = TownTile(17);
    const std::string geometry = Record(tile, 3);
    // The record is status only. Its geometry comes from the version 3 record parsed before each
    // case, so a status block is checked against geometry that was sent separately.
    const std::string good = Record(tile, 4, false, true);
    tagBVIDTileHeader header;
    ASSERT_TRUE(header.Read(RecordBytes(good), uint32_t(good.size())));
    const size_t status = size_t(header.StatusOffset());
    struct Case {
        const char* what;
        std::function<void(std::string&)> change;
        int result;
    };
    const Case cases[] = {
        {"as sent", [](std::string&) {}, 0},
        {"no status block", [](std::string& r) { r = Record(TownTile(17), 4, false, false); }, -1},
        {"bits 6 pass the header but not the groups", [](std::string& r) { PutU16At(r, 4, 6); }, -1},
        {"odd bits", [](std::string& r) { PutU16At(r, 4, 3); }, -1},
        {"bits 10", [](std::string& r) { PutU16At(r, 4, 10); }, -1},
        {"2-bit values read as 4: the last group's run past the block", [](std::string& r) { PutU16At(r, 4, 4); }, -1},
        {"another tile's bound", [](std::string& r) { PutRecordU32At(r, 14, 0); }, -1},
        {"another group count", [&](std::string& r) { PutU16At(r, status, 2); }, -1},
        {"a group offset outside", [&](std::string& r) { PutRecordU32At(r, status + 2, 0xFFFF0000); }, -1},
        {"another line count", [&](std::string& r) {
             // Reads the 16-bit little-endian offset of the first group, counted from the status
             // block's start. The group's line count at that offset is then overwritten with
             // 0x7FFF.
             const uint32_t first = uint32_t(uint8_t(r[status + 2])) | uint32_t(uint8_t(r[status + 3])) << 8;
             PutU16At(r, status + first, 0x7FFF);
         },
         -1},
        {"cut short", [](std::string& r) { r.resize(r.size() - 1); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string record = good;
        c.change(record);
        CBVIDDataTMPEntity parsed;
        ASSERT_EQ(parsed.ParseGeometry(RecordBytes(geometry), uint32_t(geometry.size())), 0);
        EXPECT_EQ(parsed.ApplyStatus(RecordBytes(record), uint32_t(record.size())), c.result);
        // A refused status block also drops the geometry parsed before it: failure leaves 0
        // groups, success keeps all 3.
        EXPECT_EQ(parsed.groups.GetSize(), c.result == 0 ? 3 : 0);
    }
}

TEST_F(TrafficRecordTest, ARecordListingAnOlderVersionThanAReplyAnnouncedIsOutdated) {
    CBVIDVersionMapRef map;
    std::string record = Record(TownTile(17), 5);
    // Its entry: key 1, version 5. An unknown key is taken in.
    EXPECT_FALSE(map->IsOutdated(RecordBytes(record) + 0, 1));
    // With the map at 6 the version 5 record is older and counts as outdated.
    map->Raise(1, 6);
    EXPECT_TRUE(map->IsOutdated(RecordBytes(record), 1));
    // Raising to 4 leaves the map at 6, so the record stays outdated.
    map->Raise(1, 4);  // never lowered
    EXPECT_TRUE(map->IsOutdated(RecordBytes(record), 1));
    CBVIDDataTMPEntity parsed;
    ASSERT_EQ(parsed.ParseGeometry(RecordBytes(record), uint32_t(record.size())), 0);
    // The geometry still parses, but the status of an outdated record is refused with -1.
    EXPECT_EQ(parsed.ApplyStatus(RecordBytes(record), uint32_t(record.size())), -1);
    // A newer record is not.
    record = Record(TownTile(17), 6);
    ASSERT_EQ(parsed.ParseGeometry(RecordBytes(record), uint32_t(record.size())), 0);
    EXPECT_EQ(parsed.ApplyStatus(RecordBytes(record), uint32_t(record.size())), 0);
}

TEST_F(TrafficRecordTest, APackageInPiecesCompletesEachPartOnceAndRaisesTheVersionMap) {
    const std::vector<std::string> parts = {Record(TownTile(17), 9), Record(TownTile(17, -1), 9),
                                            Record(TownTile(17, 0, -1), 9)};
    const std::string package = ms::trafficPackage(parts);
    _tavin_vi::CVArray<CBVDBID> ids;
    // Three IDs are asked for. SetRequest bounds how many parts a reply may carry; the next test
    // shows that more parts than asked are not read.
    ids.SetSize(3);
    CBVIDReplyPackage reply;
    reply.SetRequest(ids);
    // Cut inside the header, inside the first part, between the second and the third, at the end.
    const size_t first = 38 + 12 + parts[0].size();
    // Each call hands Parse the package's first cuts[k] bytes. Parse returns how many parts are
    // complete so far, and GetPreviousCount gives the count before that call. For example, at k =
    // 3 the count goes from 2 to 3.
    const size_t cuts[] = {20, first - 5, first + parts[1].size(), package.size()};
    const int completes[] = {0, 0, 2, 3};
    const int previous[] = {0, 0, 0, 2};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(reply.Parse(RecordBytes(package), uint32_t(cuts[k])), completes[k]);
        EXPECT_EQ(reply.GetPreviousCount(), previous[k]);
    }
    EXPECT_EQ(reply.GetAnnouncedCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reply.GetPartLength(i), parts[size_t(i)].size());
    EXPECT_EQ(reply.Parse(RecordBytes(package), uint32_t(package.size())), 3);
    // Parsing the same bytes again finds the count unchanged at 3, so every part completes only
    // once.
    EXPECT_EQ(reply.GetPreviousCount(), 3);  // nothing new
    // Its entries reached the version map.
    std::string older = Record(TownTile(17), 8);
    // The parts carried version 9 for key 1, so the map now holds 9 and a version 8 record is
    // outdated.
    EXPECT_TRUE(CBVIDVersionMapRef()->IsOutdated(RecordBytes(older), 1));
}

TEST_F(TrafficRecordTest, PackagesOfAnotherFormOrMorePartsThanAskedAreNotRead) {
    const std::string good = ms::trafficPackage({Record(TownTile(17), 1), Record(TownTile(17, 1), 1)});
    struct Case {
        const char* what;
        std::function<void(std::string&)> change;
    };
    const Case cases[] = {
        {"another magic", [](std::string& p) { p[0] = 'X'; }},
        {"a magic without its terminator", [](std::string& p) { std::memset(p.data(), 'T', 32); }},
        {"version 11", [](std::string& p) { PutU16At(p, 32, 11); }},
        {"three parts for two asked", [](std::string& p) { PutU16At(p, 36, 3); }},
        {"a negative part count", [](std::string& p) { PutU16At(p, 36, 0xFFFF); }},
        {"a part offset past the end", [](std::string& p) { PutRecordU32At(p, 38, 0xFFFFFF00); }},
    };
    _tavin_vi::CVArray<CBVDBID> ids;
    // Two IDs are asked for, so the part count of 3 in one case is more than the request allows.
    // Every changed package must yield 0 parts.
    ids.SetSize(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string package = good;
        c.change(package);
        CBVIDReplyPackage reply;
        reply.SetRequest(ids);
        EXPECT_EQ(reply.Parse(RecordBytes(package), uint32_t(package.size())), 0);
    }
}

// The town's offline traffic file as the server makes it: the reader serves the records of
// its tiles (the same lines as a live reply's geometry), and nothing outside its rows or for
// a city without a file.
TEST(TrafficOfflineFile, TheReaderServesTheTilesOfItsRowsFromTheFile) {
    datatest::ScratchDir dir("traffic-offline");
    const std::string file = Generator().offlineFile(ms::kTownId, 1);
    ASSERT_GT(file.size(), _OfflineFileHeader_::kSize);
    // The reader finds a city's file by name: "<city>.dat_svc" in the folder it is given.
    std::ofstream((dir.Path() / (std::to_string(ms::kTownId) + ".dat_svc")).string(), std::ios::binary) << file;

    CTrafficOfflineDataFileReader reader;
    // No file exists for city 7, so Open returns 0.
    EXPECT_EQ(reader.Open(dir.Dir(), 7), 0);
    ASSERT_EQ(reader.Open(dir.Dir(), ms::kTownId), 1);
    EXPECT_EQ(reader.Header().firstLevel, 10);
    // The header's md5 must equal the 32 characters at offset 120 of the file, the same bytes the
    // download tests send as CheckCode.
    EXPECT_EQ(std::string(reader.Header().md5, 32), file.substr(120, 32));

    for (int base : {10, 16}) {
        SCOPED_TRACE(base);
        const ms::TrafficTile tile = TownTile(base);
        // Keys take the form "<level>_<x>_<y>", the same form ReadBlock is later given for misses.
        const std::string key = std::to_string(base) + "_" + std::to_string(tile.x) + "_" + std::to_string(tile.y);
        uint8_t* record = nullptr;
        int length = 0;
        // On a hit ReadBlock returns 1 and allocates the record. The caller frees it with
        // CVMem::Deallocate, as is done below.
        ASSERT_EQ(reader.ReadBlock(_tavin_vi::CVString(key.c_str()), &record, &length), 1);
        CBVIDDataTMPEntity fromFile, live;
        EXPECT_EQ(fromFile.ParseGeometry(record, uint32_t(length)), 0);
        const std::string reply = Record(tile, 1);
        ASSERT_EQ(live.ParseGeometry(RecordBytes(reply), uint32_t(reply.size())), 0);
        ASSERT_EQ(fromFile.groups.GetSize(), live.groups.GetSize());
        // A record from the file matches a live geometry reply group by group in line counts.
        for (int g = 0; g < live.groups.GetSize(); ++g)
            EXPECT_EQ(fromFile.groups[g]->totalLines, live.groups[g]->totalLines);
        _tavin_vi::CVMem::Deallocate(record);
    }
    uint8_t* record = nullptr;
    int length = 0;
    // Level 9 lies below the file's first level of 10, and tile 0_0 lies outside the town. Both
    // return 0, and the record pointer stays null.
    EXPECT_EQ(reader.ReadBlock(_tavin_vi::CVString("9_0_0"), &record, &length), 0);  // below its rows
    EXPECT_EQ(reader.ReadBlock(_tavin_vi::CVString("16_0_0"), &record, &length), 0);  // outside the town
    EXPECT_EQ(record, nullptr);
}

// One field of the town's offline file changed: a row claiming more tiles than the block table
// holds, or placed past it, too many rows, a table longer than the file, blocks past the end
// or running backwards. Every tile of the rows as the header claims them either gives a
// record of its own square or nothing; nothing is read from beyond a table or the file.
TEST(TrafficOfflineFile, DamagedFilesGiveNoRecordFromBeyondTheirTables) {
    datatest::ScratchDir dir("traffic-offline-damaged");
    const std::string good = Generator().offlineFile(ms::kTownId, 1);
    // The row table starts right after the header.
    constexpr size_t kRows = _OfflineFileHeader_::kSize;
    // The undamaged row count is read from byte 68 and the block count from bytes 72 and 73,
    // little-endian.
    const uint32_t rowCount = uint32_t(uint8_t(good[68])), blocks = uint32_t(uint8_t(good[72]) | uint8_t(good[73]) << 8);
    // Rows take 12 bytes each. `last` is where the last row starts, and `table` is where the block
    // table starts, after all rows.
    const size_t last = kRows + 12 * (rowCount - 1), table = kRows + 12 * rowCount;
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int bytes;
    };
    const Case cases[] = {
        {"the last row four times wider", last + 4, 4 * (uint32_t(uint8_t(good[last + 4])) + 1), 2},
        {"the last row four times taller", last + 6, 4 * uint32_t(uint8_t(good[last + 6])), 2},
        {"the last row's blocks past the table", last + 8, 4 * blocks, 4},
        {"nine rows", 68, 9, 2},
        {"a table longer than the file", 72, 0x7FFF, 2},
        {"the first block past the end", table, 0x7FFFFFF0, 4},
        {"the second block before the first", table + 4, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        // Writes the case's value little-endian over `bytes` bytes at `at`.
        for (int i = 0; i < c.bytes; ++i) bad[c.at + size_t(i)] = char(c.value >> (8 * i));
        std::ofstream((dir.Path() / "7.dat_svc").string(), std::ios::binary | std::ios::trunc) << bad;
        CTrafficOfflineDataFileReader reader;
        // A reader that refuses the damaged file at Open has passed, since nothing can be read
        // from it.
        if (!reader.Open(dir.Dir(), 7)) continue;  // refused whole
        for (uint32_t r = 0; r < rowCount; ++r) {
            const auto* row = reinterpret_cast<const uint8_t*>(bad.data() + kRows + 12 * r);
            // The row fields are read from the damaged copy, so the loops probe the tiles the
            // damaged header claims, not the undamaged ones.
            const int64_t x0 = BVReadU16(row), y0 = BVReadU16(row + 2), spanX = BVReadU16(row + 4),
                          stride = BVReadU16(row + 6);
            for (int64_t x = x0; x <= x0 + spanX + 1; ++x)
                for (int64_t y = y0; y <= y0 + stride; ++y) {
                    // Row r holds base level 10 + r, since the file's first level is 10.
                    const std::string key =
                        std::to_string(10 + r) + "_" + std::to_string(x) + "_" + std::to_string(y);
                    uint8_t* record = nullptr;
                    int length = 0;
                    if (!reader.ReadBlock(_tavin_vi::CVString(key.c_str()), &record, &length)) continue;
                    tagBVIDTileHeader header;
                    // Any record handed out must have a readable header whose bound starts at this
                    // tile's own corner (x·w, y·w). A record built from a neighbour's bytes or
                    // from bytes past the table fails here.
                    ASSERT_TRUE(header.Read(record, uint32_t(length))) << key;
                    const int64_t w = ms::trafficRowOfBase(int(10 + r))->width;
                    EXPECT_EQ(header.bound.left, int32_t(x * w)) << key;
                    EXPECT_EQ(header.bound.bottom, int32_t(y * w)) << key;
                    _tavin_vi::CVMem::Deallocate(record);
                }
        }
    }
}

// The digest a finished offline file is checked by: from 614553 bytes on, three samples of
// 204800 bytes (after the header, at a third of the rest, at the end); below, every byte
// after the header.
TEST(TrafficOfflineFile, TheDigestSamplesLargeFilesAndCoversSmallerOnesWhole) {
    datatest::ScratchDir dir("traffic-digest");
    constexpr size_t kHeader = _OfflineFileHeader_::kSize, kSample = 204800;
    struct Case {
        size_t size;
        bool sampled;
    };
    // The three sizes lie just above, at, and just below the point where sampling starts, so the
    // boundary is checked from both sides.
    for (const Case c : {Case{700000, true}, Case{614553, true}, Case{614552, false}}) {
        SCOPED_TRACE(c.size);
        std::string file(c.size, '\0');
        uint32_t state = uint32_t(c.size);
        // A simple generator seeded with the size fills each file with bytes that are repeatable
        // and different from case to case. Using the top byte of each step avoids runs of equal
        // bytes.
        for (char& byte : file) byte = char((state = state * 1103515245u + 12345u) >> 24);
        // The expected digest input is built here. When sampled, it is three 204800-byte pieces:
        // right after the header, at the header plus a third of the remaining bytes, and the
        // file's last bytes. Otherwise it is every byte after the header.
        const std::string covered =
            c.sampled ? file.substr(kHeader, kSample) + file.substr(kHeader + (c.size - kHeader) / 3, kSample) +
                            file.substr(c.size - kSample)
                      : file.substr(kHeader);
        // When sampled, the covered input is 3 × 204800 = 614400 bytes.
        EXPECT_EQ(covered.size(), c.sampled ? 3 * kSample : c.size - kHeader);
        // 32 hex characters plus the terminating null.
        char expected[33] = {};
        _tavin_vi::MD5().GetHexDigest(expected, reinterpret_cast<const unsigned char*>(covered.data()),
                                      unsigned(covered.size()));
        const std::filesystem::path path = dir.Path() / "1.dat_svc";
        std::ofstream(path.string(), std::ios::binary | std::ios::trunc) << file;
        // BVIDOfflineFileDigest reads the file from disk and must produce the same hex digest as
        // the bytes assembled above.
        EXPECT_EQ(datatest::Narrow(BVIDOfflineFileDigest(_tavin_vi::CVString(path.string().c_str()))), expected);
    }
}

#endif
