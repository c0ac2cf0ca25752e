// The synthetic city drawn the whole way, from the stand-in map server through the query
// component, the base-map layer and the map control into an offscreen frame: golden frames
// at levels 12, 16 and 18 (tilted, buildings in 3-D), and loading from an empty cache.
#include "CityStage.h"

#if CITY_STAGE_AVAILABLE

#include <gtest/gtest.h>

#include "GoldenFrames.h"

namespace {

using maptest::CityStage;

constexpr int kWidth = 640;
constexpr int kHeight = 960;

struct GoldenCase {
    const char* name;
    float level;
    double dx, dy;  // from the town's centre, plane units
    float overlook;
    float rotation;
};

class BaseMapGoldenFrames : public testing::TestWithParam<GoldenCase> {};

TEST_P(BaseMapGoldenFrames, TheCityMatchesItsReference) {
    const GoldenCase& c = GetParam();
    CityStage stage;
    ASSERT_TRUE(stage.Open(kWidth, kHeight));
    stage.Look(c.level, CityStage::kTownX + c.dx, CityStage::kTownY + c.dy, c.overlook, c.rotation);
    ASSERT_TRUE(stage.Converge(400));
    EXPECT_TRUE(maptest::MatchesGoldenFrame(stage.Read(), MIRAVEL_FIXTURES, c.name));
}

INSTANTIATE_TEST_SUITE_P(City, BaseMapGoldenFrames,
                         testing::Values(GoldenCase{"city-level12", 12, 0, 0, 0, 0},
                                         GoldenCase{"city-level16", 16, 4000, -4000, 0, 0},
                                         GoldenCase{"city-level18-tilted", 18, 250, 250, -45, 0}),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             return maptest::GoldenTestName(info.param.name);
                         });

}  // namespace

#endif
