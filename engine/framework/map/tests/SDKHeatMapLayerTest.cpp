// The SDK heat-map tile layer: the view's tiles at a zoom, tiles asked of the callback once
// and drawn where they lie, pixels made straight again, the texture budget and message 999,
// and the textures dropped and made again.
#include "framework/map/heatmap/SDKHeatMapLayer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "MapTestSupport.h"
#include "framework/map/base/MapRenderGate.h"
#include "framework/map/layer/StraightImage.h"
#include "vi/vos/VMem.h"

using namespace _tavin_framework;
using maptest::Narrow;
using _tavin_vi::CVBundle;
using _tavin_vi::CVString;

namespace {

// What the SDK's side answers: each tile in its own colour (premultiplied, half opaque), or
// nothing while refuse is set; every request is counted by its name.
struct TileSource {
    static int Answer(CVBundle* reply, intptr_t layer, const int* code, const CVBundle* request) {
        TileSource& self = *current;
        const int x = request->GetInt(CVString("x")), y = request->GetInt(CVString("y"));
        const int zoom = request->GetInt(CVString("zoom"));
        ++self.asked[std::to_string(x) + "_" + std::to_string(y) + "_" + std::to_string(zoom)];
        self.layer = layer;
        self.code = *code;
        if (self.refuse) return 0;
        const int w = 256, h = 256;
        auto* pixels = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(w * h * 4, V_FILE_LINE));
        for (int i = 0; i < w * h; ++i) {
            pixels[4 * i] = uint8_t(40 * (x + 1));
            pixels[4 * i + 1] = uint8_t(60 * (y + 1));
            pixels[4 * i + 2] = 0;
            pixels[4 * i + 3] = 255;
        }
        reply->SetHandle(CVString("image_data"), reinterpret_cast<unsigned long>(pixels));
        reply->SetInt(CVString("image_width"), w);
        reply->SetInt(CVString("image_height"), h);
        return 1;
    }

    static TileSource* current;
    std::map<std::string, int> asked;
    bool refuse = false;
    intptr_t layer = 0;
    int code = 0;
};
TileSource* TileSource::current = nullptr;

class MessageGate : public IVMapRenderGate {
public:
    int PostMessage(uint32_t id, uint32_t, int64_t) override {
        if (id == CSDKHeatMapLayer::kTooManyTexturesMessage) ++cleanRequests;
        return 0;
    }
    int cleanRequests = 0;
};

class SDKHeatMapLayerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(maptest::EngineStarted());
        TileSource::current = &source;
        layer = _tavin_vi::VNew<CSDKHeatMapLayer>(V_FILE_LINE);
        IVInterface* out = nullptr;
        ASSERT_EQ(layer->QueryInterface(CVString(CSDKHeatMapLayer::kInterfaceName), &out), 0u);
        layer->SetMapControl(&gate);
        layer->SetUserPointer(reinterpret_cast<void*>(&TileSource::Answer));
    }
    void TearDown() override { layer->Release(); }

    // A 700 x 300 view at zoom 18 with its lower-left corner on the plane origin.
    static CMapStatus View(int width = 700, int height = 300) {
        CMapStatus status;
        status.fLevel = 18;
        status.ptCenter = {width / 2.0, height / 2.0};
        status.mapRound.p0 = {0, 0};
        status.mapRound.p1 = {0, height};
        status.mapRound.p2 = {width, 0};
        status.mapRound.p3 = {width, height};
        status.winRound = _tavin_vi::CVRect(0, 0, width, height);
        return status;
    }
    gpu::RgbaImage Frame(const CMapStatus& status) {
        frame.Clear();
        glPushMatrix();
        glTranslatef(700 / 2.0f, 300 / 2.0f, 0);
        layer->Draw(status, 0);
        glPopMatrix();
        return frame.Read();
    }

    maptest::PixelFrame frame;
    MessageGate gate;
    TileSource source;
    CSDKHeatMapLayer* layer = nullptr;
};

}  // namespace

TEST(SDKHeatMapTiles, AViewOf700By300AtZoom18HasSixTilesRowByRow) {
    std::vector<CSDKHeatMapLayerDataModel> tiles;
    ASSERT_TRUE(SDKHeatMapTiles(18, _tavin_vi::CVRect(0, 300, 700, 0), tiles));
    std::vector<std::string> names;
    for (const auto& t : tiles) names.push_back(Narrow(t.name));
    EXPECT_EQ(names, (std::vector<std::string>{"0_0_18", "1_0_18", "2_0_18", "0_1_18", "1_1_18", "2_1_18"}));
    EXPECT_EQ(tiles[4].left, 256);
    EXPECT_EQ(tiles[4].bottom, 256);
    EXPECT_EQ(tiles[4].right, 512);
    EXPECT_EQ(tiles[4].top, 512);
    EXPECT_EQ(tiles[4].tileWidth, 256);
}

TEST(SDKHeatMapTiles, ZoomsAndEdges) {
    EXPECT_EQ(SDKHeatMapTileSize(3), 8388608);
    EXPECT_EQ(SDKHeatMapTileSize(10), 65536);
    EXPECT_EQ(SDKHeatMapTileSize(19), 128);
    EXPECT_EQ(SDKHeatMapTileSize(2), 0);
    std::vector<CSDKHeatMapLayerDataModel> tiles(1);
    // Zoom 20 gives no tiles.
    EXPECT_TRUE(SDKHeatMapTiles(20, _tavin_vi::CVRect(0, 300, 700, 0), tiles));
    EXPECT_TRUE(tiles.empty());
    // An empty view or one outside the world changes nothing.
    tiles.resize(1);
    EXPECT_FALSE(SDKHeatMapTiles(18, _tavin_vi::CVRect(0, 0, 700, 0), tiles));
    EXPECT_FALSE(SDKHeatMapTiles(18, _tavin_vi::CVRect(1 << 26, 300, (1 << 26) + 700, 0), tiles));
    EXPECT_EQ(tiles.size(), 1u);
    // Negative coordinates floor to the grid; a view over the world's edge is clipped to it.
    ASSERT_TRUE(SDKHeatMapTiles(18, _tavin_vi::CVRect(-300, -1, -1, -257), tiles));
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(Narrow(tiles[0].name), "-2_-2_18");
    EXPECT_EQ(tiles[0].left, -512);
    ASSERT_TRUE(SDKHeatMapTiles(3, _tavin_vi::CVRect(-(1 << 26), 1 << 26, 1 << 26, -(1 << 26)), tiles));
    EXPECT_EQ(tiles.size(), 64u);
    // A huge view stops at 5000 tiles.
    ASSERT_TRUE(SDKHeatMapTiles(18, _tavin_vi::CVRect(0, 256 * 100, 256 * 100, 0), tiles));
    EXPECT_EQ(tiles.size(), CSDKHeatMapLayer::kMaxModels);
}

TEST(SDKHeatMapTiles, PremultipliedPixelsBecomeStraight) {
    uint8_t pixels[] = {128, 64, 0, 128, 10, 20, 30, 0, 255, 255, 255, 255, 200, 0, 0, 100};
    UnpremultiplyPixels(pixels, 4);
    const uint8_t want[] = {255, 127, 0, 128, 10, 20, 30, 0, 255, 255, 255, 255, 255, 0, 0, 100};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pixels[i], want[i]) << i;
    EXPECT_EQ(CSDKHeatMapLayer::TextureBudget(640, 960), 80);
    EXPECT_EQ(CSDKHeatMapLayer::TextureBudget(700, 300), 48);
}

TEST_F(SDKHeatMapLayerTest, EachTileIsAskedForOnceAndDrawnWhereItLies) {
    ASSERT_TRUE(frame.Open(700, 300));
    const CMapStatus status = View();
    layer->MarkForUpdate();
    ASSERT_EQ(layer->UpdateData(status), 1);
    // Tiles are asked for as they are drawn.
    EXPECT_TRUE(source.asked.empty());
    gpu::RgbaImage image = Frame(status);
    EXPECT_EQ(source.asked.size(), 6u);
    for (const auto& [name, times] : source.asked) EXPECT_EQ(times, 1) << name;
    EXPECT_EQ(source.layer, reinterpret_cast<intptr_t>(static_cast<CBaseLayer*>(layer)));
    EXPECT_EQ(source.code, CSDKHeatMapLayer::kRequestCode);
    // The tile under the pixel gives its colour.
    EXPECT_EQ(frame.At(image, 10, 10).r, 40);
    EXPECT_EQ(frame.At(image, 10, 10).g, 60);
    EXPECT_EQ(frame.At(image, 600, 280).r, 120);
    EXPECT_EQ(frame.At(image, 600, 280).g, 120);
    Frame(status);
    for (const auto& [name, times] : source.asked) EXPECT_EQ(times, 1) << name;
    EXPECT_EQ(layer->GetTextureCount(), 6);
    EXPECT_EQ(gate.cleanRequests, 0);

    // Dropped textures are made again on the next frame.
    layer->ReleaseTiles();
    EXPECT_EQ(layer->GetTextureCount(), 0);
    image = Frame(status);
    for (const auto& [name, times] : source.asked) EXPECT_EQ(times, 2) << name;
    EXPECT_EQ(frame.At(image, 600, 280).r, 120);
}

TEST_F(SDKHeatMapLayerTest, ARefusedTileIsAskedForAgainNextFrame) {
    ASSERT_TRUE(frame.Open(700, 300));
    source.refuse = true;
    const CMapStatus status = View();
    layer->MarkForUpdate();
    ASSERT_EQ(layer->UpdateData(status), 1);
    EXPECT_EQ(frame.At(Frame(status), 10, 10).a, 0);
    Frame(status);
    EXPECT_EQ(source.asked["0_0_18"], 2);
    source.refuse = false;
    EXPECT_EQ(frame.At(Frame(status), 10, 10).a, 255);
    EXPECT_EQ(source.asked["0_0_18"], 3);
}

TEST_F(SDKHeatMapLayerTest, TexturesBeyondTheScreensBudgetAskForMessage999) {
    ASSERT_TRUE(frame.Open(700, 300));
    // A 256 x 256 screen allows (4 + 8) x 3 = 36 textures; 7 x 7 tiles hold more.
    CMapStatus status = View(256 * 7, 256 * 7);
    status.winRound = _tavin_vi::CVRect(0, 0, 256, 256);
    layer->MarkForUpdate();
    ASSERT_EQ(layer->UpdateData(status), 1);
    Frame(status);
    EXPECT_EQ(layer->GetTextureCount(), 49);
    EXPECT_GE(gate.cleanRequests, 1);
    layer->ReleaseTiles();
    gate.cleanRequests = 0;
    // Within the budget nothing is asked.
    status = View(256 * 5, 256 * 5);
    status.winRound = _tavin_vi::CVRect(0, 0, 256, 256);
    layer->MarkForUpdate();
    ASSERT_EQ(layer->UpdateData(status), 1);
    Frame(status);
    EXPECT_EQ(layer->GetTextureCount(), 25);
    EXPECT_EQ(gate.cleanRequests, 0);
}
