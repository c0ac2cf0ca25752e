// The label layout of the POI label layer on the synthetic city's labels with the city's
// styles: what is shown, who claims first, duplicate keys, labels without a direction, the
// margin of large screens, and no label cut at the view's edge.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "GLTestSupport.h"
#include "PackFixtures.h"
#include "PoiLabelTestSupport.h"
#include "framework/map/style/VStyle.h"

#if PACKGEN_AVAILABLE && CITY_LABELS_AVAILABLE

using namespace _tavin_framework;
using namespace maptest;
using _tavin_vi::CVRect;
using _tavin_vi::CVString;

namespace {

// The city's pack and style files, opened by a style engine of the suite's own: the engine
// hears the process's messages while it lives, so it goes with the suite.
struct CityStyleFiles {
    TempDir dir;
    CVStyle* style = nullptr;
    CityStyleFiles() {
        WriteFiles(CityFiles(), dir.path());
        IVInterface* component = nullptr;
        CVStyle::CreateInstance(CVString(CVStyle::kInterfaceName), &component);
        style = static_cast<CVStyle*>(component);
        EXPECT_EQ(style->OpenPack(dir.Folder(), CVString("ResPack.rs")), 1);
        EXPECT_EQ(style->LoadStyles(), 1);
        EXPECT_EQ(style->SetMode(dir.Folder(), 160, 0, 1.0f), 1);
    }
    ~CityStyleFiles() {
        if (style) style->Release();
    }
};
std::unique_ptr<CityStyleFiles>& CityStyleOfSuite() {
    static std::unique_ptr<CityStyleFiles> files;
    return files;
}
CVStyle* CityStyle() { return CityStyleOfSuite() ? CityStyleOfSuite()->style : nullptr; }

// The plane rectangle a view of the rig covers (its ground quadrangle's bounds).
CVRect PlaneOf(const LabelLayerRig& rig) { return rig.status.mapRound.GetBoundRect(); }

class CityLabelLayout : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(EngineStarted());
        CityStyleOfSuite() = std::make_unique<CityStyleFiles>();
    }
    static void TearDownTestSuite() { CityStyleOfSuite().reset(); }

    void SetUp() override {
        ASSERT_TRUE(EngineStarted());
        SetDisplayDensityScale(1.0f);
        ASSERT_NE(CityStyle(), nullptr);
    }

    // The labels of the city around the view's centre, with a little more than the view.
    CityLabels& LoadCity(LabelLayerRig& rig) {
        CVRect plane = PlaneOf(rig);
        plane.InflateRect(512, -512);
        city = std::make_unique<CityLabels>(int(std::lround(rig.status.fLevel)), plane);
        return *city;
    }

    // A city label by name among those the view reads.
    const CBVDBGeoMPointLable* CityPoint(const std::u16string& name) {
        for (const CBVDBGeoMPointLable* p : city->Points())
            if (NameOf(*p) == name) return p;
        return nullptr;
    }
    static std::u16string NameOf(const CBVDBGeoMPointLable& p) {
        std::u16string name;
        for (int i = 0; i < CBVDBGeoMPointLable::kTextUnits && p.text[i]; ++i) name += char16_t(p.text[i]);
        return name;
    }
    static PointLabel Copy(const CBVDBGeoMPointLable& p) {
        return {int32_t(p.x), int32_t(p.y), p.styleId, NameOf(p), p.rank, p.valueA, p.valueB};
    }

    // The shown point label nearest the view's centre.
    static const PoiMarkPointElement* Nearest(LabelLayerRig& rig) {
        const PoiMarkPointElement* best = nullptr;
        double bestDistance = 0;
        rig.layer->GetDrawnData()->ForEachPoint([&](const CVString&, const PoiMarkPointElement& label) {
            const double d = std::hypot(label.x - rig.status.ptCenter.x, label.y - rig.status.ptCenter.y);
            if (!best || d < bestDistance) best = &label, bestDistance = d;
        });
        return best;
    }
    // The city's labels after one label of our own.
    LabelEntities& Before(const PointLabel& own) {
        mixed = std::make_unique<LabelEntities>();
        mixed->Add(own);
        for (int i = 0; i < city->Set().GetEntities().GetSize(); ++i) mixed->Set().Add(city->Set().GetEntities()[i]);
        return *mixed;
    }

    // Lays the city out around its centre and puts a rival a few plane units beside the
    // shown label nearest the centre, read before the city's labels; the shown label.
    PoiMarkPointElement ShowWithRival(LabelLayerRig& rig, int32_t rivalOffset) {
        rig.data.set = &LoadCity(rig).Set();
        EXPECT_EQ(rig.FullLayout(), 1);
        rig.Swap();
        const PoiMarkPointElement* shown = Nearest(rig);
        if (!shown) {
            ADD_FAILURE() << "nothing shown";
            return {};
        }
        PointLabel rival = Copy(*CityPoint(Utf16Of(shown->name)));
        rival.name = kRival;
        rival.x += rivalOffset;
        rig.data.set = &Before(rival).Set();
        return *shown;
    }

    static constexpr const char16_t* kRival = u"明都新开饭庄";
    std::unique_ptr<CityLabels> city;
    std::unique_ptr<LabelEntities> mixed;
};

// Views at level 17: two plane units a pixel, a few blocks of the town in sight.
constexpr float kLevel = 17;
constexpr int kUnitsPerPixel = 2;

TEST_F(CityLabelLayout, ShowsTheCitysPlacesAndStreetNamesWithoutOverlap) {
    LabelLayerRig rig(CityStyle(), 1536, 1152, kCityX, kCityY, kLevel);
    rig.data.set = &LoadCity(rig).Set();
    ASSERT_GT(city->Points().size(), 4u);
    ASSERT_EQ(rig.FullLayout(), 1);
    EXPECT_EQ(rig.data.lastLevel, 17);
    const CPOIData& shown = rig.Swap();
    EXPECT_EQ(shown.GetLevel(), 17u);
    EXPECT_GE(shown.PointCount(), 3);
    EXPECT_GT(shown.LineCount(), 3);
    EXPECT_EQ(OverlappingBoxes(shown), "");
    EXPECT_EQ(rig.layer->GetUploadBudget(), CPoiMarkLayer::kUploadBudgetAfterLayout);
    shown.ForEachPoint([&](const CVString&, const PoiMarkPointElement& label) {
        EXPECT_FALSE(label.name.IsEmpty());
        EXPECT_FALSE(label.iconKey.IsEmpty());  // every place of the city has an icon
        EXPECT_FALSE(label.textKey.IsEmpty());
        EXPECT_LE(label.direction, kLabelTextCentred);  // a side of their icon, or on it
        EXPECT_EQ(label.level, 17);
    });
    // Every label holds its textures once.
    shown.ForEachPoint([&](const CVString&, const PoiMarkPointElement& label) {
        EXPECT_GE(rig.layer->GetTexture(label.textKey)->refs, 1);
    });
}

// A label shown before claims before new ones: panning at one level keeps it and its side,
// although a new label read earlier would have taken the place.
TEST_F(CityLabelLayout, LabelsShownBeforeClaimBeforeNewOnes) {
    LabelLayerRig rig(CityStyle(), 1024, 768, kCityX, kCityY, kLevel);
    const PoiMarkPointElement shown = ShowWithRival(rig, 3 * kUnitsPerPixel);
    const std::u16string name = Utf16Of(shown.name);
    ASSERT_FALSE(name.empty());

    // Panned by 40 pixels: the label shown before keeps its place and side; the rival gives way.
    rig.View(1024, 768, kCityX + 40 * kUnitsPerPixel, kCityY, kLevel);
    ASSERT_EQ(rig.FullLayout(), 1);
    rig.Swap();
    ASSERT_NE(rig.FindPoint(name), nullptr);
    EXPECT_EQ(rig.FindPoint(name)->direction, shown.direction);
    EXPECT_EQ(rig.FindPoint(kRival), nullptr);

    // Without a previous layout the rival, read first, takes the place.
    LabelLayerRig fresh(CityStyle(), 1024, 768, kCityX + 40 * kUnitsPerPixel, kCityY, kLevel);
    fresh.data.set = &mixed->Set();
    ASSERT_EQ(fresh.FullLayout(), 1);
    fresh.Swap();
    EXPECT_NE(fresh.FindPoint(kRival), nullptr);
    EXPECT_EQ(fresh.FindPoint(name), nullptr);
}

// After a zoom to another level a label keeps its priority while its textures stay the same.
TEST_F(CityLabelLayout, AZoomKeepsThePriorityOfLabelsWhoseTexturesStay) {
    LabelLayerRig rig(CityStyle(), 1024, 768, kCityX, kCityY, kLevel);
    const PoiMarkPointElement shown = ShowWithRival(rig, 3);
    const std::u16string name = Utf16Of(shown.name);
    ASSERT_FALSE(name.empty());
    // In around the label, which stays whole in the view.
    rig.View(1024, 768, shown.x, shown.y, kLevel + 1);
    ASSERT_EQ(rig.FullLayout(), 1);
    rig.Swap();
    ASSERT_NE(rig.FindPoint(name), nullptr);
    EXPECT_EQ(rig.FindPoint(name)->level, int(kLevel));  // taken over as it was
    EXPECT_EQ(rig.FindPoint(kRival), nullptr);
}

// Labels of one place, style file and name share a key: the first read is kept.
TEST_F(CityLabelLayout, TheFirstLabelOfAKeyWins) {
    LabelLayerRig rig(CityStyle(), 1024, 768, kCityX, kCityY, kLevel);
    rig.data.set = &LoadCity(rig).Set();
    ASSERT_EQ(rig.FullLayout(), 1);
    rig.Swap();
    ASSERT_NE(Nearest(rig), nullptr);
    const CBVDBGeoMPointLable& original = *CityPoint(Utf16Of(Nearest(rig)->name));
    PointLabel twin = Copy(original);
    twin.style = original.styleId == 5002 ? 5003 : 5002;  // another kind of place, same key
    rig.data.set = &Before(twin).Set();
    rig.View(1024, 768, kCityX + 2, kCityY, kLevel);  // a new layout at all
    rig.layer->ClearData();  // nothing shown before: both are new
    ASSERT_EQ(rig.FullLayout(), 1);
    rig.Swap();
    int named = 0;
    for (const std::u16string& name : rig.PointNames()) named += name == NameOf(original) ? 1 : 0;
    EXPECT_EQ(named, 1);
    ASSERT_NE(rig.FindPoint(NameOf(original)), nullptr);
    EXPECT_EQ(rig.FindPoint(NameOf(original))->styleId, int32_t(twin.style));
}

// The stand-in city gives each place of the town a side its name goes: laid out alone, every
// place shows, its name beside its icon, never over it.
TEST_F(CityLabelLayout, EveryPlaceOfTheTownShowsWithItsNameBesideItsIcon) {
    const map_server::Rect town = City().cityBounds();
    CityLabels all(int(kLevel), CVRect(int32_t(town.left), int32_t(town.top), int32_t(town.right), int32_t(town.bottom)));
    const std::vector<const CBVDBGeoMPointLable*> places = all.Points();
    ASSERT_GE(places.size(), 256u);
    LabelLayerRig rig(CityStyle(), 512, 384, kCityX, kCityY, kLevel);
    for (size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "place " << i << " of side " << int(places[i]->rank));
        LabelEntities alone;
        alone.Add(Copy(*places[i]));
        rig.View(512, 384, places[i]->x, places[i]->y, kLevel);
        rig.data.set = &alone.Set();
        ASSERT_EQ(rig.FullLayout(), 1);
        rig.Swap();
        const PoiMarkPointElement* shown = rig.FindPoint(NameOf(*places[i]));
        ASSERT_NE(shown, nullptr);
        EXPECT_FALSE(shown->iconKey.IsEmpty());
        EXPECT_LT(shown->direction, uint32_t(kLabelTextCentred));
    }
}

// A place with icon and name needs a side for its name; a name alone is centred.
TEST_F(CityLabelLayout, ALabelWithIconAndNameButNoDirectionIsNotShown) {
    LabelLayerRig rig(CityStyle(), 1024, 768, kCityX, kCityY, kLevel);
    LoadCity(rig);
    ASSERT_FALSE(city->Points().empty());
    const CBVDBGeoMPointLable& original = *city->Points().front();
    LabelEntities labels;
    PointLabel placeWithIcon = Copy(original);
    std::tie(placeWithIcon.x, placeWithIcon.y) = rig.PlaneAt(100, 100);
    placeWithIcon.direction = kLabelNoDirection;
    placeWithIcon.name = u"无向饭庄";
    PointLabel nameOnly = placeWithIcon;
    nameOnly.style = 4002;  // a street name's style: text only
    nameOnly.name = u"无向大街";
    std::tie(nameOnly.x, nameOnly.y) = rig.PlaneAt(500, 100);
    labels.Add(placeWithIcon).Add(nameOnly);
    rig.data.set = &labels.Set();
    ASSERT_EQ(rig.FullLayout(), 1);
    rig.Swap();
    EXPECT_EQ(rig.FindPoint(u"无向饭庄"), nullptr);
    ASSERT_NE(rig.FindPoint(u"无向大街"), nullptr);
    EXPECT_TRUE(rig.FindPoint(u"无向大街")->iconKey.IsEmpty());
    // Centred on its anchor.
    const CVRect box = rig.layer->GetDrawnData()->GetPlacedBoxes()[0].box;
    EXPECT_NEAR((box.left + box.right) / 2.0, 500, 1);
    EXPECT_NEAR((box.top + box.bottom) / 2.0, 100, 1);
}

// Two names 10 pixels apart both fit on a screen of 1024 x 768 pixels; one more row of pixels
// and labels need 20 free pixels around them.
TEST_F(CityLabelLayout, LabelsNeedTwentyFreePixelsOnlyOnScreensLargerThan786432Pixels) {
    for (const int height : {768, 769}) {
        SCOPED_TRACE(height);
        LabelLayerRig rig(CityStyle(), 1024, height, kCityX, kCityY, kLevel);
        LoadCity(rig);
        ASSERT_FALSE(city->Points().empty());
        PointLabel left = Copy(*city->Points().front());
        left.style = 4002;
        left.name = u"明都大街";
        std::tie(left.x, left.y) = rig.PlaneAt(300, 300);
        // Alone first, for the width of its box.
        LabelEntities alone;
        alone.Add(left);
        rig.data.set = &alone.Set();
        ASSERT_EQ(rig.FullLayout(), 1);
        const CVRect box = rig.Swap().GetPlacedBoxes()[0].box;
        const int width = box.right - box.left;
        ASSERT_GT(width, 20);

        PointLabel right = left;
        right.name = u"明都二街";  // as wide: four glyphs
        right.x += (width + 10) * kUnitsPerPixel;
        LabelEntities both;
        both.Add(left).Add(right);
        LabelLayerRig fresh(CityStyle(), 1024, height, kCityX, kCityY, kLevel);
        fresh.data.set = &both.Set();
        ASSERT_EQ(fresh.FullLayout(), 1);
        EXPECT_EQ(fresh.Swap().PointCount(), height == 768 ? 2 : 1);
    }
}

// A name is drawn whole or not at all: laid out on views of the city around its centre, at
// several levels and turns, and then drawn on a frame reaching a margin past the view on every
// side (the same centre, level and turn: the drawing of a view with nothing cut off), no label
// reaches into the margin.
TEST_F(CityLabelLayout, NoLabelReachesPastTheViewsEdge) {
    constexpr int kWidth = 480, kHeight = 360, kMargin = 64;
    constexpr int kFrameWidth = kWidth + 2 * kMargin, kFrameHeight = kHeight + 2 * kMargin;
    PixelFrame frame;
    ASSERT_TRUE(frame.Open(kFrameWidth, kFrameHeight));
    const gpu::RgbaPixel ground{245, 242, 240, 255};
    struct View { float level, rotation; };
    int views = 0, inked = 0;
    for (const View view : {View{14, 0}, View{16, 0}, View{17, 0}, View{18, 0}, View{17, 30}}) {
        const double unitsPerPixel = std::exp2(18 - view.level);
        for (const double dx : {-150.0, 170.0})
            for (const double dy : {-110.0, 130.0}) {
                SCOPED_TRACE(testing::Message() << "level " << view.level << " turned " << view.rotation << " at ("
                                                << dx << ", " << dy << ") pixels from the centre");
                const double x = kCityX + dx * unitsPerPixel, y = kCityY + dy * unitsPerPixel;
                LabelLayerRig rig(CityStyle(), kWidth, kHeight, x, y, view.level, 0, view.rotation);
                rig.data.set = &LoadCity(rig).Set();
                ASSERT_EQ(rig.FullLayout(), 1);
                rig.Swap();

                CMapStatus wide = rig.status;
                wide.winRound = {0, 0, kFrameWidth, kFrameHeight};
                rig.camera.InitGL();
                rig.camera.SetViewSize(kFrameWidth, kFrameHeight);
                gpu::RgbaImage image;
                // Frames until every texture is uploaded.
                for (int f = 0; f < 8; ++f) {
                    rig.camera.ApplyMapStatus(wide, kFrameWidth, kFrameHeight, std::exp2(view.level - 18),
                                              view.rotation, 0, 0);
                    int context = 0;
                    rig.camera.BeginFrame(&context);
                    glPushMatrix();
                    rig.layer->Draw(wide, 0);
                    glPopMatrix();
                    image = frame.Read();
                    if (rig.layer->GetUploadCount() == 0) break;
                }
                int past = 0, firstX = -1, firstY = -1;
                for (int py = 0; py < kFrameHeight; ++py)
                    for (int px = 0; px < kFrameWidth; ++px) {
                        const bool inView = px >= kMargin && px < kMargin + kWidth && py >= kMargin &&
                                            py < kMargin + kHeight;
                        if (image.at(px, py) == ground) continue;
                        if (inView) {
                            ++inked;
                        } else if (past++ == 0) {
                            firstX = px - kMargin, firstY = py - kMargin;
                        }
                    }
                EXPECT_EQ(past, 0) << "first at (" << firstX << ", " << firstY << ") of the view";
                ++views;
            }
    }
    EXPECT_EQ(views, 20);
    EXPECT_GT(inked, 0);
}

}  // namespace

#endif
