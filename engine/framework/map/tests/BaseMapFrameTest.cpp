// The synthetic city drawn the whole way, from the stand-in map server through the query
// component, the base-map layer and the map control into an offscreen frame: golden frames
// at levels 12, 14, 16 and 18 (tilted, buildings in 3-D), the major road on top wherever
// roads cross, and loading from an empty cache.
#include "CityStage.h"

#if CITY_STAGE_AVAILABLE

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "GoldenFrames.h"
#include "framework/data/query/BVDEQuery.h"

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
    uint32_t fullColour = 0;  // 0xRRGGBB a line of the frame is drawn in at full strength (0: none)
    int fullColourPixels = 0;  // at least this many pixels of it
    int roadCrossings = 0;     // at least this many crossings of a minor and a major road in sight
};

// Pixels of the frame within a few steps of colour in every channel.
int PixelsNear(const gpu::RgbaImage& frame, uint32_t colour) {
    const int want[3] = {int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF), int(colour & 0xFF)};
    int count = 0;
    for (size_t i = 0; i + 3 < frame.pixels.size(); i += 4) {
        bool near = true;
        for (size_t c = 0; c < 3; ++c) near = near && std::abs(int(frame.pixels[i + c]) - want[c]) <= 6;
        count += near ? 1 : 0;
    }
    return count;
}

using Point = std::pair<double, double>;

// Where segments a-b and c-d cross, if they do.
std::optional<Point> Crossing(Point a, Point b, Point c, Point d) {
    const double rx = b.first - a.first, ry = b.second - a.second, sx = d.first - c.first, sy = d.second - c.second;
    const double denominator = rx * sy - ry * sx;
    if (std::fabs(denominator) < 1e-9) return std::nullopt;
    const double t = ((c.first - a.first) * sy - (c.second - a.second) * sx) / denominator;
    const double u = ((c.first - a.first) * ry - (c.second - a.second) * rx) / denominator;
    if (t < 0 || t > 1 || u < 0 || u > 1) return std::nullopt;
    return Point{a.first + t * rx, a.second + t * ry};
}

// Crossings of a street or lane with a main street or an expressway, told apart by the colour
// of the frame's pixel at the crossing: the white body of the minor road, or the yellow or
// orange one of the major road. Crossings under other pixels (a casing, a blend) count in neither.
struct RoadCrossings {
    int minorOnTop = 0;
    int majorOnTop = 0;
};

RoadCrossings CountRoadCrossings(CityStage& stage, const gpu::RgbaImage& frame, const GoldenCase& c) {
    constexpr uint32_t kExpresswayName = 4001, kMainStreetName = 4002, kStreetName = 4003, kLaneName = 4004;
    std::vector<std::vector<Point>> minor, major;
    for (const auto& line : stage.server().city().namedLines()) {
        if (line.geoType != 4) continue;
        if (line.labelStyle == kStreetName || line.labelStyle == kLaneName) minor.push_back(line.points);
        if (line.labelStyle == kExpresswayName || line.labelStyle == kMainStreetName) major.push_back(line.points);
    }
    const double scale = std::exp2(c.level - 18.0);
    const double centreX = CityStage::kTownX + c.dx, centreY = CityStage::kTownY + c.dy;
    RoadCrossings counted;
    for (const auto& m : minor) {
        for (const auto& j : major) {
            for (size_t a = 0; a + 1 < m.size(); ++a) {
                for (size_t b = 0; b + 1 < j.size(); ++b) {
                    const std::optional<Point> at = Crossing(m[a], m[a + 1], j[b], j[b + 1]);
                    if (!at) continue;
                    const int x = int(std::lround(kWidth / 2.0 + (at->first - centreX) * scale));
                    const int y = int(std::lround(kHeight / 2.0 - (at->second - centreY) * scale));
                    if (x < 4 || y < 4 || x >= kWidth - 4 || y >= kHeight - 4) continue;
                    const gpu::RgbaPixel p = frame.at(x, y);
                    if (std::min({p.r, p.g, p.b}) >= 235) ++counted.minorOnTop;
                    if (p.r >= 230 && p.b <= 170) ++counted.majorOnTop;
                }
            }
        }
    }
    return counted;
}

class BaseMapGoldenFrames : public testing::TestWithParam<GoldenCase> {};

TEST_P(BaseMapGoldenFrames, TheCityMatchesItsReference) {
    const GoldenCase& c = GetParam();
    CityStage stage;
    ASSERT_TRUE(stage.Open(kWidth, kHeight)) << stage.Error();
    stage.Look(c.level, CityStage::kTownX + c.dx, CityStage::kTownY + c.dy, c.overlook, c.rotation);
    ASSERT_TRUE(stage.Converge());
    const gpu::RgbaImage frame = stage.Read();
    EXPECT_TRUE(maptest::MatchesGoldenFrameShownAsDrawn(frame, MIRAVEL_FIXTURES, c.name));
    if (c.fullColour != 0) {
        EXPECT_GE(PixelsNear(frame, c.fullColour), c.fullColourPixels);
    }
    // As on any city map, the more important road lies on top where two cross.
    if (c.roadCrossings != 0) {
        const RoadCrossings crossings = CountRoadCrossings(stage, frame, c);
        EXPECT_EQ(crossings.minorOnTop, 0);
        EXPECT_GE(crossings.majorOnTop, c.roadCrossings);
    }
}

INSTANTIATE_TEST_SUITE_P(City, BaseMapGoldenFrames,
                         testing::Values(GoldenCase{"city-level12", 12, 0, 0, 0, 0, 0xA8CDEB, 300},  // the river, 2 wide
                                         GoldenCase{"city-level14", 14, 0, 0, 0, 0, 0, 0, 80},
                                         GoldenCase{"city-level16", 16, 4000, -4000, 0, 0, 0, 0, 6},
                                         GoldenCase{"city-level18-tilted", 18, 250, 250, -45, 0}),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             return maptest::GoldenTestName(info.param.name);
                         });

bool Covers(const _tavin_vi::CVRect& outer, const _tavin_vi::CVRect& inner) {
    return outer.left <= inner.left && outer.right >= inner.right && outer.top >= inner.top &&
           outer.bottom <= inner.bottom;
}

// From an empty cache at level 16, with the coarser level-14 blocks of the town at hand:
// every frame on the way shows a coarser block wherever a block is still missing, and once
// the blocks have arrived the layer needs no more data steps than there are blocks.
TEST(BaseMapLoading, ConvergesInBoundedStepsShowingCoarserBlocksMeanwhile) {
    CityStage stage;
    ASSERT_TRUE(stage.Open(kWidth, kHeight)) << stage.Error();
    stage.Look(14);
    ASSERT_TRUE(stage.Converge());
    stage.Look(16);
    stage.Frame();
    // The view's blocks are fetched first, so the steps count the layer's own work.
    const _tavin_framework::CMapStatus status = stage.control()->GetRenderMapStatus();
    _tavin_vi::CVArray<_tavin_framework::CBVDBID> ids;
    ASSERT_EQ(stage.engine()->QueryIDs(_tavin_framework::kBVDataTypeVectorMap, 16, &status.mapRound, ids, 1, 0,
                                       nullptr),
              1);
    ASSERT_TRUE(stage.WaitForData(ids));

    int steps = 0;
    bool sawStandIns = false;
    for (; steps < 100; ++steps) {
        stage.DataStep();
        stage.Frame();
        const _tavin_framework::CGridData& front = *stage.FrontBuffer();
        if (front.pendingIds.GetSize() == 0) break;
        for (int p = 0; p < front.pendingIds.GetSize(); ++p) {
            bool covered = false;
            for (int f = 0; f < front.fallbackEntries.GetSize() && !covered; ++f)
                covered = Covers(front.fallbackEntries[f]->id.bound, front.pendingIds[p].bound);
            EXPECT_TRUE(covered) << "step " << steps << ": a hole at block " << p;
        }
        sawStandIns = true;
    }
    RecordProperty("steps", steps);
    RecordProperty("blocks", ids.GetSize());
    EXPECT_TRUE(sawStandIns);
    EXPECT_LE(steps, ids.GetSize() + 2) << ids.GetSize() << " blocks";
    EXPECT_EQ(stage.FrontBuffer()->entries.GetSize(), ids.GetSize());
}

// As the map view runs it: the control's own data thread loads the view while frames are
// drawn on this thread, and the frame it comes to is the one the data steps made.
TEST(BaseMapLoading, TheControlsDataThreadLoadsTheViewWhileFramesAreDrawn) {
    CityStage stage(true);
    ASSERT_TRUE(stage.Open(kWidth, kHeight)) << stage.Error();
    stage.Look(16, CityStage::kTownX + 4000, CityStage::kTownY - 4000);
    // Frames come as fast as they are drawn while the data thread loads.
    ASSERT_TRUE(stage.StepUntilWhole([&] {
        stage.clock().Advance(10);
        stage.Frame();
        const _tavin_framework::CGridData& front = *stage.FrontBuffer();
        return front.pendingIds.GetSize() == 0 && front.entries.GetSize() > 0 &&
               !stage.layer()->GetDataControl().IsReady() && stage.layer()->GetUpdateState() == 0;
    }));
    stage.clock().Advance(CityStage::kRiseDoneMs);
    stage.Frame();
    const gpu::RgbaImage frame = stage.Read();
    EXPECT_TRUE(maptest::MatchesGoldenFrameShownAsDrawn(frame, MIRAVEL_FIXTURES, "city-level16"));
}

}  // namespace

#endif
