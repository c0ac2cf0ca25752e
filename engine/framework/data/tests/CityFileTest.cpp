// The local city file reader over files the stand-in's generator writes from its synthetic
// city: the same entities as the server's data records, index tables read once, the byte
// counter kept as a setting, and damaged files refused without a fault.
#if __has_include(<map_server/CityFile.h>)

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "DataTestSupport.h"
#include "EntityFingerprint.h"
#include "framework/data/sysconfig/VSysConfig.h"
#include "framework/data/vmap/BVMDDataBlock.h"
#include "framework/data/vmap/BVMDFrame.h"
#include "map_server/CityFile.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"

using namespace _tavin_framework;
using _tavin_vi::CVRect;
using _tavin_vi::CVString;
namespace ms = map_server;
namespace fs = std::filesystem;

namespace {

const ms::CityGenerator& City() {
    static const ms::CityGenerator city(1);
    return city;
}

const std::string& TownFile() {
    static const std::string file = ms::writeCityFile(City());
    return file;
}

CVRect RectOf(const ms::DataBlock& block) {
    const ms::Rect r = *ms::dataBlockRect(block);
    return {int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
}

std::vector<ms::DataBlock> FileBlocks(int row) { return ms::cityFileBlocks(City(), row); }

// The entity of the server's data record of a block (what a vUnit reply carries).
std::string RecordFingerprint(const ms::DataBlock& block) {
    const std::string record = City().dataRecord(block);
    if (record.empty()) return "status 1";  // answered -1: an entity without layers
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
    tagBVMDBlockHeader header;
    EXPECT_EQ(BVMDReadBlockHeader(bytes, uint32_t(record.size()), header), BVMDBlockCheck::kGood);
    CBVDBEntiy entity;
    _tavin_vi::CVBuffer scratch;
    EXPECT_EQ(BVMDDecodeBlock(header, bytes + 16, entity, scratch), 1);
    return datatest::Fingerprint(entity);
}

int tableAllocations = 0;
bool CountTables(uint32_t, const char* file, int) {
    if (std::strstr(file, "BVMDCityFile.cpp")) ++tableAllocations;
    return false;
}

// A folder of city files, the settings component open in it, and a reader over it.
class CityFileTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(datatest::EngineStarted());
        root_ = fs::temp_directory_path() / ("cityfile-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        _tavin_vi::CVComServer::InitComServer();
        _tavin_vi::V_RegisterDataStorage();
        _tavin_vi::CVComServer::RegisterComponent(CVString(CVSysConfig::kComponentName), CVSysConfig::CreateInstance);
        IVInterface* out = nullptr;
        ASSERT_EQ(_tavin_vi::CVComServer::CreateInstance(CVString(CVSysConfig::kComponentName),
                                                         CVString(CVSysConfig::kInterfaceName), &out),
                  0u);
        settings_ = static_cast<IVSysConfigInterface*>(out);
        ASSERT_EQ(settings_->Init(Dir(), CVString("sysconfig"), CVString("fifo"), 10, 100, 1 << 20, CVString()), 1);
        Write("mingdu", TownFile());
        ASSERT_EQ(frame_.Init(Dir(), 144, &buffer_, nullptr), 1);
        frame_.SetEnabled(1);
    }
    void TearDown() override {
        _tavin_vi::CVMem::SetFailureFilter(nullptr);
        frame_.Reset();
        if (settings_) settings_->Release();
        fs::remove_all(root_);
    }

    CVString Dir() const { return CVString((root_.string() + "/").c_str()); }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(root_ / (name + ".dat"), std::ios::binary | std::ios::trunc) << bytes;
    }
    // The entity (VNew) of a block as the reader gives it, as a fingerprint ("" for none).
    std::string ReadFingerprint(const char* name, int level, const CVRect& rect) {
        CBVDBEntiy* entity = frame_.ReadEntity(CVString(name), 0, level, rect);
        if (!entity) return "";
        const std::string text = datatest::Fingerprint(*entity);
        _tavin_vi::VDelete(entity);
        return text;
    }

    fs::path root_;
    IVSysConfigInterface* settings_ = nullptr;
    _tavin_vi::CVBuffer buffer_;
    CBVMDFrame frame_;
};

}  // namespace

TEST_F(CityFileTest, EntitiesEqualTheServersRecordsBlockByBlock) {
    int compared = 0, withData = 0;
    for (int row = 0; row <= 3; ++row) {
        SCOPED_TRACE(row);
        const int level = ms::levelRow(row).highestLevel;
        for (const ms::DataBlock& block : FileBlocks(row)) {
            const std::string want = RecordFingerprint(block);
            ASSERT_EQ(ReadFingerprint("mingdu", level, RectOf(block)), want) << ms::encodeUnitKey(level, block);
            ++compared;
            if (want != "status 1") ++withData;
        }
    }
    EXPECT_GE(withData, 256);  // every block of the town, and more on the coarser rows
    EXPECT_GT(compared, withData);
    // The identifiers are the file's own: data level = layer, index path over the file's grid.
    CBVDBEntiy* entity = frame_.ReadEntity(CVString("mingdu"), 0, 17, RectOf(FileBlocks(0)[0]));
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetID().dataLevel, 0);
    EXPECT_EQ(entity->GetID().coordLevel, 18);
    EXPECT_EQ(entity->GetID().bound, RectOf(FileBlocks(0)[0]));
    _tavin_vi::VDelete(entity);
}

TEST_F(CityFileTest, HeaderLevelsLayersAndTheBlocksTheFileDoesNotHold) {
    ASSERT_EQ(frame_.Open(CVString("mingdu"), 0), 1);
    const CBVMDInfo& info = frame_.GetInfo();
    EXPECT_EQ(info.cityId, 131u);
    EXPECT_EQ(info.minLevel, 11);
    EXPECT_EQ(info.maxLevel, 22);
    EXPECT_EQ(std::string(info.check), ms::sampledMd5Hex(TownFile()));
    struct Case {
        int level, layer, first, dataLevel;
    };
    const Case cases[] = {{2, 3, 11, 11}, {11, 3, 11, 11}, {12, 2, 12, 12}, {14, 1, 13, 15},
                          {16, 0, 16, 18}, {22, 0, 16, 18}, {25, 0, 16, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        int first = 0, dataLevel = 0;
        EXPECT_EQ(frame_.FindLayer(c.level, &first, &dataLevel), c.layer);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(dataLevel, c.dataLevel);
    }
    // Outside the town on row 0 the file marks blocks empty inside a held parcel, and holds
    // no table at all far away.
    const ms::Rect town = City().cityBounds();
    const CVRect besideTown(int32_t(town.right), int32_t(town.bottom + 1024), int32_t(town.right + 1024),
                            int32_t(town.bottom));
    EXPECT_EQ(frame_.ContainsBlock(CVString("mingdu"), 0, 18, besideTown), 0);
    const ms::Rect file = ms::cityFileBounds(City());
    const CVRect corner(int32_t(file.left), int32_t(file.bottom + 1024), int32_t(file.left + 1024),
                        int32_t(file.bottom));
    EXPECT_EQ(frame_.ReadEntity(CVString("mingdu"), 0, 18, corner), nullptr);
    EXPECT_EQ(frame_.ContainsBlock(CVString("mingdu"), 0, 18, corner), 0);
    // A rectangle over two blocks names no single block.
    const CVRect two(int32_t(town.left), int32_t(town.bottom + 1024), int32_t(town.left + 2048), int32_t(town.bottom));
    EXPECT_EQ(frame_.ReadEntity(CVString("mingdu"), 0, 18, two), nullptr);
    for (const ms::DataBlock& block : FileBlocks(0))
        EXPECT_EQ(frame_.ContainsBlock(CVString("mingdu"), 0, 18, RectOf(block)), City().dataRecord(block).empty() ? 0 : 1);
}

TEST_F(CityFileTest, IndexTablesAreReadOnceAndBlocksCountedAsFlaxsave) {
    // Two blocks of one parcel, then one of the next parcel of the same block.
    const ms::Rect town = City().cityBounds();
    const auto blockAt = [&](int64_t x, int64_t y) {
        return CVRect(int32_t(town.left + x), int32_t(town.bottom + y + 1024), int32_t(town.left + x + 1024),
                      int32_t(town.bottom + y));
    };
    const int32_t counterBefore = int32_t(frame_.GetByteCounter());
    ASSERT_EQ(frame_.Open(CVString("mingdu"), 0), 1);
    tableAllocations = 0;
    _tavin_vi::CVMem::SetFailureFilter(CountTables);
    ASSERT_NE(ReadFingerprint("mingdu", 18, blockAt(0, 0)), "");
    EXPECT_EQ(tableAllocations, 3);  // block set, block, parcel
    ASSERT_NE(ReadFingerprint("mingdu", 18, blockAt(1024, 0)), "");
    EXPECT_EQ(tableAllocations, 3);  // the parcel table came from the cache
    ASSERT_NE(ReadFingerprint("mingdu", 17, blockAt(8192, 0)), "");
    EXPECT_EQ(tableAllocations, 4);  // only the next parcel's table
    _tavin_vi::CVMem::SetFailureFilter(nullptr);

    // The counter grew by the payload bytes (packed) of the three blocks and is kept.
    const uint32_t grown = frame_.GetByteCounter() - uint32_t(counterBefore);
    EXPECT_GT(grown, 0u);
    unsigned int stored = 0;
    ASSERT_EQ(settings_->GetUInt(CVString("flaxsave"), stored), 1);
    EXPECT_EQ(stored, frame_.GetByteCounter());
    CBVMDFrame again;
    ASSERT_EQ(again.Init(Dir(), 4, &buffer_, nullptr), 1);
    EXPECT_EQ(again.GetByteCounter(), frame_.GetByteCounter());

    // A cache of no capacity still reads, every walk reading its tables afresh.
    CBVMDFrame uncached;
    ASSERT_EQ(uncached.Init(Dir(), 0, &buffer_, nullptr), 1);
    uncached.SetEnabled(1);
    CBVDBEntiy* entity = uncached.ReadEntity(CVString("mingdu"), 0, 18, blockAt(0, 0));
    ASSERT_NE(entity, nullptr);
    _tavin_vi::VDelete(entity);
}

TEST_F(CityFileTest, StoredBlocksAndFilesThatAreNotOpened) {
    ms::CityFileOptions stored;
    stored.compress = false;
    Write("stored", ms::writeCityFile(City(), stored));
    const ms::DataBlock block = FileBlocks(0)[40];
    EXPECT_EQ(ReadFingerprint("stored", 18, RectOf(block)), RecordFingerprint(block));

    CBVMDFrame disabled;
    ASSERT_EQ(disabled.Init(Dir(), 4, &buffer_, nullptr), 1);
    EXPECT_EQ(disabled.Open(CVString("mingdu"), 0), 0);  // until the loader enables it
    struct Case {
        const char* name;
        int opened;
    };
    const Case cases[] = {{"missing", 0}, {"../mingdu", 0}, {"ming du", 0}, {"", 0}, {"mingdu", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame_.Reset();
        EXPECT_EQ(frame_.Open(CVString(c.name), 0), c.opened);
        EXPECT_EQ(frame_.IsOpened(), c.opened == 1);
    }
    EXPECT_EQ(frame_.Init(CVString(), 4, &buffer_, nullptr), 0);
    EXPECT_EQ(frame_.Init(Dir(), -1, &buffer_, nullptr), 0);
    EXPECT_EQ(frame_.Init(Dir(), 4, nullptr, nullptr), 0);
}

TEST(CityFileHeader, LevelRunsAreDealtFromTheLastEntry) {
    // Levels 3-19 over three entries serving 5, 4 and 8 levels.
    std::string header(256, '\0');
    const auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) header[at + size_t(i)] = char(v >> (8 * i));
    };
    put(56, 1000, 4);
    std::memcpy(&header[64], "TAVIN", 6);
    put(112, uint32_t(-100), 4);
    put(116, uint32_t(-50), 4);
    put(120, 100, 4);
    put(124, 50, 4);
    put(128, 3, 2);
    put(130, 19, 2);
    put(132, 3, 4);
    const int runs[] = {8, 4, 5};
    for (int i = 0; i < 3; ++i) put(136 + 8 * size_t(i) + 6, uint32_t(runs[i]), 2);
    CBVMDInfo info;
    const auto* bytes = reinterpret_cast<const uint8_t*>(header.data());
    ASSERT_EQ(info.Parse(bytes, 256), 1);
    struct Case {
        int level, layer;
    };
    for (const Case c : {Case{2, 2}, {3, 2}, {7, 2}, {8, 1}, {11, 1}, {12, 0}, {19, 0}, {25, 0}}) {
        EXPECT_EQ(info.FindLayer(c.level), c.layer) << c.level;
    }

    // Each of these breaks the header.
    struct Edit {
        size_t at;
        uint32_t value;
        int bytes;
    };
    struct Damage {
        const char* what;
        std::vector<Edit> edits;
    };
    const Damage damages[] = {
        {"format 999", {{56, 999, 4}}},
        {"magic without its end", {{69, 'X', 1}}},
        {"other magic", {{64, 'V', 1}}},
        {"right not right of left", {{120, uint32_t(-100), 4}}},
        {"top below bottom", {{124, uint32_t(-60), 4}}},
        {"max below min", {{130, 2, 2}}},
        {"more layers than the max level", {{128, 0, 2}, {130, 2, 2}}},
        {"no layers", {{132, 0, 4}}},
        {"16 layers", {{130, 40, 2}, {132, 16, 4}}},
        {"a layer of no levels", {{142, 0, 2}}},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::string damaged = header;
        for (const Edit& e : d.edits)
            for (int i = 0; i < e.bytes; ++i) damaged[e.at + size_t(i)] = char(e.value >> (8 * i));
        EXPECT_EQ(info.Parse(reinterpret_cast<const uint8_t*>(damaged.data()), 256), 0);
        EXPECT_EQ(info.layerCount, 0u);
    }
    EXPECT_EQ(info.Parse(bytes, 255), 0);
}

// One byte changed: a layer's grid claims more block sets across or up than its layer table
// holds. The identifiers the walk then makes past the table are refused, never read from
// beyond it; those inside it still answer.
TEST_F(CityFileTest, AGridClaimingMoreBlockSetsThanItsTableHoldsIsNotReadPastTheTable) {
    ASSERT_EQ(frame_.Open(CVString("mingdu"), 0), 1);
    const CBVMDInfo info = frame_.GetInfo();
    frame_.Reset();
    for (uint32_t layer = 0; layer < info.layerCount; ++layer) {
        const int row = int(layer);  // layer 0 holds row 0, the finest
        for (int axis = 0; axis < 2; ++axis) {
            SCOPED_TRACE(testing::Message() << "layer " << layer << (axis ? " up" : " across"));
            std::string bad = TownFile();
            char& count = bad[info.layers[layer].offset + uint32_t(axis)];
            count = char(uint8_t(count) * 4);
            Write("grid", bad);
            frame_.Reset();
            int refused = 0;
            for (const ms::DataBlock& block : FileBlocks(row)) {
                const CVRect whole = RectOf(block);
                // A unit square inside the block: one cell of the finer grid.
                const CVRect unit(whole.left + 1, whole.bottom + 2, whole.left + 2, whole.bottom + 1);
                CBVDBEntiy* entity = frame_.ReadEntity(CVString("grid"), 0, info.layers[layer].firstLevel, unit);
                if (!entity) ++refused;
                _tavin_vi::VDelete(entity);
                frame_.ContainsBlock(CVString("grid"), 0, info.layers[layer].firstLevel, unit);
            }
            EXPECT_GT(refused, 0);
        }
    }
}

TEST_F(CityFileTest, DamagedFilesAreRefusedWithoutAFault) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "one thread only: nothing for the thread sanitizer to see";
#endif
    // A smaller file (rows 2 and 3) damaged the ways a bad disk or download would: every
    // call either answers or fails cleanly under the address and behaviour sanitizers.
    ms::CityFileOptions small;
    small.firstRow = 2;
    const std::string good = ms::writeCityFile(City(), small);
    std::vector<CVRect> probes;
    for (int row = 2; row <= 3; ++row)
        for (const ms::DataBlock& block : FileBlocks(row)) probes.push_back(RectOf(block));
    std::mt19937 random(7);
    int answered = 0;
    for (int trial = 0; trial < 240; ++trial) {
        std::string bad = good;
        switch (trial % 4) {
            case 0:
                bad.resize(random() % bad.size());
                break;
            case 1:
                for (int k = 0; k < 4; ++k) bad[random() % bad.size()] ^= char(1 + random() % 255);
                break;
            case 2: {  // an offset or count word set to an extreme, in the front where the tables are
                const size_t at = random() % std::min<size_t>(bad.size() - 4, 4096);
                const uint32_t v = random() % 2 ? 0xFFFFFFFFu : uint32_t(random() % (bad.size() + 70000));
                for (int k = 0; k < 4; ++k) bad[at + size_t(k)] = char(v >> (8 * k));
                break;
            }
            default: {  // a data block's lengths
                const size_t at = 256 + random() % (bad.size() - 272);
                for (int k = 0; k < 4; ++k) bad[at + size_t(k)] = char(0xFF);
            }
        }
        const std::string name = "bad" + std::to_string(trial % 2);
        Write(name, bad);
        frame_.Reset();
        for (size_t p = 0; p < probes.size(); p += 3) {
            const int level = p % 2 ? 11 : 12;
            CBVDBEntiy* entity = frame_.ReadEntity(CVString(name.c_str()), 0, level, probes[p]);
            if (entity) ++answered;
            _tavin_vi::VDelete(entity);
            frame_.ContainsBlock(CVString(name.c_str()), 0, level, probes[p]);
        }
    }
    EXPECT_GT(answered, 0);
}

#endif
