// Road names and road shields in the label layout: where the glyphs go, the bend limit and
// the slide, roads in every direction, sizes and levels that give no advance, and which
// names a refresh keeps.
#include <gtest/gtest.h>

#include <cmath>

#include "PoiLabelTestSupport.h"

using namespace _tavin_framework;
using namespace maptest;

namespace {

constexpr uint32_t kName = 4100;      // text 20 pixels
constexpr uint32_t kTinyName = 4101;  // text 9 pixels
constexpr uint32_t kNoSize = 4102;    // a text style of size 0
constexpr uint32_t kShield = 4103;    // a shield plate with its name on it
constexpr double kX = 100000, kY = 100000;

class LineLabelLayout : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EngineStarted());
        SetDisplayDensityScale(1.0f);
        styles.SetText(kName, 20);
        styles.SetText(kTinyName, 9);
        styles.SetText(kNoSize, 0);
        styles.SetText(kShield, 10);
        styles.SetShield(kShield, 24, 6, 18, 5, 15);
    }

    // A road through window pixels of the rig's view.
    static RoadLabel Road(LabelLayerRig& rig, uint32_t style, const std::u16string& name,
                          std::vector<std::pair<float, float>> pixels) {
        RoadLabel road{style, name, {}};
        for (const auto& p : pixels) road.points.push_back(rig.PlaneAt(p.first, p.second));
        return road;
    }
    const PoiMarkLineElement* LayOut(LabelLayerRig& rig, const RoadLabel& road) {
        labels = std::make_unique<LabelEntities>();
        labels->Add(road);
        rig.data.set = &labels->Set();
        EXPECT_EQ(rig.FullLayout(), 1);
        rig.Swap();
        return rig.FindLine(road.name);
    }

    LabelStyles styles;
    std::unique_ptr<LabelEntities> labels;
};

// Plane point of glyph i of a placed name.
std::pair<double, double> GlyphAt(const PoiMarkLineElement& e, int i) {
    return {e.originX + double(e.glyphPositions[i].x), e.originY + double(e.glyphPositions[i].y)};
}

TEST_F(LineLabelLayout, FourGlyphsOfSize20At20PlaneUnitStepsAtLevel18) {
    LabelLayerRig rig(&styles, 640, 480, kX, kY, 18);
    const RoadLabel road = Road(rig, kName, u"明都大街", {{100, 240}, {540, 240}});
    const PoiMarkLineElement* name = LayOut(rig, road);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->iconKey.IsEmpty());
    EXPECT_EQ(name->textSize, 20);
    EXPECT_FLOAT_EQ(name->level, 18);
    ASSERT_EQ(name->glyphPositions.GetSize(), 4);
    const auto start = road.points[0];
    EXPECT_NEAR(name->originX, start.first, 1);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto centre = GlyphAt(*name, i);
        EXPECT_NEAR(centre.first - start.first, 20.0 * (i + 1), 0.01);
        EXPECT_NEAR(centre.second - start.second, 0, 0.01);
        EXPECT_NEAR(name->glyphAngles[i], 0, 0.01);
    }
    // The claimed box: the glyph centres grown by half the size twice.
    ASSERT_EQ(rig.layer->GetDrawnData()->GetPlacedBoxes().GetSize(), 1);
    const CVRect box = rig.layer->GetDrawnData()->GetPlacedBoxes()[0].box;
    EXPECT_NEAR(box.left, 120 - 10, 1);
    EXPECT_NEAR(box.right, 180 + 10, 1);
    EXPECT_TRUE(rig.layer->GetDrawnData()->GetPlacedBoxes()[0].alongLine);
}

// At level 15 the name slides along the road from its start: a bend of 20 degrees within the
// name's length refuses the places before it, and the name settles on the straight stretch.
TEST_F(LineLabelLayout, ABendOf20DegreesIsRefusedAndTheNameSlidesOn) {
    LabelLayerRig rig(&styles, 640, 480, kX, kY, 15);
    const float bend = 20 * 3.14159265f / 180;
    const RoadLabel road = Road(rig, kName, u"明都大街",
                                {{100, 240}, {140, 240}, {140 + 300 * std::cos(bend), 240 - 300 * std::sin(bend)}});
    const PoiMarkLineElement* name = LayOut(rig, road);
    ASSERT_NE(name, nullptr);
    const auto corner = road.points[1];
    // Not from the road's start: from the bend on, every glyph along the second stretch.
    const double along = (name->originX - road.points[0].first);
    EXPECT_GE(along, corner.first - road.points[0].first - 8);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(name->glyphAngles[i], 20, 0.5);

    // A road bending by 10 degrees keeps the name at its start.
    const float gentle = 10 * 3.14159265f / 180;
    const RoadLabel soft = Road(rig, kName, u"明都二街",
                                {{100, 240}, {140, 240}, {140 + 300 * std::cos(gentle), 240 - 300 * std::sin(gentle)}});
    LabelLayerRig other(&styles, 640, 480, kX, kY, 15);
    const PoiMarkLineElement* kept = LayOut(other, soft);
    ASSERT_NE(kept, nullptr);
    EXPECT_NEAR(kept->originX, soft.points[0].first, 8);
    EXPECT_NEAR(kept->glyphAngles[0], 0, 0.5);
    EXPECT_NEAR(kept->glyphAngles[3], 10, 0.5);
}

TEST_F(LineLabelLayout, NamesFollowTheirRoadsInEveryDirection) {
    struct Case { const char* road; std::pair<float, float> from, to; float angle; };
    const Case cases[] = {
        {"west to east", {100, 240}, {540, 240}, 0},
        {"east to west", {540, 240}, {100, 240}, 180},
        {"up the window", {320, 440}, {320, 40}, 90},
        {"down the window", {320, 40}, {320, 440}, 270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        LabelLayerRig rig(&styles, 640, 480, kX, kY, 18);
        const RoadLabel road = Road(rig, kName, u"明都大街", {c.from, c.to});
        const PoiMarkLineElement* name = LayOut(rig, road);
        ASSERT_NE(name, nullptr);
        const double ux = std::cos(c.angle * M_PI / 180), uy = std::sin(c.angle * M_PI / 180);
        for (int i = 0; i < 4; ++i) {
            const auto centre = GlyphAt(*name, i);
            const double along = (centre.first - road.points[0].first) * ux + (centre.second - road.points[0].second) * uy;
            EXPECT_NEAR(along, 20.0 * (i + 1), 0.01);
            EXPECT_NEAR(name->glyphAngles[i], c.angle, 0.01);
        }
    }
}

// A text of size 0 gives the name no length; a name of 9 pixels at level 22 an advance below
// one plane unit. Both layouts end; the second places the name.
TEST_F(LineLabelLayout, SizeZeroAndLevel22LayoutsFinish) {
    LabelLayerRig rig(&styles, 640, 480, kX, kY, 18);
    EXPECT_EQ(LayOut(rig, Road(rig, kNoSize, u"零号路", {{100, 240}, {300, 260}, {540, 240}})), nullptr);

    LabelLayerRig high(&styles, 640, 480, kX, kY, 22);
    const RoadLabel road = Road(high, kTinyName, u"明都小巷", {{100, 300}, {300, 200}, {320, 180}, {540, 240}});
    const PoiMarkLineElement* name = LayOut(high, road);
    ASSERT_NE(name, nullptr);
    const auto first = GlyphAt(*name, 0), last = GlyphAt(*name, 3);
    EXPECT_NEAR(std::hypot(last.first - first.first, last.second - first.second), 3 * 9.0 / 16, 0.01);
}

// A refresh keeps a name only where it stood at the very same level; new names wait for the
// next full layout.
TEST_F(LineLabelLayout, ARefreshDropsANameThatCannotKeepItsPlace) {
    LabelLayerRig rig(&styles, 640, 480, kX, kY, 18);
    const RoadLabel road = Road(rig, kName, u"明都大街", {{100, 240}, {540, 240}});
    ASSERT_NE(LayOut(rig, road), nullptr);
    const PoiMarkLineElement before = *rig.FindLine(road.name);

    rig.View(640, 480, kX + 30, kY, 18);  // panned at the same level
    ASSERT_EQ(rig.RefreshLayout(), 1);
    rig.Swap();
    ASSERT_NE(rig.FindLine(road.name), nullptr);
    EXPECT_EQ(rig.FindLine(road.name)->originX, before.originX);

    rig.View(640, 480, kX + 30, kY, 18.2f);  // the same rounded level, not the same level
    ASSERT_EQ(rig.RefreshLayout(), 1);
    rig.Swap();
    EXPECT_EQ(rig.FindLine(road.name), nullptr);
    EXPECT_EQ(rig.layer->GetUploadBudget(), CPoiMarkLayer::kUploadBudget);
    ASSERT_EQ(rig.FullLayout(), 1);
    rig.Swap();
    EXPECT_NE(rig.FindLine(road.name), nullptr);
}

// A shield stands on the road, from its middle outwards, with its name on its plate.
TEST_F(LineLabelLayout, AShieldStandsOnTheRoadWithTheRoomOfItsPlate) {
    LabelLayerRig rig(&styles, 640, 480, kX, kY, 18);
    const RoadLabel road = Road(rig, kShield, u"京明高速", {{40, 200}, {200, 200}, {400, 260}, {600, 320}});
    const PoiMarkLineElement* shield = LayOut(rig, road);
    ASSERT_NE(shield, nullptr);
    EXPECT_FALSE(shield->iconKey.IsEmpty());
    EXPECT_TRUE(shield->shield.shield);
    EXPECT_EQ(shield->glyphPositions.GetSize(), 0);
    // The middle segment of the visible road is tried first, from its first point.
    EXPECT_NEAR(shield->originX, road.points[1].first, 1);
    EXPECT_NEAR(shield->originY, road.points[1].second, 1);
    const CVRect box = rig.layer->GetDrawnData()->GetPlacedBoxes()[0].box;
    uint32_t w = 0, h = 0;
    CTextMeasures measures;
    ASSERT_TRUE(measures.Get(Text16(u"key"), LabelNameOf(road.name), 10, w, h));
    EXPECT_NEAR(box.right - box.left, int(w) + 6 + (24 - 18), 1);
    EXPECT_NEAR(box.bottom - box.top, int(h) + 5 + (24 - 15), 1);
}

}  // namespace
