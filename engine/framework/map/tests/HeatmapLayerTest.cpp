// The server heat-map layer: nothing below level 11, the cache limit from the view's tiles,
// five fetches an update, cached tiles taken again, one quad per tile at its level (n x n
// cells for a coarser tile of another kind), and the 500 ms fade-in.
#include "framework/map/heatmap/HeatmapLayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "GLCallCounter.h"
#include "GLTestSupport.h"
#include "LayerTestSupport.h"
#include "MapTestSupport.h"
#include "NullDataEngine.h"
#include "framework/data/geo/BVDBEntiySet.h"
#include "framework/data/satellite/BVDDTileEntity.h"
#include "vi/vos/VMem.h"

using namespace _tavin_framework;
using _tavin_vi::CVArray;
using _tavin_vi::CVString;

namespace {

constexpr int kFrameSideHeat = 256;

// A heat-map tile of the level-17 grid (512 units) at column x, row y, asked at level.
CBVDBID HeatTile(int x, int y, int level) {
    CBVDBID id;
    id.dataType = kBVDataTypeHeatmap;
    id.level = uint8_t(level);
    id.flag = uint8_t(level);
    id.coordLevel = 17;
    id.tileX = uint32_t(x);
    id.tileY = uint32_t(y);
    id.bound = _tavin_vi::CVRect(x * 512, y * 512 + 512, x * 512 + 512, y * 512);
    return id;
}

// Hands out a fixed list of tiles, each answered with one opaque white 256 x 256 image.
class TileEngine : public maptest::NullDataEngine {
public:
    int QueryIDs(uint32_t type, int level, const _tavin_vi::tagQuadrangle*, IdArray& out, int load, int,
                 _tavin_vi::CVRect*) override {
        ++queries;
        lastLoad = load;
        lastLevel = level;
        if (type != kBVDataTypeHeatmap) return 0;
        for (const CBVDBID& id : tiles) out.Add(id);
        return tiles.empty() ? 0 : 1;
    }
    CBVDBEntiySet* GetEntitySet(uint32_t type, const CBVDBID* ids, int count) override {
        if (type != kBVDataTypeHeatmap || count != 1) return nullptr;
        ++fetches;
        set_ = std::make_unique<CBVDBEntiySet>();  // before the entity it lists goes
        entity_.reset();
        const uint32_t bytes = 256 * 256 * 4;
        auto* pixels = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(bytes, V_FILE_LINE));
        std::memset(pixels, 255, bytes);
        entity_.reset(BVDDMakeTileEntity(ids[0], pixels, bytes, 256, 256, 32, 0));
        set_->Add(entity_.get());
        return set_.get();
    }

    std::vector<CBVDBID> tiles;
    int queries = 0, fetches = 0, lastLoad = -1, lastLevel = -1;

private:
    struct Delete {
        void operator()(CBVDBEntiy* entity) const { _tavin_vi::VDelete(entity); }
    };
    std::unique_ptr<CBVDBEntiy, Delete> entity_;
    std::unique_ptr<CBVDBEntiySet> set_;
};

class HeatmapLayerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(maptest::EngineStarted());
        layer = _tavin_vi::VNew<CHeatmapLayer>(V_FILE_LINE);
        IVInterface* out = nullptr;
        ASSERT_EQ(layer->QueryInterface(CVString(CHeatmapLayer::kInterfaceName), &out), 0u);
        layer->SetMapControl(&gate);
        layer->SetDataEngine(&engine);
        layer->SetTickClock(clock);
    }
    void TearDown() override { layer->Release(); }

    CMapStatus StatusAt(float level, double x = 0, double y = 0) {
        CMapStatus status;
        status.fLevel = level;
        status.ptCenter = {x, y};
        return status;
    }
    // A forced update, as the control's mark gives, then the render side takes it.
    int Reload(const CMapStatus& status) {
        layer->MarkForUpdate();
        return Update(status);
    }
    int Update(const CMapStatus& status) {
        const int result = layer->UpdateData(status);
        layer->GetDataControl().SwapIn(status, 1);
        return result;
    }
    const CHeatmapData& Front() {
        return *static_cast<CHeatmapData*>(layer->GetDataControl().GetBuffer(CDataControl::kFront));
    }
    // The view drawn with its centre in the middle of the frame.
    gpu::RgbaImage Frame(const CMapStatus& status) {
        frame.Clear();
        glPushMatrix();
        glTranslatef(kFrameSideHeat / 2.0f, kFrameSideHeat / 2.0f, 0);
        layer->Draw(status, 0);
        glPopMatrix();
        return frame.Read();
    }

    maptest::PixelFrame frame;
    maptest::CountingGate gate;
    maptest::ManualTickClock clock;
    TileEngine engine;
    CHeatmapLayer* layer = nullptr;
};

}  // namespace

TEST_F(HeatmapLayerTest, NothingHappensBelowLevelEleven) {
    engine.tiles = {HeatTile(0, 0, 11)};
    EXPECT_EQ(Reload(StatusAt(10.9f)), 0);
    EXPECT_EQ(engine.queries, 0);
    EXPECT_EQ(layer->Draw(StatusAt(10.9f), 0), 0);
    EXPECT_EQ(Reload(StatusAt(11.0f)), 1);
    EXPECT_EQ(engine.queries, 1);
    EXPECT_EQ(engine.lastLoad, 1);
    EXPECT_EQ(engine.lastLevel, 11);
}

TEST_F(HeatmapLayerTest, TheCacheHoldsTwiceTheViewsTilesAndAtLeastForty) {
    for (const auto& [count, limit] : {std::pair{12, 40u}, std::pair{30, 60u}}) {
        engine.tiles.clear();
        for (int i = 0; i < count; ++i) engine.tiles.push_back(HeatTile(i, 0, 17));
        ASSERT_EQ(Reload(StatusAt(17)), 1);
        EXPECT_EQ(layer->GetCacheLimit(), limit) << count;
    }
}

TEST_F(HeatmapLayerTest, FiveTilesAreFetchedAnUpdateAndCachedOnesAreTakenAgain) {
    for (int i = 0; i < 8; ++i) engine.tiles.push_back(HeatTile(i, 0, 17));
    ASSERT_EQ(Reload(StatusAt(17)), 1);
    EXPECT_EQ(engine.fetches, 5);
    EXPECT_EQ(layer->GetCacheSize(), 5);
    EXPECT_EQ(Front().pendingIds.GetSize(), 3);
    EXPECT_EQ(Front().entries.GetSize(), 5);

    // The next update, unmarked, goes on with the three left; the five come from the cache.
    ASSERT_EQ(Update(StatusAt(17)), 1);
    EXPECT_EQ(engine.fetches, 8);
    EXPECT_EQ(engine.lastLoad, 0);
    EXPECT_EQ(Front().pendingIds.GetSize(), 0);
    EXPECT_EQ(Front().entries.GetSize(), 8);
    EXPECT_EQ(layer->GetCacheSize(), 8);
    // Nothing left: an unmarked update does nothing.
    EXPECT_EQ(Update(StatusAt(17)), 0);
    // The view again, marked: every tile from the cache.
    ASSERT_EQ(Reload(StatusAt(17)), 1);
    EXPECT_EQ(engine.fetches, 8);
}

TEST_F(HeatmapLayerTest, ATileAtItsLevelIsOneQuadAndACoarserOneOfAnotherKindIsCells) {
    ASSERT_TRUE(frame.Open(kFrameSideHeat, kFrameSideHeat));
    engine.tiles = {HeatTile(0, 0, 17)};
    ASSERT_EQ(Reload(StatusAt(17, 256, 256)), 1);
    glcount::Reset();
    Frame(StatusAt(17, 256, 256));
    EXPECT_EQ(glcount::Read().drawCalls, 1u);
    // Once faded in it covers the whole frame: the tile is 512 units, 256 pixels at level 17.
    clock.Advance(1000);
    Frame(StatusAt(17, 256, 256));
    const gpu::RgbaImage image = Frame(StatusAt(17, 256, 256));
    EXPECT_EQ(frame.At(image, 1, 1).r, 255);
    EXPECT_EQ(frame.At(image, 254, 254).r, 255);

    // At level 18 the level-17 tile is still one quad, twice the size.
    ASSERT_EQ(Reload(StatusAt(18, 256, 256)), 1);
    glcount::Reset();
    Frame(StatusAt(18, 256, 256));
    EXPECT_EQ(glcount::Read().drawCalls, 1u);

    // A tile of another kind one level coarser than the view: 2 x 2 cells.
    CBVDBID other = HeatTile(2, 0, 17);
    other.dataType = kBVDataTypeSatellite;
    engine.tiles = {other};
    ASSERT_EQ(Reload(StatusAt(18, 1280, 256)), 1);
    glcount::Reset();
    Frame(StatusAt(18, 1280, 256));
    EXPECT_EQ(glcount::Read().drawCalls, 4u);
}

TEST_F(HeatmapLayerTest, NewTilesFadeInOverHalfASecond) {
    ASSERT_TRUE(frame.Open(kFrameSideHeat, kFrameSideHeat));
    engine.tiles = {HeatTile(0, 0, 17)};
    const CMapStatus status = StatusAt(17, 256, 256);
    ASSERT_EQ(Reload(status), 1);
    // A frame draws with the alpha the last one left: clear first, then 0.4 (200 ms in), 0.7
    // (350 ms), and whole from 500 ms. The image is white over black: red reads the alpha.
    struct Step {
        uint32_t advance;
        int red;
    };
    for (const Step& s : {Step{0, 0}, Step{0, 102}, Step{150, 102}, Step{150, 178}, Step{1, 255}}) {
        clock.Advance(s.advance);
        const gpu::RgbaImage image = Frame(status);
        EXPECT_NEAR(frame.At(image, 128, 128).r, s.red, 2) << s.advance;
    }
    // A tile asked at another level than the view's is whole from its second frame.
    engine.tiles = {HeatTile(1, 0, 17)};
    ASSERT_EQ(Reload(StatusAt(18, 768, 256)), 1);
    EXPECT_EQ(frame.At(Frame(StatusAt(18, 768, 256)), 128, 128).r, 0);
    EXPECT_EQ(frame.At(Frame(StatusAt(18, 768, 256)), 128, 128).r, 255);
}
