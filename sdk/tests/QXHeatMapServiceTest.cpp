// The tile service and overlay with their serial queue, driven through the tile
// callback by a stand-in of the engine's tile layer: tiles of a view, hand-over once,
// cleaning, and removing or replacing a heat map while jobs run.
#include "HeatMapSrc/QXHeatMapService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "HeatMapSrc/HeatMapValidation.h"
#include "HeatMapSrc/QXHeatMapOverlay.h"
#include "HeatMapTestSupport.h"
#include "foundation/MainLoop.h"
#include "foundation/NotificationCenter.h"
#include "vi/vos/VGlobalInit.h"

using namespace sdk;
using sdk::testing::pumpUntil;
using sdk::testing::StubTileLayer;

namespace {

constexpr int kZoom = 18;

TVQHeatMapNode nodeAt(double x, double y, double intensity = 1) { return {{y, x}, intensity}; }

// A description already in plane coordinates, as the service receives it.
std::shared_ptr<TVQHeatMap> planeHeatMap(std::vector<TVQHeatMapNode> nodes, int radius = 10) {
    auto h = std::make_shared<TVQHeatMap>();
    h->mRadius = radius;
    h->mData = std::move(nodes);
    return h;
}

// Nodes spread evenly over a square of plane units.
std::vector<TVQHeatMapNode> spreadOver(double left, double bottom, double side, int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> offset(0, side);
    std::vector<TVQHeatMapNode> nodes;
    for (int i = 0; i < count; ++i) nodes.push_back(nodeAt(left + offset(random), bottom + offset(random)));
    return nodes;
}

// A map view's part: the overlay, and the view's answer to the service's notification.
class HeatMapServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(_tavin_vi::V_GlobalInit(), 1); }

    void makeOverlay() {
        overlay = std::make_unique<QXHeatMapOverlay>(layer, center);
        updates = center.addObserver(QXHeatMapService::kUpdateNotification, nullptr,
                                     [this](const foundation::Notification& n) {
                                         ++notifications;
                                         if (overlay && n.sender == overlay->heatMapService().get())
                                             overlay->updateHeatMapLayer();
                                     });
    }

    void addHeatMap(std::shared_ptr<TVQHeatMap> description) {
        service().setHeatMapDataInfo(std::move(description));
        service().initHeatMapData();
    }

    QXHeatMapService& service() { return *overlay->heatMapService(); }

    bool processKeysAllMade() {
        const auto& keys = service().heatMapProcessKey();
        return std::all_of(keys.begin(), keys.end(), [](const auto& entry) { return entry.second == 1; });
    }

    foundation::MainLoop mainLoop;
    foundation::NotificationCenter center;
    StubTileLayer layer;
    std::unique_ptr<QXHeatMapOverlay> overlay;
    foundation::ObserverToken updates;
    int notifications = 0;
};

const std::vector<std::string> kSixTiles = {"0_0_18", "1_0_18", "2_0_18", "0_1_18", "1_1_18", "2_1_18"};

}  // namespace

TEST_F(HeatMapServiceTest, AViewOf700By300AtZoom18GetsItsSixTilesOnce) {
    makeOverlay();
    EXPECT_EQ(layer.addedName, "tile");
    EXPECT_EQ(layer.addedFlags, 6);
    EXPECT_EQ(layer.addedRefreshMs, 500);
    EXPECT_EQ(layer.visible, 1);
    EXPECT_EQ(overlay->uHeatMaplayerID(), StubTileLayer::kHandle);

    std::vector<TVQHeatMapNode> nodes;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) nodes.push_back(nodeAt(x * 256 + 128.5, y * 256 + 128.5));
    addHeatMap(planeHeatMap(nodes));

    // Before the nodes are indexed the callback answers nothing and queues nothing.
    EXPECT_EQ(layer.frame(0, 0, 700, 300, kZoom), kSixTiles);
    EXPECT_TRUE(service().heatMapProcessKey().empty());
    layer.visible = 0;
    ASSERT_TRUE(pumpUntil([&] { return service().isDataBuildSuccess(); }));
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(layer.visible, 1);  // the view showed the layer again
    ASSERT_NE(service().quadTree(), nullptr);

    // The first frame queues the six; asking again before they are made queues nothing more.
    EXPECT_EQ(layer.frame(0, 0, 700, 300, kZoom), kSixTiles);
    EXPECT_TRUE(layer.textures.empty());
    layer.frame(0, 0, 700, 300, kZoom);
    EXPECT_EQ(service().heatMapProcessKey().size(), 6u);
    // A seventh tile queued last finishes last: by then every earlier job has reported.
    layer.frame(256 * 9, 256 * 9, 256 * 9 + 1, 256 * 9 + 1, kZoom);
    ASSERT_TRUE(pumpUntil([&] { return service().heatMapProcessKey().at("9#9#18") == 1; }));
    EXPECT_EQ(notifications, 1 + 7);
    EXPECT_TRUE(processKeysAllMade());
    EXPECT_EQ(service().getTileFromCahce("9#9#18"), nullptr);  // no node near it: nothing cached

    // Every tile is handed over once; the layer then holds all six and asks for none.
    for (int frame = 0; frame < 3 && layer.textures.size() < 6; ++frame) layer.frame(0, 0, 700, 300, kZoom);
    ASSERT_EQ(layer.textures.size(), 6u);
    for (const std::string& name : kSixTiles) {
        ASSERT_TRUE(layer.textures.count(name)) << name;
        EXPECT_EQ(layer.textures[name].size(), 256u * 256 * 4);
    }
    EXPECT_EQ(service().heatMapTileCache().count(), 0u);
    EXPECT_TRUE(layer.frame(0, 0, 700, 300, kZoom).empty());

    // Message 999: the textures go and every tile is made again on request.
    overlay->heatMapNeedClean();
    EXPECT_EQ(layer.clears, 1);
    EXPECT_TRUE(service().heatMapProcessKey().empty());
    EXPECT_EQ(layer.frame(0, 0, 700, 300, kZoom), kSixTiles);
    ASSERT_TRUE(pumpUntil([&] { return processKeysAllMade(); }));
    layer.frame(0, 0, 700, 300, kZoom);
    EXPECT_EQ(layer.textures.size(), 6u);
}

TEST_F(HeatMapServiceTest, ASingleNodeIsDrawnInTheLastColourUnderIt) {
    makeOverlay();
    TVQHeatMap description;
    description.mData = {TVQHeatMapNode{{39.915, 116.404}, 1}};
    const auto copy = checkHeatMapInputValid(description);
    ASSERT_NE(copy, nullptr);
    addHeatMap(copy);
    ASSERT_TRUE(pumpUntil([&] { return service().isDataBuildSuccess(); }));

    const double x = copy->mData[0].pt.longitude, y = copy->mData[0].pt.latitude;
    const int tileX = int(x / 256), tileY = int(y / 256);
    const int u = int(x - (tileX * 256.0 - 10)) - 10;
    const int v = int((tileY + 1) * 256.0 + 10 - y) - 10;
    const int64_t left = int64_t(tileX) * 256, bottom = int64_t(tileY) * 256;
    char name[48];
    std::snprintf(name, sizeof name, "%d_%d_18", tileX, tileY);

    layer.frame(left, bottom, left + 256, bottom + 256, kZoom);
    ASSERT_TRUE(pumpUntil([&] { return processKeysAllMade(); }));
    layer.frame(left, bottom, left + 256, bottom + 256, kZoom);
    ASSERT_TRUE(layer.textures.count(name));

    QXColorMap colorMap;
    TVQGradient().generateColorMap(0.6, &colorMap);
    const uint8_t* pixel = layer.textures[name].data() + 4 * (size_t(v) * 256 + size_t(u));
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), sdk::testing::premultiplied(colorMap[999]));
}

// The first tile of a zoom makes the zoom's cell sums (its nodes crowd a few cells here), the
// serial queue's work: the frame that asks for it on the main thread goes on without it, and
// the tile is handed over to a later frame.
TEST_F(HeatMapServiceTest, TheFirstTileOfAZoomIsMadeOffTheMainThread) {
    makeOverlay();
    addHeatMap(planeHeatMap(spreadOver(256 * 4 + 100, 256 * 4 + 100, 50, 40000, 3)));
    ASSERT_TRUE(pumpUntil([&] { return service().isDataBuildSuccess(); }));
    EXPECT_EQ(layer.frame(256 * 4, 256 * 4, 256 * 5, 256 * 5, kZoom), std::vector<std::string>{"4_4_18"});
    EXPECT_TRUE(layer.textures.empty());
    EXPECT_EQ(service().heatMapProcessKey().at("4#4#18"), 0);
    ASSERT_TRUE(pumpUntil([&] { return processKeysAllMade(); }));
    layer.frame(256 * 4, 256 * 4, 256 * 5, 256 * 5, kZoom);
    EXPECT_EQ(layer.textures.count("4_4_18"), 1u);
}

TEST_F(HeatMapServiceTest, RemovingTheHeatMapWhileTilesAreMadeIsSafe) {
    makeOverlay();
    // Enough nodes and a wide radius that jobs are still running when the map goes.
    const auto nodes = spreadOver(0, 0, 256 * 8, 60000, 1);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        addHeatMap(planeHeatMap(nodes, 50));
        ASSERT_TRUE(pumpUntil([&] { return service().isDataBuildSuccess(); }));
        EXPECT_EQ(layer.frame(0, 0, 256 * 8, 256 * 8, kZoom).size(), 64u);
        if (round % 2) pumpUntil([&] { return service().heatMapTileCache().count() > 0; });

        overlay->removeHeatMapLayer();
        EXPECT_EQ(layer.visible, 0);
        EXPECT_FALSE(service().isDataBuildSuccess());
        EXPECT_EQ(service().heatMapDataInfo(), nullptr);
        EXPECT_EQ(service().quadTree(), nullptr);

        // Late answers of the removed map change nothing and nothing more is handed over.
        const int seen = notifications;
        for (int i = 0; i < 20; ++i) foundation::RunLoop::main().run(foundation::kDefaultRunLoopMode, 0.005, true);
        EXPECT_EQ(notifications, seen);
        EXPECT_TRUE(service().heatMapProcessKey().empty());
        EXPECT_EQ(service().heatMapTileCache().count(), 0u);
        layer.textures.clear();
        layer.frame(0, 0, 256 * 8, 256 * 8, kZoom);
        EXPECT_TRUE(layer.textures.empty());
    }
    // The overlay, its service and queue go while jobs of a fresh map are still queued.
    addHeatMap(planeHeatMap(nodes, 50));
    ASSERT_TRUE(pumpUntil([&] { return service().isDataBuildSuccess(); }));
    layer.frame(0, 0, 256 * 8, 256 * 8, kZoom);
    overlay.reset();
    for (int i = 0; i < 20; ++i) foundation::RunLoop::main().run(foundation::kDefaultRunLoopMode, 0.005, true);
    layer.textures.clear();
    layer.frame(0, 0, 256 * 8, 256 * 8, kZoom);  // the callback finds no overlay of the layer
    EXPECT_TRUE(layer.textures.empty());
}

TEST_F(HeatMapServiceTest, OnlyTheLatestHeatMapCompletes) {
    makeOverlay();
    // The first map's build is still running (or queued) when the second replaces it.
    addHeatMap(planeHeatMap(spreadOver(0, 0, 256 * 4, 200000, 2)));
    addHeatMap(planeHeatMap({nodeAt(5000.5, 5000.5)}));
    ASSERT_TRUE(pumpUntil([&] { return service().isDataBuildSuccess(); }));
    ASSERT_NE(service().quadTree(), nullptr);
    EXPECT_EQ(service().quadTree()->pointsInBound(QXBounds{{1e6, 1e6}, {-1e6, -1e6}}).size(), 1u);

    // A tile of the first map is not drawn; the second map's node is.
    layer.frame(0, 0, 256, 256, kZoom);
    layer.frame(256 * 19, 256 * 19, 256 * 20, 256 * 20, kZoom);
    ASSERT_TRUE(pumpUntil([&] { return service().heatMapProcessKey().size() == 2 && processKeysAllMade(); }));
    EXPECT_EQ(notifications, 1 + 2);  // one build and two tiles: the first build never reported
    layer.frame(0, 0, 256, 256, kZoom);
    layer.frame(256 * 19, 256 * 19, 256 * 20, 256 * 20, kZoom);
    EXPECT_EQ(layer.textures.count("0_0_18"), 0u);
    EXPECT_EQ(layer.textures.count("19_19_18"), 1u);
}

TEST_F(HeatMapServiceTest, NoNodesBuildsNothing) {
    makeOverlay();
    sdk::testing::LogCatcher log;
    addHeatMap(planeHeatMap({}));
    EXPECT_EQ(log.lines, std::vector<std::string>{"_quadtreeBounds==nil"});
    EXPECT_FALSE(service().isDataBuildSuccess());
    layer.frame(0, 0, 700, 300, kZoom);
    EXPECT_TRUE(service().heatMapProcessKey().empty());
    EXPECT_EQ(service().getTileWithX(0, 0, kZoom), nullptr);
}
