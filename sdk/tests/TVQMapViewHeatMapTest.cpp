// The public map view drawing a user heat map with the engine's own tile layer, in real
// headless frames: the node's tile shows in the last colour of the map where the node lies,
// the engine's call to clean (message 999) makes the tiles again, and removal clears them.
#include <gtest/gtest.h>

#include <chrono>
#include <bit>
#include <functional>

#include <testkit/Patience.h>

#include "AnnotationTestSupport.h"
#include "HeatMapSrc/QXHeatMapOverlay.h"
#include "HeatMapTestSupport.h"
#include "MapViewSrc/TVQMapView.h"
#include "MapViewTestSupport.h"
#include "framework/map/control/LayerKinds.h"
#include "framework/map/heatmap/SDKHeatMapLayer.h"
#include "framework/map/sdkutil/SDKMapGeometry.h"
#include "vi/vos/vsi/posix/VMsg.h"

using namespace sdk;
using _tavin_vi::CVString;

namespace {

constexpr CLLocationCoordinate2D kNode{39.915, 116.404};

// The style engine's stand-in with the one answer the tile layer needs of it: the
// power-of-two texture size of a picture.
class TileStyle final : public maptest::Counted<TileStyle, maptest::NullStyle> {
public:
    int OpenPack(const CVString&, const CVString&) override { return 1; }
    int LoadStyles() override { return 1; }
    void GetPowerOfTwoSize(uint32_t w, uint32_t h, uint32_t* w2, uint32_t* h2) override {
        *w2 = std::bit_ceil(w);
        *h2 = std::bit_ceil(h);
    }
};

class TVQMapViewHeatMapTest : public sdktest::MapViewFixture {
protected:
    TVQMapViewHeatMapTest() {
        // Stub layers and engine stand-ins as the other map view tests have them, but the
        // engine's own tile layer under "tile" and a style that sizes its textures.
        _tavin_vi::CVComServer::InitComServer();
        for (const char* component :
             {"tavin_map_vbaselayer_0", "tavin_map_vbasepoilayer_0", "tavin_map_vtrafficlayer_0",
              "tavin_map_vtrafficeventlayer_0", "tavin_map_vheatmaplayer_0", "tavin_map_vgroundlayer_0"})
            _tavin_vi::CVComServer::RegisterComponent(CVString(component), maptest::CreateStubLayer);
        _tavin_vi::CVComServer::RegisterComponent(
            CVString("tavin_map_vsdkheatmaplayer_0"),
            _tavin_framework::CreateLayerInstance<_tavin_framework::CSDKHeatMapLayer>);
        _tavin_vi::CVComServer::RegisterComponent(CVString("tavin_map_vmapdata_0"),
                                                  maptest::CreateCounted<maptest::FakeDataEngine>);
        _tavin_vi::CVComServer::RegisterComponent(CVString("tavin_map_style_0"),
                                                  maptest::CreateCounted<TileStyle>);
        sdktest::installSdkImages(home);
    }
    ~TVQMapViewHeatMapTest() override {
        if (map) map->removeFromSuperview();
        map.reset();
        loop.loop().runUntilIdle();
    }

    // A map view in the window at level 18, the node at its centre.
    void addMap() {
        map = TVQMapView::create(kViewFrame);
        window->addSubview(map);
        startMapView(*map->glMapView(), kViewFrame);
        const auto plane = _tavin_framework::GeoToPlane(kNode.longitude, kNode.latitude);
        lookAt(*map->glMapView(), plane.x, plane.y, 18);
        refresh(2);
    }
    _tavin_framework::CSDKHeatMapLayer& tileLayer() {
        auto* control = MapViewFixture::control(*map->glMapView());
        auto* layer = reinterpret_cast<_tavin_framework::CBaseLayer*>(control->FindLayerByName(CVString("tile")));
        return *dynamic_cast<_tavin_framework::CSDKHeatMapLayer*>(layer);
    }
    // Frames (and the layer's refresh clock) go on until done() holds; false when the patience
    // runs out first (a hang, not a wait).
    bool refreshUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + testkit::duration();
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            ticks.Advance(16);
            refresh();
        }
        return true;
    }
    // The map's last frame as the engine drew it (the window shows it with the frame's own
    // alpha, which blending lowers where tiles lie).
    ui::ImagePtr mapFrame() { return map->glMapView()->eaglMapView()->frameImage(); }
    ui::Point nodePoint() { return map->convertCoordinateToPoint(kNode, nullptr); }

    std::shared_ptr<TVQMapView> map;
};

// The pixel `over` with the premultiplied colour on top, as the layer blends its tiles.
ui::Image::Rgba blended(const std::vector<uint8_t>& colour, ui::Image::Rgba over) {
    auto mix = [&](uint8_t top, uint8_t below) { return uint8_t(top + below * (255 - colour[3]) / 255); };
    return {mix(colour[0], over.r), mix(colour[1], over.g), mix(colour[2], over.b), 255};
}

void expectNear(ui::Image::Rgba got, ui::Image::Rgba want) {
    EXPECT_NEAR(got.r, want.r, 4);
    EXPECT_NEAR(got.g, want.g, 4);
    EXPECT_NEAR(got.b, want.b, 4);
}

}  // namespace

TEST_F(TVQMapViewHeatMapTest, TilesShowWhereTheNodeLiesAreMadeAgainAfterACleanAndGoWithTheHeatMap) {
    addMap();
    const ui::Point at = nodePoint();
    const int nx = int(at.x), ny = int(at.y);
    ASSERT_NEAR(nx, 160, 1);
    ASSERT_NEAR(ny, 240, 1);
    const auto bare = mapFrame();
    const auto under = bare->rgbaAt(nx, ny), away = bare->rgbaAt(nx - 80, ny);

    QXColorMap colorMap;
    TVQGradient().generateColorMap(0.6, &colorMap);
    const auto hottest = blended(sdk::testing::premultiplied(colorMap[999]), under);

    TVQHeatMap heatMap;
    heatMap.mData = {TVQHeatMapNode{kNode, 1}};
    map->addHeatMap(heatMap);
    auto& layer = tileLayer();
    ASSERT_TRUE(refreshUntil([&] { return layer.GetTextureCount() > 0; }));
    refresh(2);
    {
        SCOPED_TRACE("added");
        const auto shot = mapFrame();
        expectNear(shot->rgbaAt(nx, ny), hottest);
        expectNear(shot->rgbaAt(nx - 80, ny), away);
    }

    // The engine's call to clean: its textures go and every tile is made again.
    QXHeatMapService& service = *map->heatMapOverlay()->heatMapService();
    _tavin_vi::CVMsg::PostMessage(999, 0, 0, MapViewFixture::control(*map->glMapView()));
    loop.loop().runUntilIdle();
    EXPECT_EQ(layer.GetTextureCount(), 0);
    EXPECT_TRUE(service.heatMapProcessKey().empty());
    // The engine posts it while it draws; here the map stands still, so a frame is asked for.
    map->refresh();
    ASSERT_TRUE(refreshUntil([&] { return layer.GetTextureCount() > 0; }));
    refresh(2);
    {
        SCOPED_TRACE("made again");
        expectNear(mapFrame()->rgbaAt(nx, ny), hottest);
    }

    map->removeHeatMap();
    refresh(2);
    EXPECT_EQ(layer.GetTextureCount(), 0);
    {
        SCOPED_TRACE("removed");
        expectNear(mapFrame()->rgbaAt(nx, ny), under);
    }
}
