// The traffic layer: tiles still downloading filled in later without a new download, the
// record cache's limit, style files by flag, and every line object drawn halo first, then
// fill (counted GL calls and pixels in an offscreen frame).
#include "framework/map/traffic/TrafficLayer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "BaseMapTestSupport.h"
#include "GLCallCounter.h"
#include "GLTestSupport.h"
#include "LayerTestSupport.h"
#include "NullDataEngine.h"
#include "framework/map/gl/GLTexture.h"

using namespace _tavin_framework;
using maptest::LayerMaker;

namespace {

constexpr uint32_t kClear = 10;  // expressway, clear
constexpr uint32_t kJammed = 12;

// Traffic tiles 1024 wide along a row, numbered by x; a tile "held" answers an entity of
// one line across its middle, styled kClear (even x) or kJammed (odd x).
class FakeTrafficData : public maptest::NullDataEngine {
public:
    static CBVDBID Tile(int x, int level) {
        CBVDBID id = maptest::UnitId(x * 1024, 1024, x * 1024 + 1024, 0);
        id.dataType = kBVDataTypeTraffic;
        id.baseLevel = 16;
        id.level = int8_t(level);
        id.flag = uint8_t(level);
        id.tileX = uint32_t(x);
        return id;
    }

    int QueryIDs(uint32_t type, int level, const _tavin_vi::tagQuadrangle*, IdArray& out, int load, int,
                 _tavin_vi::CVRect*) override {
        if (type != kBVDataTypeTraffic) return 0;
        loads.push_back(load);
        // Without downloads only the tiles at hand are named.
        for (int x : view)
            if (load || held.count(x)) out.Add(Tile(x, level));
        return out.GetSize() > 0 ? 1 : 0;
    }
    CBVDBEntiySet* GetEntitySet(uint32_t, const CBVDBID* ids, int count) override {
        if (count != 1 || !held.count(int(ids[0].tileX))) return nullptr;
        const int x = int(ids[0].tileX);
        set = std::make_unique<CBVDBEntiySet>();
        auto& entity = entities[x];
        entity = std::make_unique<CBVDBEntiy>();
        entity->SetID(ids[0]);
        LayerMaker lines(4);
        lines.Arc(x % 2 ? kJammed : kClear, {{0, 512, 0}, {1024, 512, 0}});
        entity->AddLayerCopy(lines.layer);
        set->Add(entity.get());
        return set.get();
    }

    std::vector<int> view;
    std::set<int> held;
    std::vector<int> loads;

private:
    std::unique_ptr<CBVDBEntiySet> set;
    std::map<int, std::unique_ptr<CBVDBEntiy>> entities;
};

// A render gate whose road body texture is clear at both edges, as the control's
// "roadhat.png" is, so the halo drawn before shows beside the body.
class RoadTextureGate : public maptest::CountingGate {
public:
    unsigned GetFrameTexture(FrameTexture which) override {
        if (which != FrameTexture::kRoadHat) return 0;
        if (!body) {
            const uint8_t texels[16] = {0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0};
            GLCreateTextureByDepth(&body, 4, 1, 32, texels);
        }
        return body;
    }
    unsigned body = 0;
};

class TrafficLayerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(maptest::EngineStarted());
        ASSERT_TRUE(frame.Open(64, 64));
        for (auto [id, colour] : {std::pair{kClear, 0xFF00FF00u}, std::pair{kJammed, 0xFF0000FFu}}) {
            LineStyle& line = style.Add<LineStyle>(id);
            line.width = 4;
            line.casingWidth = 12;
            line.flags = LineStyle::kCased | LineStyle::kUntextured;
            line.colour = colour;
            line.casingColour = 0xFFFFFFFF;
        }
        layer = _tavin_vi::VNew<CTrafficLayer>(V_FILE_LINE);
        IVInterface* out = nullptr;
        ASSERT_EQ(layer->QueryInterface(_tavin_vi::CVString(CTrafficLayer::kInterfaceName), &out), 0u);
        layer->SetStyle(&style);
        layer->SetDataEngine(&data);
        layer->SetTickClock(clock);
        layer->SetMapControl(&gate);
        layer->SetUpdateRule(10, 180000);
    }
    void TearDown() override {
        layer->Release();
        GLDeleteTexture(&gate.body);
    }

    // Level 18 over x (in tiles of 1024): a 64-unit window, so the tile at x fills it.
    static CMapStatus At(double x) {
        CMapStatus s;
        s.fLevel = 18;
        s.ptCenter = {x * 1024, 512};
        s.winRound = CVRect(0, 0, 64, 64);
        s.mapRound.p0 = {int32_t(x * 1024 - 32), 480};
        s.mapRound.p1 = {int32_t(x * 1024 - 32), 544};
        s.mapRound.p2 = {int32_t(x * 1024 + 32), 480};
        s.mapRound.p3 = {int32_t(x * 1024 + 32), 544};
        return s;
    }
    int Step(const CMapStatus& status) {
        clock.Advance(100);
        const int result = layer->UpdateData(status);
        Draw(status);
        return result;
    }
    void Draw(const CMapStatus& status) {
        frame.Clear();
        glPushMatrix();
        glTranslatef(32, 32, 0);
        layer->Draw(status, 0);
        glPopMatrix();
    }
    const CTrafficData& Front() const {
        return *static_cast<const CTrafficData*>(layer->GetDataControl().GetBuffer(CDataControl::kFront));
    }

    maptest::PixelFrame frame;
    maptest::TableStyle style;
    FakeTrafficData data;
    maptest::ManualTickClock clock;
    RoadTextureGate gate;
    CTrafficLayer* layer = nullptr;
};

TEST_F(TrafficLayerTest, APendingTileFillsInLaterWithoutANewDownload) {
    data.view = {0, 1};
    data.held = {0};
    layer->MarkForUpdate();
    EXPECT_EQ(Step(At(0)), 1);
    EXPECT_EQ(Front().records.GetSize(), 1);
    EXPECT_EQ(Front().pendingIds.GetSize(), 1);
    // Tile 1 arrives; nothing is due, yet the step fills it in from what is at hand.
    data.held.insert(1);
    EXPECT_EQ(Step(At(0)), 1);
    EXPECT_EQ(Front().records.GetSize(), 2);
    EXPECT_EQ(Front().pendingIds.GetSize(), 0);
    EXPECT_EQ(data.loads, (std::vector<int>{1, 0}));
    // Nothing pending and nothing due: nothing is asked.
    EXPECT_EQ(Step(At(0)), 0);
    EXPECT_EQ(data.loads.size(), 2u);
    // Hidden, a pending tile waits for the next reload.
    data.held = {0};
    layer->MarkForUpdate();
    Step(At(0));
    layer->SetShow(0);
    data.held.insert(1);
    EXPECT_EQ(Step(At(0)), 0);
}

TEST_F(TrafficLayerTest, TheCacheHoldsTwiceTheViewAtLeastFortyAndKeepsWhatABufferLists) {
    struct Case {
        int tiles;
        int limit;
    };
    for (const Case c : {Case{30, 60}, Case{15, 40}}) {
        SCOPED_TRACE(c.tiles);
        data.view.clear();
        data.held.clear();
        for (int x = 0; x < c.tiles; ++x) data.view.push_back(1000 * c.tiles + x), data.held.insert(1000 * c.tiles + x);
        layer->MarkForUpdate();
        Step(At(1000.0 * c.tiles));
        EXPECT_EQ(layer->GetCacheLimit(), c.limit);
        EXPECT_EQ(Front().records.GetSize(), c.tiles);
    }
    // Records are built afresh at every reload. Two more: the 30 records of the first view
    // leave the last buffer that listed them and are trimmed; the three buffers' 15 each
    // stay, beyond the limit, as a record still listed stops the trimming.
    for (int i = 0; i < 2; ++i) {
        layer->MarkForUpdate();
        Step(At(15000));
    }
    EXPECT_EQ(layer->GetCacheSize(), 45);
    for (int i = 0; i < Front().records.GetSize(); ++i) EXPECT_EQ(Front().records[i]->uses, 2);
    layer->ClearData();
    EXPECT_EQ(layer->GetCacheSize(), 0);
    EXPECT_EQ(Front().records.GetSize(), 0);
}

TEST_F(TrafficLayerTest, FlagsOneToThreePickStyleFilesOthersKeepIt) {
    EXPECT_EQ(layer->GetStyleFile(), 1u);
    const std::pair<uint32_t, uint32_t> cases[] = {{2, 7}, {3, 10}, {4, 10}, {0, 10}, {1, 1}};
    for (auto [flag, file] : cases) {
        layer->SetFlag(flag);
        EXPECT_EQ(layer->GetStyleFile(), file) << flag;
    }
}

TEST_F(TrafficLayerTest, EveryLineIsDrawnHaloFirstThenFillLayerByLayer) {
    data.view = {0, 1};
    data.held = {0, 1};
    layer->MarkForUpdate();
    Step(At(0));
    ASSERT_EQ(Front().records.GetSize(), 2);
    ASSERT_EQ(Front().layerCount, 1);
    // Two line objects, each a halo pass and a fill pass of one run.
    glcount::Reset();
    Draw(At(0));
    EXPECT_EQ(glcount::Read().drawCalls, 4u);
    // The fill lies over the halo: green along the line's middle, the white halo showing
    // through its clear edge (a halo drawn last would cover both in white). The window's
    // right half shows tile 0.
    const gpu::RgbaImage image = frame.Read();
    const gpu::RgbaPixel middle = image.at(48, 32), edge = image.at(48, 27);
    EXPECT_EQ(middle.r, 0);
    EXPECT_EQ(middle.g, 255);
    EXPECT_GT(edge.r, 128);
    EXPECT_EQ(edge.g, 255);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Front().records[i]->objects[0]->drawPhase, GridDrawObj::kPhaseCasings);  // the next frame alike

    // A tile of a higher base level than the view's is not drawn.
    glcount::Reset();
    CMapStatus low = At(0);
    low.fLevel = 15;
    Draw(low);
    EXPECT_EQ(glcount::Read().drawCalls, 0u);

    // A line object without vertices draws nothing but still turns its pass mark.
    GridDrawObj& object = *Front().records[0]->objects[0];
    object.ribbonVerts.RemoveAll();
    glcount::Reset();
    Draw(At(0));
    EXPECT_EQ(glcount::Read().drawCalls, 2u);
    EXPECT_EQ(object.drawPhase, GridDrawObj::kPhaseCasings);
}

}  // namespace
