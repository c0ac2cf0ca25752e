// The POI label layer's frames on an offscreen GL context: the upload budget, which labels a
// zoom hides, the pixels of a label and of a road name read from either end, one draw call
// per texture, glyph edges, and picking of what was drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "GLCallCounter.h"
#include "GLTestSupport.h"
#include "PoiLabelTestSupport.h"

using namespace _tavin_framework;
using namespace maptest;
using _tavin_vi::CVBundle;
using _tavin_vi::CVString;

namespace {

constexpr uint32_t kTextStyle = 4100;   // text 20 pixels, no icon
constexpr uint32_t kPlace = 5100;  // a 16-pixel icon and a 12-pixel name
constexpr double kCentreX = 100000, kCentreY = 100000;
const gpu::RgbaPixel kGroundColour{245, 242, 240, 255};

bool Near(const gpu::RgbaPixel& a, const gpu::RgbaPixel& b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class PoiLabelDraw : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EngineStarted());
        SetDisplayDensityScale(1.0f);
        styles.SetText(kTextStyle, 20);
        styles.SetText(kPlace, 12);
        styles.SetIcon(kPlace, 16);
        ASSERT_TRUE(frame.Open(640, 480));
        rig.camera.InitGL();
        rig.camera.SetViewSize(640, 480);
    }

    // One frame of the layer's pass for the rig's status, read back.
    gpu::RgbaImage Draw(int pass = 0) {
        const CMapStatus& s = rig.status;
        rig.camera.ApplyMapStatus(s, 640, 480, std::exp2(s.fLevel - 18), s.fRotation, s.fOverlooking, 0);
        int context = 0;
        rig.camera.BeginFrame(&context);
        glPushMatrix();
        rig.layer->Draw(s, pass);
        glPopMatrix();
        return frame.Read();
    }
    // Counts of one pass's GL work.
    glcount::GLCallCounts Counted(int pass = 0) {
        glcount::Reset();
        Draw(pass);
        return glcount::Read();
    }
    void Show(LabelEntities& labels, bool full = true) {
        rig.data.set = &labels.Set();
        ASSERT_EQ(full ? rig.FullLayout() : rig.RefreshLayout(), 1);
    }
    PointLabel Place(const std::u16string& name, float sx, float sy, uint32_t style = kPlace) {
        PointLabel p;
        std::tie(p.x, p.y) = rig.PlaneAt(sx, sy);
        p.style = style;
        p.name = name;
        p.direction = kLabelTextBelow;
        p.uidLow = 0x12345678;
        p.uidHigh = 0x9ABC;
        return p;
    }

    LabelStyles styles;
    PixelFrame frame;
    LabelLayerRig rig{&styles, 640, 480, kCentreX, kCentreY, 18};
};

// With the budget at 5, a frame uploads six new textures (the count may pass the budget by
// one), skips the rest and asks for another frame; after a full layout 50 are allowed.
TEST_F(PoiLabelDraw, AFrameUploadsTexturesUntilItsCountIsAboveTheBudget) {
    LabelEntities labels;
    const std::u16string names[10] = {u"一号楼", u"二号楼", u"三号楼", u"四号楼", u"五号楼",
                                      u"六号楼", u"七号楼", u"八号楼", u"九号楼", u"十号楼"};
    for (int i = 0; i < 10; ++i) labels.Add(Place(names[i], 80 + 120 * float(i % 5), 100 + 200 * float(i / 5), kTextStyle));
    Show(labels, false);  // a refresh: budget 5
    ASSERT_EQ(rig.layer->GetUploadBudget(), 5u);
    rig.Swap();
    ASSERT_EQ(rig.layer->GetDrawnData()->PointCount(), 10);

    glcount::GLCallCounts counts = Counted(1);
    EXPECT_EQ(rig.layer->GetUploadCount(), 6u);
    EXPECT_EQ(counts.textureUploads, 6u);
    EXPECT_EQ(counts.drawCalls, 6u);  // the six uploaded labels are drawn
    EXPECT_GE(rig.gate.retries.load(), 1);
    const int asked = rig.gate.retries.load();
    counts = Counted(1);
    EXPECT_EQ(counts.textureUploads, 4u);
    EXPECT_EQ(counts.drawCalls, 10u);
    EXPECT_EQ(rig.gate.retries.load(), asked);

    LabelLayerRig fresh(&styles, 640, 480, kCentreX, kCentreY, 18);
    fresh.data.set = &labels.Set();
    ASSERT_EQ(fresh.FullLayout(), 1);
    EXPECT_EQ(fresh.layer->GetUploadBudget(), 50u);
}

// Labels laid out for a level stay while the map zooms in, point labels while it is at most
// 0.8 below that level and names along roads while at most 0.5 below.
TEST_F(PoiLabelDraw, ZoomingOutHidesRoadNamesFirstThenEveryLabel) {
    LabelEntities labels;
    labels.Add(Place(u"明都银行", 320, 120));
    RoadLabel road{kTextStyle, u"明都大街", {rig.PlaneAt(100, 300), rig.PlaneAt(540, 300)}};
    labels.Add(road);
    Show(labels);
    rig.Swap();
    ASSERT_EQ(rig.layer->GetDrawnData()->LineCount(), 1);
    const uint64_t place = 12, name = 4 * 6;  // icon and text quads; a quad per glyph
    struct Case { float level; uint64_t vertices; };
    const Case cases[] = {{18, place + name}, {19, place + name}, {17.5f, place + name},
                          {17.4f, place}, {17.2f, place}, {17.1f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        rig.View(640, 480, kCentreX, kCentreY, c.level);
        EXPECT_EQ(Counted().vertices, c.vertices);
    }
}

TEST_F(PoiLabelDraw, APlaceShowsItsIconOnTheAnchorAndItsNameBelow) {
    LabelEntities labels;
    labels.Add(Place(u"明都银行", 320, 200));
    Show(labels);
    const gpu::RgbaImage image = Draw(1);
    EXPECT_TRUE(Near(image.at(320, 200), {0, 160, 60, 255}));  // the icon's green
    EXPECT_TRUE(Near(image.at(313, 193), {0, 160, 60, 255}));
    EXPECT_TRUE(Near(image.at(320, 180), kGroundColour));
    // Dark glyph pixels in the text's band below the icon, and none above it.
    int ink = 0, stray = 0;
    for (int y = 208; y < 226; ++y)
        for (int x = 290; x < 350; ++x) ink += image.at(x, y).r < 120 ? 1 : 0;
    for (int y = 150; y < 190; ++y)
        for (int x = 250; x < 390; ++x) stray += Near(image.at(x, y), kGroundColour) ? 0 : 1;
    EXPECT_GT(ink, 40);
    EXPECT_EQ(stray, 0);
}

// Labels share the GL state of a frame; icons of one texture go in one draw call.
TEST_F(PoiLabelDraw, OneDrawCallPerTexture) {
    LabelEntities labels;
    const std::u16string names[5] = {u"甲银行", u"乙银行", u"丙银行", u"丁银行", u"戊银行"};
    for (int i = 0; i < 5; ++i) labels.Add(Place(names[i], 80 + 120 * float(i), 240));
    Show(labels);
    rig.Swap();
    ASSERT_EQ(rig.layer->GetDrawnData()->PointCount(), 5);
    const glcount::GLCallCounts counts = Counted(1);
    EXPECT_EQ(counts.drawCalls, 1u + 5u);  // the icons, then each name
    EXPECT_EQ(counts.vertices, 10u * 6u);
}

// A name laid along a road from west to east and one laid from east to west over the same
// glyph places read the same: the reversed one draws its characters from its far end, each
// turned half a turn.
TEST_F(PoiLabelDraw, ARoadNameReadsLeftToRightWhicheverWayItsRoadRuns) {
    auto drawRoad = [&](std::pair<float, float> from, std::pair<float, float> to) {
        LabelLayerRig one(&styles, 640, 480, kCentreX, kCentreY, 18);
        LabelEntities labels;
        labels.Add(RoadLabel{kTextStyle, u"明都大街", {one.PlaneAt(from.first, from.second), one.PlaneAt(to.first, to.second)}});
        one.data.set = &labels.Set();
        EXPECT_EQ(one.FullLayout(), 1);
        std::swap(rig.layer, one.layer);
        const gpu::RgbaImage image = Draw(2);
        std::swap(rig.layer, one.layer);
        return image;
    };
    // Glyph centres at 220, 240, 260, 280 both ways.
    const gpu::RgbaImage eastward = drawRoad({200, 240}, {400, 240});
    const gpu::RgbaImage westward = drawRoad({300, 240}, {100, 240});
    int ink = 0, different = 0;
    for (int y = 200; y < 280; ++y) {
        for (int x = 180; x < 320; ++x) {
            ink += eastward.at(x, y).r < 120 ? 1 : 0;
            const gpu::RgbaPixel a = eastward.at(x, y), b = westward.at(x, y);
            different += Near(a, b, 24) ? 0 : 1;
        }
    }
    EXPECT_GT(ink, 100);
    EXPECT_LT(different, ink / 20);
}

TEST_F(PoiLabelDraw, ARoadNamesTextureCarriesTheRightEdgeOfEveryCharacter) {
    LabelEntities labels;
    labels.Add(RoadLabel{kTextStyle, u"明都a路", {rig.PlaneAt(100, 300), rig.PlaneAt(540, 300)}});
    Show(labels);
    Draw(2);
    const PoiMarkLineElement* name = rig.FindLine(u"明都a路");
    ASSERT_NE(name, nullptr);
    const tagTextureRecord* texture = rig.layer->GetTexture(name->textKey);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->texture.charEdges.GetSize(), 4);
    for (int i = 1; i < 4; ++i) EXPECT_GT(texture->texture.charEdges[i], texture->texture.charEdges[i - 1]);
    EXPECT_LT(texture->texture.charEdges[2] - texture->texture.charEdges[1], 20);  // "a" is narrower
    EXPECT_EQ(texture->texture.charEdges[3], texture->width);  // at density 1
    EXPECT_GE(texture->texture.texelWidth, uint32_t(texture->texture.charEdges[3]));
    rig.layer->ForgetGLNames();
    EXPECT_EQ(texture->texture.charEdges.GetSize(), 0);
}

TEST_F(PoiLabelDraw, APickReturnsTheLabelDrawnUnderThePoint) {
    LabelEntities labels;
    labels.Add(Place(u"明都银行", 320, 200));
    PointLabel anonymous = Place(u"无名饭庄", 480, 200);
    anonymous.uidLow = anonymous.uidHigh = 0;
    labels.Add(anonymous);
    Show(labels);
    Draw();
    auto pick = [&](float sx, float sy, CVBundle& out) {
        const auto plane = rig.PlaneAt(sx, sy);
        return rig.layer->Pick(out, CVPoint(plane.first, plane.second), 25);
    };
    CVBundle out;
    ASSERT_EQ(pick(320, 200, out), 1);  // the icon
    const auto* dataset = out.GetBundleArray(CVString("dataset"));
    ASSERT_NE(dataset, nullptr);
    ASSERT_EQ(dataset->GetSize(), 1);
    const CVBundle& hit = dataset->GetAt(0);
    EXPECT_EQ(hit.GetInt(CVString("ty")), 17);
    EXPECT_EQ(hit.GetInt(CVString("dis")), 25);
    ASSERT_NE(hit.GetString(CVString("tx")), nullptr);
    EXPECT_EQ(Utf16Of(*hit.GetString(CVString("tx"))), u"明都银行");
    ASSERT_NE(hit.GetString(CVString("ud")), nullptr);
    EXPECT_EQ(hit.GetString(CVString("ud"))->GetLength(), 24);
    ASSERT_NE(hit.GetString(CVString("geo")), nullptr);
    _tavin_vi::CComplexPt geometry;
    ASSERT_EQ(geometry.FromString(*hit.GetString(CVString("geo"))), 1);
    const auto anchor = rig.PlaneAt(320, 200);
    EXPECT_NEAR(geometry.GetPartPtAsDouble(0, 0).x, anchor.first, 0.01);
    EXPECT_NEAR(geometry.GetPartPtAsDouble(0, 0).y, anchor.second, 0.01);

    CVBundle text;
    EXPECT_EQ(pick(320, 215, text), 1);  // on the name below the icon
    CVBundle beside;
    EXPECT_EQ(pick(400, 200, beside), 0);
    EXPECT_EQ(pick(320, 260, beside), 0);
    CVBundle noUid;
    ASSERT_EQ(pick(480, 200, noUid), 1);
    EXPECT_FALSE(noUid.GetBundleArray(CVString("dataset"))->GetAt(0).ContainsKey(CVString("ud")));

    rig.layer->SetFlag(0);  // not clickable
    EXPECT_EQ(pick(320, 200, beside), 0);
    rig.layer->SetFlag(1);
    rig.layer->SetShow(0);
    EXPECT_EQ(pick(320, 200, beside), 0);
}

// The satellite switch chooses the label styles only when the flag says so.
TEST(PoiLabelLayer, TheSatelliteStylesFollowTheFlag) {
    ASSERT_TRUE(EngineStarted());
    auto* layer = _tavin_vi::VNew<CPoiMarkLayer>(V_FILE_LINE);
    _tavin_framework::IVInterface* asked = nullptr;
    ASSERT_EQ(layer->QueryInterface(CVString("tavin_map_vbasepoilayer_control"), &asked), 0u);
    EXPECT_EQ(layer->QueryInterface(CVString("tavin_map_vbaselayer_control"), &asked), _tavin_vi::kVComNoInterface);
    EXPECT_EQ(layer->GetStyleFileIndex(), 0);
    layer->SetFlag(0);
    layer->SetSatellite(1);
    EXPECT_EQ(layer->GetStyleFileIndex(), 0);  // flag 0 leaves it
    layer->SetFlag(1);
    EXPECT_EQ(layer->GetStyleFileIndex(), 2);
    layer->SetSatellite(0);
    EXPECT_EQ(layer->GetStyleFileIndex(), 0);

    EXPECT_EQ(layer->Release(), 0);
}

// Engine components that reserve room mark the grid before every layout decision; a change
// of theirs brings a full layout at once. They are removed by their target.
TEST(PoiLabelLayer, MarkersReserveRoomBeforeLabels) {
    LabelStyles styles;
    styles.SetText(kTextStyle, 20);
    LabelLayerRig rig(&styles, 640, 480, kCentreX, kCentreY, 18);
    LabelEntities labels;
    PointLabel name;
    std::tie(name.x, name.y) = rig.PlaneAt(320, 240);
    name.style = kTextStyle;
    name.name = u"明都大街";
    labels.Add(name);
    rig.data.set = &labels.Set();

    struct Marker {
        int calls = 0;
        CVRect room;
    };
    Marker blocking{0, {300, 220, 340, 260}}, watching{0, {}};
    auto mark = [](void* target, const CMapStatus&, tagCollisionGrid& grid, int) {
        auto* marker = static_cast<Marker*>(target);
        for (int y = marker->room.top; y < marker->room.bottom; ++y)
            for (int x = marker->room.left; x < marker->room.right; ++x) grid.cells[size_t(y) * grid.stride + x] = 1;
        return ++marker->calls == 1 ? 1 : 0;  // changed the first time
    };
    rig.layer->AddExtElement({mark, &blocking});
    rig.layer->AddExtElement({mark, &watching});
    int stranger = 0;
    rig.layer->RemoveExtElement(&stranger);

    EXPECT_EQ(rig.layer->UpdateData(rig.status), 1);  // a full layout without waiting
    rig.Swap();
    EXPECT_EQ(rig.FindPoint(u"明都大街"), nullptr);
    EXPECT_EQ(blocking.calls, 1);
    EXPECT_EQ(watching.calls, 1);

    rig.layer->RemoveExtElement(&blocking);
    ASSERT_EQ(rig.RefreshLayout(), 1);
    rig.Swap();
    EXPECT_NE(rig.FindPoint(u"明都大街"), nullptr);
    EXPECT_EQ(blocking.calls, 1);
    EXPECT_EQ(watching.calls, 2);
}

}  // namespace
