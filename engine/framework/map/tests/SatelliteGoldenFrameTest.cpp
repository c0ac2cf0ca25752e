// The synthetic city in satellite mode, from the stand-in map server's imagery through the
// query component and the base-map layer, and with the server's heat map over it: golden
// frames.
#include "CityStage.h"

#if CITY_STAGE_AVAILABLE

#include <gtest/gtest.h>

#include "GoldenFrames.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "framework/map/heatmap/HeatmapLayer.h"

namespace {

using maptest::CityStage;

constexpr int kSatelliteWidth = 320;  // imagery compresses poorly: a small frame keeps the references small
constexpr int kSatelliteHeight = 480;
constexpr float kLevel = 16;

class SatelliteFrames : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stage.Open(kSatelliteWidth, kSatelliteHeight)) << stage.Error();
        // Imagery and heat maps come from the same server, through its proxy.
        _tavin_framework::tagMapServerHosts hosts;
        hosts.vectorMap = hosts.satellite = hosts.heatmap = hosts.proxy =
            _tavin_vi::CVString(stage.server().baseUrl().c_str());
        _tavin_framework::CBVDBUrlComposer::SetServerHosts(hosts);
        stage.layer()->SetSatelliteMode(1, 1);
        stage.Look(kLevel);
    }

    CityStage stage{false, true};
};

TEST_F(SatelliteFrames, TheCityFromAbove) {
    ASSERT_TRUE(stage.Converge());
    const gpu::RgbaImage frame = stage.Read();
    EXPECT_TRUE(maptest::MatchesGoldenFrameShownAsDrawn(frame, MIRAVEL_FIXTURES, "city-satellite-level16"));
}

TEST_F(SatelliteFrames, WithTheHeatMapOverIt) {
    using namespace _tavin_framework;
    const LayerHandle handle = stage.control()->AddLayer(nullptr, 6, 500, _tavin_vi::CVString("heatmap"));
    ASSERT_NE(handle, 0);
    stage.control()->SetLayerVisible(handle, 1);
    auto* heat = static_cast<CHeatmapLayer*>(reinterpret_cast<CBaseLayer*>(handle));
    ASSERT_TRUE(stage.Converge());
    // The heat map's own steps until every tile of the view is drawn and faded in.
    ASSERT_TRUE(stage.StepUntilWhole([&] {
        heat->UpdateData(stage.control()->GetRenderMapStatus());
        stage.clock().Advance(CHeatmapLayer::kFadeMs + 1);
        stage.Frame();
        stage.Frame();
        const auto* front = static_cast<const CHeatmapData*>(heat->GetDataControl().GetBuffer(CDataControl::kFront));
        return front && front->pendingIds.GetSize() == 0 && front->entries.GetSize() > 0 &&
               !heat->GetDataControl().IsReady();
    }));
    // Tiles fetched by the last steps fade in too.
    stage.clock().Advance(CHeatmapLayer::kFadeMs + 1);
    stage.Frame();
    stage.Frame();
    const gpu::RgbaImage frame = stage.Read();
    EXPECT_TRUE(maptest::MatchesGoldenFrameShownAsDrawn(frame, MIRAVEL_FIXTURES, "city-satellite-heatmap-level16"));
}

}  // namespace

#endif
