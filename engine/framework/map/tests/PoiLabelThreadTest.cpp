// The POI label layer across threads: layouts on a data thread while frames, picks and
// clears run on the render thread, and two map views laying out at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

#include "GLTestSupport.h"
#include "PoiLabelTestSupport.h"

using namespace _tavin_framework;
using namespace maptest;
using _tavin_vi::CVBundle;

namespace {

constexpr uint32_t kName = 4100;
constexpr uint32_t kPlace = 5100;
constexpr double kX = 100000, kY = 100000;

// Twenty places and four roads across a 640 x 480 view.
void AddLabels(LabelLayerRig& rig, LabelEntities& labels) {
    const std::u16string kinds[4] = {u"银行", u"饭庄", u"酒店", u"超市"};
    for (int i = 0; i < 20; ++i) {
        PointLabel p;
        std::tie(p.x, p.y) = rig.PlaneAt(40 + 140 * float(i % 5), 40 + 110 * float(i / 5));
        p.style = kPlace;
        p.name = u"明都" + kinds[i % 4] + std::u16string(1, char16_t(u'一' + i));
        p.direction = kLabelTextAutomatic;
        p.uidLow = uint32_t(i + 1);
        labels.Add(p);
    }
    for (int i = 0; i < 4; ++i)
        labels.Add(RoadLabel{kName, u"明都" + std::u16string(1, char16_t(u'东' + i)) + u"大街",
                             {rig.PlaneAt(0, 90 + 110 * float(i)), rig.PlaneAt(640, 100 + 110 * float(i))}});
}

// Every layout of the layer is a full one: the marker says the room it keeps changed.
int AlwaysChanged(void*, const CMapStatus&, tagCollisionGrid&, int) { return 1; }

LabelStyles& Styles() {
    static LabelStyles* styles = [] {
        auto* s = new LabelStyles;
        s->SetText(kName, 20);
        s->SetText(kPlace, 12);
        s->SetIcon(kPlace, 16);
        return s;
    }();
    return *styles;
}

TEST(PoiLabelThreads, LayoutsMeetFramesPicksAndClearsOnlyThroughTheHandOver) {
    ASSERT_TRUE(EngineStarted());
    SetDisplayDensityScale(1.0f);
    PixelFrame frame;
    ASSERT_TRUE(frame.Open(640, 480));
    LabelLayerRig rig(&Styles(), 640, 480, kX, kY, 18);
    rig.camera.InitGL();
    rig.camera.SetViewSize(640, 480);
    LabelEntities labels;
    AddLabels(rig, labels);
    rig.data.set = &labels.Set();
    rig.layer->AddExtElement({AlwaysChanged, nullptr});

    std::atomic<int> layouts{0};
    std::thread dataThread([&] {
        for (int i = 0; i < 30; ++i) layouts += rig.layer->UpdateData(rig.status);
    });
    int frames = 0;
    const auto pickAt = rig.PlaneAt(40, 40);
    while (layouts.load() < 30 || frames < 5) {
        const CMapStatus& s = rig.status;
        rig.camera.ApplyMapStatus(s, 640, 480, 1.0f, 0, 0, 0);
        int context = 0;
        rig.camera.BeginFrame(&context);
        glPushMatrix();
        rig.layer->Draw(s, 1);
        glPopMatrix();
        glPushMatrix();
        rig.layer->Draw(s, 2);
        glPopMatrix();
        CVBundle picked;
        rig.layer->Pick(picked, CVPoint(pickAt.first, pickAt.second), 10);
        if (++frames % 7 == 0) rig.layer->ClearData();
        if (frames > 100000) break;
    }
    dataThread.join();
    EXPECT_EQ(layouts.load(), 30);

    // Settled: the last layout is drawn, and its labels keep their textures.
    rig.layer->UpdateData(rig.status);
    rig.Swap();
    EXPECT_GT(rig.layer->GetDrawnData()->PointCount(), 5);
    EXPECT_GT(rig.layer->GetDrawnData()->LineCount(), 0);
    EXPECT_EQ(OverlappingBoxes(*rig.layer->GetDrawnData()), "");
}

// Each layer lays out on its own grid: two views on two threads at once give what each gives
// alone.
TEST(PoiLabelThreads, TwoViewsLayOutAtTheSameTime) {
    ASSERT_TRUE(EngineStarted());
    SetDisplayDensityScale(1.0f);
    LabelLayerRig one(&Styles(), 640, 480, kX, kY, 18);
    LabelLayerRig other(&Styles(), 640, 480, kX, kY, 18);
    LabelEntities labels;
    AddLabels(one, labels);
    for (LabelLayerRig* rig : {&one, &other}) {
        rig->data.set = &labels.Set();
        rig->layer->AddExtElement({AlwaysChanged, nullptr});
    }
    auto layOut = [](LabelLayerRig* rig) {
        for (int i = 0; i < 20; ++i) {
            rig->layer->UpdateData(rig->status);
            rig->Swap();
        }
    };
    std::thread first(layOut, &one), second(layOut, &other);
    first.join();
    second.join();
    EXPECT_GT(one.layer->GetDrawnData()->PointCount(), 5);
    EXPECT_EQ(one.PointNames(), other.PointNames());
    EXPECT_EQ(one.layer->GetDrawnData()->LineCount(), other.layer->GetDrawnData()->LineCount());
}

}  // namespace
