// Ground images on a public map view: the carrier of an overlay, where a positioned image's
// corner lands on the plane, the engine's own ground layer drawing it, icon updates, and the
// engine's answers passed back.
#include <gtest/gtest.h>

#include <bit>

#include "LocationTestSupport.h"
#include "ManagerSrc/TVQNotificationCenter.h"
#include "MapViewSrc/GroundOverlay.h"
#include "OverlaySrc/TVQGroundOverlay.h"
#include "OverlaySrc/TVQOverlayView.h"

namespace {

using sdk::GroundData;
using sdk::GroundOverlay;
using sdk::TVQGroundOverlay;

constexpr double kGroundX = 10000, kGroundY = 20000;

ui::ImagePtr filled(ui::Size size, ui::Color colour) {
    return ui::Image::render(size, 1, true, [&](ui::Context& context) {
        context.setFillColor(colour);
        context.fillRect({0, 0, size.width, size.height});
    });
}

// The control tests' style engine, with the power-of-two texture sizes the ground layer pads
// its images to.
class GroundStyle final : public maptest::FakeStyle {
public:
    void GetPowerOfTwoSize(uint32_t width, uint32_t height, uint32_t* width2, uint32_t* height2) override {
        *width2 = std::bit_ceil(width);
        *height2 = std::bit_ceil(height);
    }
};

class GroundOverlayTest : public sdktest::PublicMapFixture {
protected:
    GroundOverlayTest() {
        // Stubs for every layer but the ground layer: the control makes the engine's own.
        _tavin_vi::CVComServer::InitComServer();
        for (const char* component : {"tavin_map_vbaselayer_0", "tavin_map_vbasepoilayer_0", "tavin_map_vtrafficlayer_0",
                                      "tavin_map_vtrafficeventlayer_0", "tavin_map_vheatmaplayer_0",
                                      "tavin_map_vsdkheatmaplayer_0"})
            _tavin_vi::CVComServer::RegisterComponent(_tavin_vi::CVString(component), maptest::CreateStubLayer);
        _tavin_vi::CVComServer::RegisterComponent(_tavin_vi::CVString("tavin_map_vmapdata_0"),
                                                  maptest::CreateCounted<maptest::FakeDataEngine>);
        _tavin_vi::CVComServer::RegisterComponent(_tavin_vi::CVString("tavin_map_style_0"),
                                                  maptest::CreateCounted<GroundStyle>);
    }
    void SetUp() override {
        map = addPublicMap();
        lookAt(*map->glMapView(), kGroundX, kGroundY, 18);
        refresh(2);
    }
    // Frames and data passes until the pixel at p has the colour (or the patience ends).
    bool waitForColour(ui::Point p, int r, int g, int b) {
        const auto giveUp = std::chrono::steady_clock::now() + maptest::kPatience;
        while (std::chrono::steady_clock::now() < giveUp) {
            ticks.Advance(50);
            refresh();
            const auto pixel = snapshot()->rgbaAt(int(p.x), int(p.y));
            if (std::abs(pixel.r - r) < 8 && std::abs(pixel.g - g) < 8 && std::abs(pixel.b - b) < 8) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    GroundData positioned(float level, ui::Point anchor, ui::Size size = {40, 20}) {
        GroundData data;
        data.isCenter = true;
        data.ptx = int(kGroundX);
        data.pty = int(kGroundY);
        data.level = level;
        data.anchor = anchor;
        data.img = filled(size, ui::Color::withRGB(1, 0, 0));
        data.ID = 77;
        return data;
    }

    std::shared_ptr<sdk::TVQMapView> map;
};

// The corner is the anchor's share of the image's extent at the current level away from the
// position: left of it and below it (the plane's y grows upwards).
TEST_F(GroundOverlayTest, APositionedImageHasItsLowerLeftCornerWhereTheAnchorPutsIt) {
    GroundOverlay ground(*map->glMapView());
    ASSERT_NE(ground.groundLayer(), _tavin_framework::kNoLayer);
    struct Case {
        float level;
        ui::Point anchor;
        double screenScale;
        int dx, dy;
    };
    // On a screen of scale 2 a point is two pixels, two plane units at level 18.
    const Case cases[] = {
        {18, {0.5, 0.5}, 1, -20, -10},    // at its level: half its size
        {16, {0.5, 0.5}, 1, -80, -40},    // two levels above its level: four times its size
        {18, {0, 1}, 1, 0, 0},            // anchored at its lower-left corner
        {18, {1, 0}, 1, -40, -20},        // anchored at its upper-right corner
        {19, {0.5, 0.5}, 1, -10, -5},     // a level below its level: half its size
        {18, {0.5, 0.5}, 2, -40, -20},    // at its level on a retina screen: half its point size
        {16, {0.5, 0.5}, 2, -160, -80},   // and two levels above it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << ", scale " << c.screenScale);
        ui::Screen::setMain({320, 480}, c.screenScale);
        GroundData data = positioned(c.level, c.anchor);
        ASSERT_TRUE(ground.addGroundData(&data, false));
        ui::Screen::setMain({320, 480}, 1);
        EXPECT_NEAR(data.left, kGroundX + c.dx, 1);
        EXPECT_NEAR(data.bottom, kGroundY + c.dy, 1);
        EXPECT_TRUE(ground.removeGroundData(data.ID));
    }
    EXPECT_FALSE(ground.addGroundData(nullptr, false));
}

TEST_F(GroundOverlayTest, APositionedImageShowsInAFrameAtItsPlace) {
    GroundOverlay ground(*map->glMapView());
    GroundData data = positioned(18, {0.5, 0.5});
    ASSERT_TRUE(ground.addGroundData(&data, false));
    // 40 x 20 points centred on the view's centre (160, 240).
    ASSERT_TRUE(waitForColour({160, 240}, 255, 0, 0)) << "the image was not drawn";
    const auto image = snapshot();
    for (ui::Point inside : {ui::Point{142, 232}, {177, 232}, {142, 248}, {177, 248}})
        EXPECT_EQ(image->rgbaAt(int(inside.x), int(inside.y)).r, 255) << inside.x << "," << inside.y;
    for (ui::Point outside : {ui::Point{137, 240}, {183, 240}, {160, 227}, {160, 253}})
        EXPECT_NE(image->rgbaAt(int(outside.x), int(outside.y)).r, 255) << outside.x << "," << outside.y;
}

TEST_F(GroundOverlayTest, OverlaysOfTheMapViewAreDrawnAndUpdatedWhenTheirIconChanges) {
    // A rectangle 60 x 40 plane units (pixels at level 18) right of and above the centre.
    sdk::TVQCoordinateBounds bounds{coordinateOf(kGroundX + 80, kGroundY + 60), coordinateOf(kGroundX + 20, kGroundY + 20)};
    auto overlay = TVQGroundOverlay::groundOverlayWithBounds(bounds, filled({8, 8}, ui::Color::withRGB(0, 1, 0)));
    ASSERT_EQ(overlay->points().size(), 4u);
    const auto box = overlay->boundingMapRect();
    const auto nw = _tavin_framework::CoordinateToMapPoint(coordinateOf(kGroundX + 20, kGroundY + 60));
    EXPECT_NEAR(box.x, nw.x, 1);
    EXPECT_NEAR(box.y, nw.y, 1);
    EXPECT_NEAR(box.width, 60, 1);
    EXPECT_NEAR(box.height, 40, 1);

    ASSERT_TRUE(map->addGround(overlay));
    EXPECT_FALSE(map->addGround(overlay)) << "already shown";
    ASSERT_TRUE(waitForColour({160 + 50, 240 - 40}, 0, 255, 0));
    EXPECT_NE(snapshot()->rgbaAt(160 + 50, 240 - 15).g, 255);

    int updates = 0;
    auto token = sdk::TVQNotificationCenter::sharedInstance().defaultCenter().addObserver(
        sdk::kTVQGroundOverlayUpdate, overlay.get(), [&](const foundation::Notification&) { ++updates; });
    overlay->setIcon(overlay->icon());
    EXPECT_EQ(updates, 0) << "the same icon";
    overlay->setIcon(filled({8, 8}, ui::Color::withRGB(0, 0, 1)));
    EXPECT_EQ(updates, 1);
    ASSERT_TRUE(waitForColour({160 + 50, 240 - 40}, 0, 0, 255)) << "the new icon was not drawn";

    ASSERT_TRUE(map->removeGround(overlay));
    EXPECT_FALSE(map->removeGround(overlay));
    EXPECT_TRUE(waitForColour({160 + 50, 240 - 40}, 245, 242, 240)) << "the image stayed";
}

// Hands out a plain view for ground overlays once told to.
struct GroundViewDelegate : sdk::TVQMapViewDelegate {
    std::shared_ptr<sdk::TVQOverlayView> viewForOverlay(sdk::TVQMapView&, const std::shared_ptr<sdk::TVQOverlay>& overlay) override {
        ++asked;
        return givesViews ? std::make_shared<sdk::TVQOverlayView>(overlay) : nullptr;
    }
    bool givesViews = false;
    int asked = 0;
};

// Added like any overlay, a ground image is laid on the ground when the delegate gives it a view
// (which stays out of the view tree: the engine draws the image), and leaves with the overlay.
TEST_F(GroundOverlayTest, AGroundOverlayInTheOverlayListIsLaidOnTheGroundOnceItHasAView) {
    auto delegate = std::make_shared<GroundViewDelegate>();
    map->setDelegate(delegate);
    sdk::TVQCoordinateBounds bounds{coordinateOf(kGroundX + 80, kGroundY + 60), coordinateOf(kGroundX + 20, kGroundY + 20)};
    auto overlay = TVQGroundOverlay::groundOverlayWithBounds(bounds, filled({8, 8}, ui::Color::withRGB(0, 1, 0)));
    map->addOverlay(overlay);
    refresh(2);
    EXPECT_GE(delegate->asked, 1);
    EXPECT_EQ(map->viewForOverlay(overlay), nullptr);
    EXPECT_FALSE(map->removeGround(overlay)) << "not laid without a view";

    delegate->givesViews = true;
    map->refresh();
    refresh(2);
    const auto view = map->viewForOverlay(overlay);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->superview(), nullptr);
    ASSERT_TRUE(waitForColour({160 + 50, 240 - 40}, 0, 255, 0)) << "the image was not drawn";
    const int asked = delegate->asked;
    map->refresh();
    refresh(2);
    EXPECT_EQ(delegate->asked, asked) << "in sight wherever the map looks: the view is kept";

    map->removeOverlay(overlay);
    EXPECT_EQ(map->viewForOverlay(overlay), nullptr);
    EXPECT_TRUE(waitForColour({160 + 50, 240 - 40}, 245, 242, 240)) << "the image stayed";
    EXPECT_FALSE(map->removeGround(overlay)) << "already gone from the ground";
}

TEST_F(GroundOverlayTest, CarriersTakeTheirPlaceFromTheOverlayAndIdsAreUnique) {
    const auto at = coordinateOf(kGroundX, kGroundY);
    auto a = TVQGroundOverlay::groundOverlayWithPosition(at, 16.5, {0.25, 0.75}, filled({4, 4}, ui::Color::withRGB(1, 0, 0)));
    auto b = TVQGroundOverlay::groundOverlayWithPosition(at, 16.5, {0.25, 0.75}, a->icon());
    EXPECT_NE(a->groundId(), b->groundId());
    const GroundData data = GroundOverlay::carrierOf(*a);
    EXPECT_TRUE(data.isCenter);
    EXPECT_NEAR(data.ptx, kGroundX, 1);
    EXPECT_NEAR(data.pty, kGroundY, 1);
    EXPECT_EQ(data.anchor, (ui::Point{0.25, 0.75}));
    EXPECT_FLOAT_EQ(data.level, 16.5f);
    EXPECT_EQ(data.ID, a->groundId());

    auto bounded = TVQGroundOverlay::groundOverlayWithBounds({coordinateOf(kGroundX + 80, kGroundY + 60), coordinateOf(kGroundX, kGroundY)}, a->icon());
    const GroundData box = GroundOverlay::carrierOf(*bounded);
    EXPECT_FALSE(box.isCenter);
    EXPECT_NEAR(box.leftbottomX, kGroundX, 1);
    EXPECT_NEAR(box.rightTopY, kGroundY + 60, 1);

    // Two overlays of one image are two overlays: removing one leaves the other.
    ASSERT_TRUE(map->addGround(a));
    ASSERT_TRUE(map->addGround(b));
    EXPECT_TRUE(map->removeGround(a));
    EXPECT_TRUE(map->removeGround(b));
}

TEST_F(GroundOverlayTest, TheEngineAnswersAreReportedAndAGoneLayerIsNotCalled) {
    auto ground = std::make_unique<GroundOverlay>(*map->glMapView());
    EXPECT_FALSE(ground->removeGroundData(12345)) << "no such image";
    GroundData data = positioned(18, {0.5, 0.5});
    data.ID = 5;
    EXPECT_FALSE(ground->updateGroundData(data)) << "nothing to update";
    ASSERT_TRUE(ground->addGroundData(&data, false));
    EXPECT_TRUE(ground->updateGroundData(data));

    const _tavin_framework::LayerHandle gone = ground->groundLayer();
    EXPECT_TRUE(ground->removeGroundlayer());
    EXPECT_EQ(ground->groundLayer(), _tavin_framework::kNoLayer);
    // The control takes no bundle for a layer it no longer lists (and frees its pixels).
    _tavin_vi::CVBundle stale;
    stale.SetHandle(_tavin_vi::CVString("groundaddr"), static_cast<unsigned long>(gone));
    stale.SetInt(_tavin_vi::CVString("id"), 5);
    stale.SetHandle(_tavin_vi::CVString("imgdata"),
                    reinterpret_cast<unsigned long>(_tavin_vi::CVMem::Allocate(16, V_FILE_LINE)));
    EXPECT_EQ(control(*map->glMapView())->AddGroundData(stale), 0);
    EXPECT_EQ(control(*map->glMapView())->RemoveGroundData(stale), 0);
    EXPECT_FALSE(ground->removeGroundlayer());
    EXPECT_FALSE(ground->addGroundData(&data, false));
    EXPECT_FALSE(ground->removeGroundData(5));
}

}  // namespace
