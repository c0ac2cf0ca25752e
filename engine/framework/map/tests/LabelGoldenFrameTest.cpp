// The synthetic city with its labels, the whole way from the stand-in map server: the city
// stage of the base-map frames with the POI label layer added as the map controller adds it
// (shown, laid out once the view stood still for 100 ms). Golden frames of the base map's
// views with their place names, street names and shields, read by eye when they are written;
// and no two labels of a frame overlap, by the boxes the layout placed.
#include "CityStage.h"

#if CITY_STAGE_AVAILABLE

#include <gtest/gtest.h>

#include "GoldenFrames.h"
#include "PoiLabelTestSupport.h"
#include "framework/map/labels/PoiMarkLayer.h"

namespace {

using _tavin_framework::CPoiMarkLayer;
using maptest::CityStage;

constexpr int kGoldenWidth = 640;
constexpr int kGoldenHeight = 960;

struct LabelCase {
    const char* name;
    float level;
    double dx, dy;  // from the town's centre, plane units
    float overlook;
    int points, lines;  // at least this many labels of each kind
};

class CityLabelFrames : public testing::TestWithParam<LabelCase> {};

TEST_P(CityLabelFrames, TheCityWithItsLabelsMatchesItsReference) {
    const LabelCase& c = GetParam();
    CityStage stage;
    ASSERT_TRUE(stage.Open(kGoldenWidth, kGoldenHeight));
    auto* poi = static_cast<CPoiMarkLayer*>(reinterpret_cast<_tavin_framework::CBaseLayer*>(
        stage.control()->AddLayer(nullptr, CPoiMarkLayer::kReloadAtRest, 100, _tavin_vi::CVString("mappoi"))));
    ASSERT_NE(poi, nullptr);
    stage.Look(c.level, CityStage::kTownX + c.dx, CityStage::kTownY + c.dy, c.overlook);
    ASSERT_TRUE(stage.Converge());

    // With every block at hand, labels are laid out anew: a refresh at once, a full layout
    // once the view has stood still for the refresh period.
    poi->MarkForUpdate();
    for (int step = 0; step < 4; ++step) {
        stage.clock().Advance(CityStage::kDataStepMs + 1);
        poi->UpdateData(stage.control()->GetRenderMapStatus());
        stage.Frame();
    }
    ASSERT_EQ(poi->GetUpdateState(), 0u);
    ASSERT_FALSE(poi->GetDataControl().IsReady());
    // Frames until every label's textures are made.
    for (int frame = 0; frame < 4; ++frame) stage.Frame();

    const auto* shown = poi->GetDrawnData();
    ASSERT_NE(shown, nullptr);
    EXPECT_GE(shown->PointCount(), c.points);
    EXPECT_GE(shown->LineCount(), c.lines);
    EXPECT_EQ(maptest::OverlappingBoxes(*shown), "");
    const gpu::RgbaImage frame = stage.Read();
    EXPECT_TRUE(maptest::MatchesGoldenFrameShownAsDrawn(frame, MIRAVEL_FIXTURES, c.name));
}

INSTANTIATE_TEST_SUITE_P(City, CityLabelFrames,
                         testing::Values(LabelCase{"city-labels-level12", 12, 0, 0, 0, 1, 1},
                                         LabelCase{"city-labels-level14", 14, 0, 0, 0, 3, 3},
                                         LabelCase{"city-labels-level16", 16, 4000, -4000, 0, 3, 3},
                                         LabelCase{"city-labels-level17", 17, 0, 0, 0, 2, 3},
                                         LabelCase{"city-labels-level18-tilted", 18, 250, 250, -45, 0, 2}),
                         [](const testing::TestParamInfo<LabelCase>& info) {
                             return maptest::GoldenTestName(info.param.name);
                         });

}  // namespace

#endif
