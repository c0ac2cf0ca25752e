// The map control on the main thread alone: layers placed in the draw list by kind and
// the operations on them, the render gate's frame requests on a clock the test moves, the
// observer of new-data notices, picking, conversions, and the frame-rate probe.
#include "framework/map/control/MapControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "GLCallCounter.h"
#include "GLTestSupport.h"
#include "PackFixtures.h"
#include "framework/map/base/DisplayDensity.h"
#include "framework/map/camera/StatusOutline.h"
#include "framework/map/control/DrawList.h"
#include "framework/map/control/FrameRateProbe.h"

using namespace _tavin_framework;
using namespace maptest;
using Strings = std::vector<std::string>;

namespace {

// Fixture holding a stub registry and a control; each test works on the control's own layer list.
class MapControlTest : public testing::Test {
protected:

    // A zero handle means the kind was refused, so the draw log is attached only to a layer that
    // was actually listed.
    LayerHandle Add(const char* kind, std::vector<std::string>* drawLog = nullptr) {
        const LayerHandle handle = control->AddLayer(nullptr, 0, 0, CVString(kind));
        if (handle != 0) StubOf(handle)->drawLog = drawLog;
        return handle;
    }

    // Declared before control, so the registry is constructed first and destroyed last, outliving
    // the control.
    StubRegistry registry;
    ControlHandle control;
};

TEST_F(MapControlTest, LayersAreDrawnInTheOrderTheirKindsAsk) {
    struct Case {
        const char* name;
        std::vector<const char*> added;
        Strings drawn;
    };
    // Each draw-log entry is the layer's kind and the pass it was drawn for; "mappoi" draws twice,
    // as passes 1 and 2.
    const Case cases[] = {
        {"ground goes right after the base map", {"map", "its", "ground"}, {"map 0", "ground 0", "its 0"}},
        {"ground with no base map goes to the tail", {"ground", "map"}, {"ground 0", "map 0"}},
        {"ground follows the first of two base maps", {"map", "map", "ground"}, {"map 0", "ground 0", "map 0"}},
        {"the POI layer draws two passes", {"map", "mappoi"}, {"map 0", "mappoi 1", "mappoi 2"}},
        {"tiles go right before the POI passes", {"map", "mappoi", "its", "tile"},
         {"map 0", "tile 0", "mappoi 1", "mappoi 2", "its 0"}},
        {"tiles with no POI layer go to the tail", {"tile", "mappoi"}, {"tile 0", "mappoi 1", "mappoi 2"}},
        {"other kinds are appended", {"its", "itsevent", "heatmap"}, {"its 0", "itsevent 0", "heatmap 0"}},
    };
    // One 8 x 8 pixel frame stays open for all the cases' Draw calls.
    maptest::PixelFrame frame;
    ASSERT_TRUE(frame.Open(8, 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own control from CreateMapControl, so no layers carry over from one
        // case to the next.
        ControlHandle own(static_cast<CVMapControl*>(control->CreateMapControl()));
        Strings drawn;
        std::vector<LayerHandle> layers;
        for (const char* kind : c.added) {
            layers.push_back(own->AddLayer(nullptr, 0, 0, CVString(kind)));
            ASSERT_NE(layers.back(), 0);
            StubOf(layers.back())->drawLog = &drawn;
            // Every layer is shown before drawing, so kinds that start hidden take part in the
            // order check too.
            StubOf(layers.back())->SetShow(1);  // hidden kinds are drawn all the same
        }
        own->Draw();
        EXPECT_EQ(drawn, c.drawn);
    }
}

TEST_F(MapControlTest, AnUnknownKindAddsNothing) {
    Strings drawn;
    Add("map", &drawn);
    // An unknown kind gives handle 0 and never appears in the list, so the one Draw below logs
    // only the map.
    EXPECT_EQ(control->AddLayer(nullptr, 0, 0, CVString("street")), 0);
    EXPECT_EQ(control->GetLayerIndexByName(CVString("street")), -1);
    maptest::PixelFrame frame;
    ASSERT_TRUE(frame.Open(8, 8));
    control->Draw();
    EXPECT_EQ(drawn, Strings{"map 0"});
}

TEST_F(MapControlTest, KindsStartShownOrHiddenWithTheirDataFlag) {
    struct Case { const char* kind; uint32_t shown, flag; };
    // Each case is kind, expected shown state and expected data flag: its, itsevent and tile start
    // hidden with flag 1, and heatmap starts hidden with flag 0.
    const Case cases[] = {{"map", 1, 1},     {"mappoi", 1, 1},  {"its", 0, 1},   {"itsevent", 0, 1},
                          {"heatmap", 0, 0}, {"ground", 1, 1}, {"tile", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const LayerHandle handle = control->AddLayer(reinterpret_cast<void*>(7), 6, 500, CVString(c.kind));
        ASSERT_NE(handle, 0);
        StubLayer* layer = StubOf(handle);
        EXPECT_EQ(layer->IsShown(), c.shown);
        EXPECT_EQ(layer->GetFlag(), c.flag);
        EXPECT_EQ(layer->GetName().Compare(c.kind), 0);
        // Every layer and each of its buffers get the control's render camera.
        EXPECT_EQ(layer->Camera(), control->GetRenderCamera());
        for (const StubData& buffer : layer->buffers) EXPECT_EQ(buffer.GetCamera(), control->GetRenderCamera());
    }
}

TEST_F(MapControlTest, ListOperationsFindTheirLayersAndIgnoreOthers) {
    const LayerHandle map = Add("map");
    const LayerHandle poi = Add("mappoi");
    const LayerHandle its = Add("its");
    EXPECT_EQ(control->GetLayerIndex(map), 0);
    EXPECT_EQ(control->GetLayerIndex(its), 2);
    EXPECT_EQ(control->FindLayerByName(CVString("mappoi")), poi);
    EXPECT_EQ(control->FindLayerByName(CVString("")), kNoLayer);
    EXPECT_EQ(control->GetLayerIndexByName(CVString("its")), 2);
    // PassLayerData hands the three values to the stub layer, whose answer for 1, 2, 3 is 6; an
    // unlisted handle below gets 0 instead.
    EXPECT_EQ(control->PassLayerData(its, 1, 2, 3), 6);

    // A number that is no listed layer reaches nothing.
    const LayerHandle stranger = map + 8;
    EXPECT_EQ(control->GetLayerIndex(stranger), -1);
    EXPECT_EQ(control->PassLayerData(stranger, 1, 2, 3), 0);
    EXPECT_EQ(control->GetLayerVisible(stranger), 0);
    EXPECT_EQ(control->RemoveLayer(stranger), -1);
    EXPECT_EQ(control->SwapLayerOrder(map, stranger), 0);

    // The its kind starts hidden, so its visibility reads 0.
    EXPECT_EQ(control->GetLayerVisible(its), 0);
    control->SetLayerDataFlag(its, 9);
    EXPECT_EQ(StubOf(its)->GetFlag(), 9u);

    // Removing returns the former place; the handle kept for the kind goes with it.
    EXPECT_EQ(control->RemoveLayer(map), 0);
    EXPECT_EQ(control->GetLayerIndex(poi), 0);
    // A second removal of the same handle finds nothing and answers -1.
    EXPECT_EQ(control->RemoveLayer(map), -1);
    control->UpdateAllLayers();
    // The POI layer is shown, so UpdateAllLayers marks it for a forced reload.
    EXPECT_EQ(StubOf(poi)->GetUpdateState(), CBaseLayer::kForcedReload);
}

TEST_F(MapControlTest, SwappingExchangesTheFirstDrawElementsOfTwoLayers) {
    Strings drawn;
    const LayerHandle map = Add("map", &drawn);
    const LayerHandle poi = Add("mappoi", &drawn);
    Add("ground", &drawn);
    // Before the swap the order is map 0, ground 0, mappoi 1, mappoi 2, since ground goes right
    // after the base map.
    EXPECT_EQ(control->SwapLayerOrder(map, poi), 1);
    maptest::PixelFrame frame;
    ASSERT_TRUE(frame.Open(8, 8));
    control->Draw();
    // Swapping the first draw elements of map and mappoi exchanges map 0 with mappoi 1 and leaves
    // mappoi 2 at the end.
    EXPECT_EQ(drawn, (Strings{"mappoi 1", "ground 0", "map 0", "mappoi 2"}));
}

TEST_F(MapControlTest, UpdatesMarkOnlyShownLayers) {
    const LayerHandle map = Add("map");
    const LayerHandle its = Add("its");
    // kAllLayers marks only the shown map; the hidden its layer keeps state 0.
    control->UpdateLayer(kAllLayers);
    EXPECT_EQ(StubOf(map)->GetUpdateState(), CBaseLayer::kForcedReload);
    EXPECT_EQ(StubOf(its)->GetUpdateState(), 0u);

    StubOf(map)->ClearUpdateState();
    // Clearing, unlike updating, reaches the hidden layer too.
    control->ClearLayer(kAllLayers);
    EXPECT_EQ(StubOf(map)->clears, 1);
    EXPECT_EQ(StubOf(its)->clears, 1);
    control->SetLayerUpdate(its, 10, 180000);
    control->ReleaseLayerCache(its);
}

TEST_F(MapControlTest, ShowingALayerMarksItAndAsksForAFrameOnce) {
    // The manual clock fixes the time the render gate sees.
    ManualTickClock clock(50000);
    control->SetTickClock(clock);
    // The log collects every message 39 posted while it exists.
    MessageLog log({39});
    const LayerHandle its = Add("its");
    control->SetLayerVisible(its, 1);
    // Setting the same visibility twice asks for a frame only once: a single message with wparam 1
    // and lparam 10000.
    control->SetLayerVisible(its, 1);
    EXPECT_EQ(StubOf(its)->IsShown(), 1u);
    EXPECT_EQ(StubOf(its)->GetUpdateState(), CBaseLayer::kForcedReload);
    EXPECT_EQ(log.Drain(), (std::vector<PostedMessage>{{39, 1, 10000, control.get()}}));

    // The POI layer answers to its fixed handle.
    const LayerHandle poi = Add("mappoi");
    // The POI layer is reached through its fixed handle instead of the one AddLayer returned.
    control->SetLayerVisible(kPoiLayerHandle, 0);
    EXPECT_EQ(StubOf(poi)->IsShown(), 0u);
}

TEST_F(MapControlTest, TrafficSwitchesBothTrafficLayersAndAsksForAFrameOnce) {
    MessageLog log({39});
    // Without any traffic layer listed, switching traffic on posts nothing.
    control->ShowTrafficMap(1);  // without the layers nothing happens
    EXPECT_TRUE(log.Drain().empty());
    const LayerHandle its = Add("its");
    const LayerHandle events = Add("itsevent");
    control->ShowTrafficMap(1);
    // Switching on twice marks both layers, clears neither and asks for one frame only.
    control->ShowTrafficMap(1);
    for (LayerHandle layer : {its, events}) {
        EXPECT_EQ(StubOf(layer)->IsShown(), 1u);
        EXPECT_EQ(StubOf(layer)->GetUpdateState(), CBaseLayer::kForcedReload);
        EXPECT_EQ(StubOf(layer)->clears, 0);
    }
    std::vector<PostedMessage> posted = log.Drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wparam, 1);
    // Off: both hidden and cleared (the frame asked for is still to come).
    control->ShowTrafficMap(0);
    for (LayerHandle layer : {its, events}) {
        EXPECT_EQ(StubOf(layer)->IsShown(), 0u);
        EXPECT_EQ(StubOf(layer)->clears, 1);
    }
    // Predicted traffic clears the traffic layer; without one it answers 0.
    EXPECT_EQ(control->ShowPreTrafficMap(3, 8), 1);
    EXPECT_EQ(StubOf(its)->clears, 2);
    control->RemoveLayer(its);
    EXPECT_EQ(control->ShowPreTrafficMap(3, 8), 0);
}

TEST_F(MapControlTest, ScenesReachTheKeptLayers) {
    const LayerHandle map = Add("map");
    const LayerHandle ground = Add("ground");
    // The scene value becomes the map layer's data flag and clears the map once; the ground layer
    // is not cleared.
    control->SetScene(3);
    EXPECT_EQ(control->GetScene(), 3);
    EXPECT_EQ(StubOf(map)->GetFlag(), 3u);
    EXPECT_EQ(StubOf(map)->clears, 1);
    EXPECT_EQ(StubOf(ground)->clears, 0);
    // Setting the same scene again does not clear the map a second time.
    control->SetScene(3);
    EXPECT_EQ(StubOf(map)->clears, 1);
}

TEST_F(MapControlTest, OnlyMapMode1IsTakenAndEitherWayAFrameIsAskedFor) {
    ManualTickClock clock(50000);
    control->SetTickClock(clock);
    MessageLog log({39});
    // Mode 2 answers 1, but the mode stays 1; the frame request goes out all the same.
    EXPECT_EQ(control->SetMapMode(2), 1);
    EXPECT_EQ(control->GetMapMode(), 1);
    EXPECT_EQ(log.Drain().size(), 1u);
    EXPECT_EQ(control->GetMapStatusLimits().maxLevel, 19);
}

// The render gate: 39 requests turn into 39 notices for the map view.
class RenderGateTest : public MapControlTest {
protected:
    // Every gate test runs on the fixture's manual clock, which starts at 100000.
    void SetUp() override { control->SetTickClock(clock); }
    // All gate requests are message 39; the wparam selects the kind of request.
    int Post(uint32_t wparam, int64_t lparam) { return control->PostMessage(39, wparam, lparam); }
    // A frame drawn from start to end on the moving clock.
    void Frame(uint32_t ms) {
        Post(3, 1);
        clock.Advance(ms);
        Post(3, 0);
    }
    std::vector<PostedMessage> Notices() { return log.Drain(); }
    PostedMessage Notice(int64_t wparam, int64_t lparam) { return {39, wparam, lparam, control.get()}; }

    ManualTickClock clock{100000};
    MessageLog log{39};
};

TEST_F(RenderGateTest, AFrameLoopIsStartedOnceThenKeptAliveOncePerSecond) {
    // No frame has run: the first request starts the loop.
    EXPECT_EQ(Post(1, 7), 1);
    EXPECT_EQ(Notices(), std::vector<PostedMessage>{Notice(1, 10000)});
    Frame(16);
    // Between frames with none asked for, the loop is idle: a request restarts it with the
    // requester's value (its own wparam for the other kinds of request).
    EXPECT_EQ(Post(1, 7), 1);
    EXPECT_EQ(Notices(), std::vector<PostedMessage>{Notice(1, 7)});
    Frame(16);
    EXPECT_EQ(Post(1000, 0), 1);
    EXPECT_EQ(Notices(), std::vector<PostedMessage>{Notice(1, 1000)});
    // The loop runs now (a frame was asked for): requests within a second of the last
    // frame's end are absorbed, the first later one is a keep-alive.
    clock.Advance(1000);
    EXPECT_EQ(Post(101, 0), 1);
    EXPECT_EQ(Notices(), std::vector<PostedMessage>{});
    clock.Advance(1);
    EXPECT_EQ(Post(103, 0), 1);
    EXPECT_EQ(Notices(), std::vector<PostedMessage>{Notice(1, 10000)});
    // The keep-alive counts as a frame end: the next second is quiet again.
    clock.Advance(1000);
    Post(1, 0);
    EXPECT_EQ(Notices(), std::vector<PostedMessage>{});
}

TEST_F(RenderGateTest, ARequestDuringAFrameIsReportedByItsEnd) {
    Post(1, 0);  // the loop runs
    clock.Advance(5);
    // While a frame is open, requests are held: the request of kind 1000 answers 1 without a
    // notice, and the frame end answers 1 to report it.
    EXPECT_EQ(Post(3, 1), 1);  // the frame start parks the gate
    clock.Advance(5);
    EXPECT_EQ(Post(1000, 0), 1);
    EXPECT_EQ(Post(3, 0), 1);
    // A frame without a request ends saying so, and the gate stays parked.
    clock.Advance(5);
    EXPECT_EQ(Post(3, 1), 1);
    clock.Advance(5);
    // The end of a frame with no request in it answers 0, and the next frame start also answers 0
    // while the gate stays parked.
    EXPECT_EQ(Post(3, 0), 0);
    EXPECT_EQ(Post(3, 1), 0);
    // Notices drained here are not checked.
    Notices();
}

TEST_F(RenderGateTest, OtherWparamsPassOnOrAnswerWithoutPosting) {
    struct Case { uint32_t wparam; int64_t lparam; int result; std::vector<PostedMessage> posted; };
    // Each case is wparam, lparam, expected result and expected notices: 0 and 100 are passed on
    // with their lparam, 102 answers 1 without posting, and 5 answers -1.
    const std::vector<Case> cases = {
        {0, 5, 1, {Notice(0, 5)}},        // stop
        {100, 6, 1, {Notice(100, 6)}},    // animation ended
        {102, 0, 1, {}},                  // one more frame, within the loop
        {5, 0, -1, {}},                   // unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wparam);
        EXPECT_EQ(Post(c.wparam, c.lparam), c.result);
        EXPECT_EQ(Notices(), c.posted);
    }
    // A different message id is refused with -1 and posts nothing.
    EXPECT_EQ(control->PostMessage(40, 1, 0), -1);
    EXPECT_EQ(Notices(), std::vector<PostedMessage>{});
    // After the foreground a frame is asked for in any case.
    EXPECT_EQ(Post(4, 9), 1);
    EXPECT_EQ(Notices(), std::vector<PostedMessage>{Notice(1, 9)});
}

TEST_F(RenderGateTest, TheIdleNoticeGoesOutOnlyWhileNoFrameIsWanted) {
    EXPECT_EQ(Post(1, 0), 1);
    Notices();
    // The loop runs: idle is refused.
    EXPECT_EQ(Post(2, 0), 0);
    Frame(16);
    // After a frame with no request in it, the idle notice goes out with its own lparam 3.
    EXPECT_EQ(Post(2, 3), 1);
    EXPECT_EQ(Notices(), std::vector<PostedMessage>{Notice(2, 3)});
}

// Message 65289 marks the layers whose data arrived, in every control, and goes on.
TEST_F(MapControlTest, NewDataMarksTheLayersOfEveryControl) {
    // A second control shows that the new-data notice reaches every control, not only the first.
    ControlHandle second(static_cast<CVMapControl*>(control->CreateMapControl()));
    struct Layers { StubLayer *map, *poi, *its, *itsevent, *heatmap; };
    auto addAll = [](CVMapControl* c) {
        Layers l;
        l.map = StubOf(c->AddLayer(nullptr, 0, 0, CVString("map")));
        l.poi = StubOf(c->AddLayer(nullptr, 0, 0, CVString("mappoi")));
        l.its = StubOf(c->AddLayer(nullptr, 0, 0, CVString("its")));
        l.itsevent = StubOf(c->AddLayer(nullptr, 0, 0, CVString("itsevent")));
        l.heatmap = StubOf(c->AddLayer(nullptr, 0, 0, CVString("heatmap")));
        // These three kinds start hidden, and hidden layers are not marked, so they are shown
        // first.
        for (StubLayer* s : {l.its, l.itsevent, l.heatmap}) s->SetShow(1);
        return l;
    };
    const Layers layers[] = {addAll(control.get()), addAll(second.get())};
    // Reading the states also clears them, so each case starts from state 0.
    auto states = [](const Layers& l) {
        std::vector<uint32_t> s;
        for (StubLayer* layer : {l.map, l.poi, l.its, l.itsevent, l.heatmap}) {
            s.push_back(layer->GetUpdateState());
            layer->ClearUpdateState();
        }
        return s;
    };
    using States = std::vector<uint32_t>;
    struct Case { int64_t wparam, lparam; States marked; int heatClears; };
    // Each case is wparam, lparam, expected marks in the order map, mappoi, its, itsevent,
    // heatmap, and the expected heat map clears.
    const Case cases[] = {
        {11, 1, {1, 1, 0, 0, 0}, 0},  // new vector data with the base map
        {11, 0, {0, 1, 0, 0, 0}, 0},  // labels only
        {21, 0, {0, 0, 1, 1, 0}, 0},  // traffic
        {31, 0, {1, 1, 0, 0, 0}, 0},
        {32, 0, {0, 0, 0, 0, 1}, 0},  // heat map: refill
        {32, 1, {0, 0, 0, 0, 0}, 1},  // heat map: start over
        {13, 0, {0, 0, 0, 0, 0}, 0},  // styles from the data engine: nothing here
        {99, 0, {0, 0, 0, 0, 0}, 0},
    };
    // This observer is registered after both controls; each case expects it to get exactly one
    // notice.
    MessageLog after({CVMapControl::kDataReadyMessage});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wparam << "/" << c.lparam);
        // The notice is posted globally with no target, and both controls' layers must react to
        // it.
        _tavin_vi::CVMsg::PostMessage(CVMapControl::kDataReadyMessage, c.wparam, c.lparam, nullptr);
        // Observers registered after the controls hear it too.
        EXPECT_EQ(after.Drain().size(), 1u);
        for (const Layers& l : layers) {
            EXPECT_EQ(states(l), c.marked);
            EXPECT_EQ(l.heatmap->clears, c.heatClears);
            // The clear count is reset so the next case counts from zero.
            l.heatmap->clears = 0;
        }
    }
    // Hidden layers are not marked.
    layers[0].its->SetShow(0);
    control->Update(nullptr, CVMapControl::kDataReadyMessage, 21, 0);
    EXPECT_EQ(states(layers[0]), (States{0, 0, 0, 1, 0}));
    // The control's own hub takes the same new-data request.
    EXPECT_EQ(control->PostMessage(CVMapControl::kDataReadyMessage, 11, 1), 1);
    EXPECT_EQ(states(layers[0]), (States{1, 1, 0, 0, 0}));
}

// These casts assume the shared style and data engine are the fakes these tests install.
FakeStyle* StyleOf() { return static_cast<FakeStyle*>(CMapControlShared::Get().GetStyle()); }
FakeDataEngine* DataEngineOf() { return static_cast<FakeDataEngine*>(CMapControlShared::Get().GetDataEngine()); }

// Only fdpi varies between calls; 0 stands for no dpi given, which leaves the density as it was.
CVBundle InitBundle(float fdpi) {
    CVBundle params;
    params.SetString(CVString("cfgdataroot"), CVString("/docs/cfg/h/"));
    params.SetString(CVString("stylerespath"), CVString("/styles/"));
    CVBundle view;
    view.SetInt(CVString("cx"), 640);
    view.SetInt(CVString("cy"), 1116);
    params.SetBundle(CVString("viewsize"), view);
    params.SetInt(CVString("ndpi"), 326);
    params.SetFloat(CVString("fdpi"), fdpi);
    params.SetInt(CVString("maptmpmax"), 20971520);
    return params;
}

// Copies the picture's bytes, with the size taken from the first member of the pair.
std::string Text(const std::pair<int32_t, void*>& picture) {
    return std::string(static_cast<const char*>(picture.second), size_t(picture.first));
}

TEST_F(MapControlTest, TheFirstInitStartsTheEngineAndTheStylesOnce) {
    FakeStyle* style = StyleOf();
    FakeDataEngine* engine = DataEngineOf();
    ASSERT_NE(style, nullptr);
    ASSERT_NE(engine, nullptr);
    // Before any Init the style reports state 1.
    EXPECT_EQ(style->state, 1u);
    SetDisplayDensityScale(1.0f);
    EXPECT_EQ(control->Init(InitBundle(320)), 1);
    EXPECT_EQ(engine->inits, 1);
    EXPECT_EQ(engine->initCfgRoot, CVString("/docs/cfg/h/"));
    EXPECT_EQ(engine->initView.width, 640);
    EXPECT_EQ(engine->initView.height, 1116);
    // fdpi 320 is above 180, which gives data mode 2.
    EXPECT_EQ(engine->initDataMode, 2);  // above 180 dpi
    EXPECT_EQ(engine->initMapTmpMax, 20971520);
    EXPECT_EQ(style->calls, (Strings{"open", "load", "mode 326"}));
    ASSERT_EQ(engine->pictures.size(), 2u);  // the empty satellite tile, then the heat map's
    EXPECT_EQ(Text(engine->pictures[0]), "sat");
    EXPECT_EQ(Text(engine->pictures[1]), "heat");
    // The density becomes fdpi over 330: 320 / 330, about 0.97.
    EXPECT_FLOAT_EQ(GetDisplayDensityScale(), 320.0f / 330);
    // Again, or for a further control: the kept result, nothing started anew.
    EXPECT_EQ(control->Init(InitBundle(160)), 1);
    ControlHandle second(static_cast<CVMapControl*>(control->CreateMapControl()));
    EXPECT_EQ(second->Init(InitBundle(160)), 1);
    EXPECT_EQ(style->calls.size(), 3u);
    EXPECT_EQ(engine->inits, 1);
    EXPECT_FLOAT_EQ(GetDisplayDensityScale(), 320.0f / 330);
    // The density is reset for the tests that follow.
    SetDisplayDensityScale(1.0f);
}

TEST_F(MapControlTest, AnEngineThatWillNotStartLeavesTheStylesAlone) {
    // A failing engine start makes Init answer 0 without touching the styles or handing over any
    // pictures.
    DataEngineOf()->initResult = 0;
    EXPECT_EQ(control->Init(InitBundle(320)), 0);
    EXPECT_TRUE(StyleOf()->calls.empty());
    EXPECT_TRUE(DataEngineOf()->pictures.empty());
    // Not started: the next Init asks again.
    DataEngineOf()->initResult = 1;
    // Nothing was kept from the failed start, so this Init starts the engine again, making the
    // init count 2.
    EXPECT_EQ(control->Init(InitBundle(0)), 1);
    EXPECT_EQ(DataEngineOf()->inits, 2);
}

TEST_F(MapControlTest, AStylePackThatWillNotOpenFailsTheInitAndEmptiesTheStyles) {
    // When the pack will not open, the styles are cleared and freed after the open attempt, and
    // Init answers 0.
    StyleOf()->packOpens = 0;
    SetDisplayDensityScale(1.0f);
    EXPECT_EQ(control->Init(InitBundle(0)), 0);
    EXPECT_EQ(StyleOf()->calls, (Strings{"open", "clear", "free"}));
    EXPECT_FLOAT_EQ(GetDisplayDensityScale(), 1.0f);  // no dpi given: the density stays
    // Not started: the next Init tries again.
    StyleOf()->packOpens = 1;
    EXPECT_EQ(control->Init(InitBundle(0)), 1);
}

TEST_F(MapControlTest, NewStylesReplaceTheGLResourcesButTheTilesMadeForThem) {
    const LayerHandle map = Add("map");
    const LayerHandle tile = Add("tile");
    // New styles (wparam 13, lparam 1) swap the style data and clear the map layer, but the tile
    // layer's resources survive until a GL release.
    control->Update(nullptr, CVMapControl::kDataReadyMessage, 13, 1);
    EXPECT_EQ(StyleOf()->swaps, 1);
    EXPECT_EQ(StubOf(map)->clears, 1);
    EXPECT_EQ(StubOf(tile)->tileReleases, 0);
    control->ReleaseGLResources();
    EXPECT_EQ(StubOf(tile)->tileReleases, 1);
}

TEST_F(MapControlTest, ReleasingGLResourcesClearsAndMarksTheLayers) {
    const LayerHandle map = Add("map");
    const LayerHandle ground = Add("ground");
    const LayerHandle tile = Add("tile");
    // A GL release clears the map layer and releases tiles; the ground layer is not cleared but is
    // marked for a forced reload, and the tile layer is not marked.
    control->ReleaseGLResources();
    EXPECT_EQ(StubOf(map)->clears, 1);
    EXPECT_EQ(StubOf(ground)->clears, 0);
    EXPECT_EQ(StubOf(ground)->GetUpdateState(), CBaseLayer::kForcedReload);
    EXPECT_EQ(StubOf(tile)->tileReleases, 1);
    EXPECT_EQ(StubOf(tile)->GetUpdateState(), 0u);
    // Clearing the SDK heat map releases the tile layer's resources again.
    control->ClearSDKHeatMap();
    EXPECT_EQ(StubOf(tile)->tileReleases, 2);
}

// A flat view of 200 x 100 pixels at level 18 around the plane's origin (the control's
// status centre): the screen pixel (100 + dx, 50 - dy) lies over the plane point (dx, dy).
class PickTest : public MapControlTest {
protected:
    void SetUp() override {
        // The render camera is set straight: origin centre, 200 x 100 view, scale 1, no rotation,
        // no tilt.
        control->GetRenderCamera()->UpdateForStatus(StatusAt(0, 0, 200, 100), 200, 100, 1, 0, 0, 0);
    }
    StubLayer* AddAnswering(const char* kind, const char* answer, const char* name = nullptr) {
        StubLayer* layer = StubOf(Add(kind));
        layer->pickAnswer = answer;
        if (name) layer->SetName(CVString(name));
        return layer;
    }
    // The plane point a pick hands a layer for a screen point: the camera's, truncated
    // (near (dx, dy); float error may leave it one unit short).
    CVPoint PlaneUnder(const CVPoint& at) {
        float x, y;
        EXPECT_TRUE(control->GetRenderCamera()->UnprojectToPlane(float(at.x), float(at.y), x, y));
        EXPECT_NEAR(x, at.x - 100, 1e-3);
        EXPECT_NEAR(y, 50 - at.y, 1e-3);
        return CVPoint(int(x), int(y));
    }
};

TEST_F(PickTest, TheNearestAnswerOfAllLayersWinsAndALaterTieBeatsAnEarlierOne) {
    // Distances are 30, 20 (the nearest in the list), 40 and 20, so the list and the itsevent
    // layer tie at 20.
    StubLayer* far = AddAnswering("map", R"({"mcar":{"dis":30},"from":"far"})");
    StubLayer* list = AddAnswering("mappoi", R"({"dataset":[{"dis":20,"ty":17},{"dis":25,"ty":4}],"from":"list"})");
    AddAnswering("its", R"({"dataset":[{"dis":40,"ty":5}],"from":"farther"})");
    StubLayer* tie = AddAnswering("itsevent", R"({"mcar":{"dis":20},"from":"tie"})");
    const CVPoint at(110, 40);
    CVBundle out;
    // With kNoLayer every layer answers, and the tie goes to the later layer.
    EXPECT_EQ(control->PickObjectsAtPoint(kNoLayer, &at, out, 5), 1);
    ASSERT_NE(out.GetString(CVString("from")), nullptr);
    EXPECT_EQ(*out.GetString(CVString("from")), CVString("tie"));
    // Plane layers get the plane point under (110, 40), that is (10, 10).
    EXPECT_EQ(far->pickedAt, PlaneUnder(at));
    EXPECT_EQ(list->pickedAt, PlaneUnder(at));
    EXPECT_EQ(tie->pickedAt, PlaneUnder(at));
}

TEST_F(PickTest, ScreenLayersGetTheScreenPointAndAGivenLayerAnswersAlone) {
    // Layers named "android_sdk" or "streetlayer" get the screen point itself, whatever their
    // kind.
    StubLayer* sdk = AddAnswering("map", R"({"mcar":{"dis":1}})", "android_sdk");
    StubLayer* street = AddAnswering("its", R"({"mcar":{"dis":1}})", "streetlayer");
    // An empty answer gives no result from this layer.
    StubLayer* plane = AddAnswering("mappoi", "");
    const CVPoint at(110, 40);
    CVBundle out;
    EXPECT_EQ(control->PickObjectsAtPoint(kNoLayer, &at, out, 5), 1);
    EXPECT_EQ(sdk->pickedAt, at);
    EXPECT_EQ(plane->pickedAt, PlaneUnder(at));
    // A given layer is passed as its pointer cast to a handle, and only that layer answers.
    EXPECT_EQ(control->PickObjectsAtPoint(reinterpret_cast<LayerHandle>(street), &at, out, 5), 1);
    EXPECT_EQ(street->pickedAt, at);
    // The plane layer alone answers empty, so the pick answers 0.
    EXPECT_EQ(control->PickObjectsAtPoint(reinterpret_cast<LayerHandle>(plane), &at, out, 5), 0);
    // A null point answers 0.
    EXPECT_EQ(control->PickObjectsAtPoint(kNoLayer, nullptr, out, 5), 0);
}

TEST_F(PickTest, ConversionsGoThroughTheRenderCamera) {
    _tavin_vi::_VDPoint plane{};
    // Pixel (130, 20) lies 30 right of and 30 above the centre (100, 50): plane (30, 30).
    ASSERT_EQ(control->ScrPtToGeoPoint(PackPoint(130, 20), &plane), 1);
    EXPECT_NEAR(plane.x, 30, 1e-3);
    EXPECT_NEAR(plane.y, 30, 1e-3);
    _tavin_vi::_VPointF3 screen{};
    ASSERT_EQ(control->GeoPointToScrPt(30, 30, &screen), 1);
    EXPECT_NEAR(screen.x, 130, 1e-3);
    EXPECT_NEAR(screen.y, 20, 1e-3);
    CVPoint pixel;
    // Plane (-40, 10) maps to pixel (100 - 40, 50 - 10) = (60, 40).
    ASSERT_EQ(control->PlanePointToScreen(PackPoint(-40, 10), &pixel), 1);
    EXPECT_NEAR(pixel.x, 60, 1);
    EXPECT_NEAR(pixel.y, 40, 1);
    // A null output answers 0.
    EXPECT_EQ(control->ScrPtToGeoPoint(0, nullptr), 0);
}

TEST_F(MapControlTest, TouchesReachTheShownLayers) {
    const LayerHandle map = Add("map");
    const LayerHandle its = Add("its");
    // Touches go only to shown layers; the hidden its layer records nothing.
    EXPECT_EQ(control->MouseEvent(4, 10, 20), 0);
    EXPECT_EQ(StubOf(map)->mouseEvents, std::vector<int>{4});
    EXPECT_EQ(StubOf(its)->mouseEvents, std::vector<int>{});
}

TEST_F(MapControlTest, TheFactoryHandsOutTheFirstControl) {
    _tavin_framework::IVInterface* again = nullptr;
    // A wrong interface name, or a null output pointer, answers kVComNoInterface.
    EXPECT_EQ(CVMapControl::CreateInstance(CVString("tavin_map_vmap_engine"), &again),
              _tavin_vi::kVComNoInterface);
    EXPECT_EQ(CVMapControl::CreateInstance(CVString(CVMapControl::kInterfaceName), nullptr),
              _tavin_vi::kVComNoInterface);
    // The right name answers 0 and gives back the fixture's control; Release then answers 1.
    ASSERT_EQ(CVMapControl::CreateInstance(CVString(CVMapControl::kInterfaceName), &again), 0u);
    EXPECT_EQ(again, static_cast<IVMapbaseInterface*>(control.get()));
    EXPECT_EQ(again->Release(), 1);
    // A further control is its own.
    ControlHandle second(static_cast<CVMapControl*>(control->CreateMapControl()));
    EXPECT_NE(second.get(), control.get());
}

// A style factory that always refuses, setting its output to null.
uint32_t RefuseStyle(const CVString&, _tavin_framework::IVInterface** out) {
    *out = nullptr;
    return _tavin_vi::kVComNoInterface;
}

TEST(MapControlFactory, WithoutTheStyleEngineNoControlIsMadeAndNothingIsKept) {
    ASSERT_TRUE(EngineStarted());
    // A fresh server with a counting fake data engine and a style component that refuses.
    _tavin_vi::CVComServer::InitComServer();
    _tavin_vi::CVComServer::RegisterComponent(CVString("tavin_map_vmapdata_0"), CreateCounted<FakeDataEngine>);
    _tavin_vi::CVComServer::RegisterComponent(CVString("tavin_map_style_0"), RefuseStyle);
    // The live engine count before the call, to show that the engine made for the failed control
    // is released again.
    const int enginesBefore = FakeDataEngine::alive;
    _tavin_framework::IVInterface* created = nullptr;
    EXPECT_EQ(CVMapControl::CreateInstance(CVString(CVMapControl::kInterfaceName), &created),
              _tavin_vi::kVComNoInterface);
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(CMapControlShared::Get().GetFirstControl(), nullptr);
    EXPECT_EQ(CMapControlShared::Get().GetDataEngine(), nullptr);
    EXPECT_EQ(FakeDataEngine::alive, enginesBefore);  // the one made for it is released
}

TEST(MapControlFactory, TheEnginesOwnQueryComponentIsMadeWhenNoneIsRegistered) {
    ASSERT_TRUE(EngineStarted());
    _tavin_vi::CVComServer::InitComServer();
    // No data engine component is registered, yet the control still gets a data engine.
    _tavin_vi::CVComServer::RegisterComponent(CVString("tavin_map_style_0"), CreateCounted<FakeStyle>);
    ControlHandle control;
    ASSERT_NE(control.get(), nullptr);
    EXPECT_NE(CMapControlShared::Get().GetDataEngine(), nullptr);
    // It refuses to start without its folders.
    EXPECT_EQ(control->Init(CVBundle()), 0);
}

#if PACKGEN_AVAILABLE
// The style engine itself on the synthetic city's pack: the pictures of empty tiles reach the
// data engine, and the frame textures are made from the pack once, and again after a release.
TEST(MapControlWithTheCityPack, FrameTexturesComeFromThePackOnce) {
    ASSERT_TRUE(EngineStarted());
    _tavin_vi::CVComServer::InitComServer();
    _tavin_vi::CVComServer::RegisterComponent(CVString("tavin_map_vmapdata_0"), CreateCounted<FakeDataEngine>);
    // The city's style files are written into a temporary folder, and Init is pointed at it.
    maptest::TempDir styles;
    maptest::WriteFiles(maptest::CityFiles(), styles.path());
    ControlHandle control;
    CVBundle params = InitBundle(320);
    params.SetString(CVString("stylerespath"), styles.Folder());
    ASSERT_EQ(control->Init(params), 1);
    const auto& pictures = DataEngineOf()->pictures;
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(Text(pictures[0]).substr(0, 2), "\xFF\xD8");  // SatEmptyMap.jpeg
    EXPECT_EQ(Text(pictures[1]).substr(1, 3), "PNG");         // EmptyHeatMap.png

    maptest::PixelFrame frame;
    ASSERT_TRUE(frame.Open(16, 16));
    auto uploadsOfAFrame = [&] {
        glcount::Reset();
        control->Draw();
        return glcount::Read().textureUploads;
    };
    // The first frame uploads five textures, the second uploads none, and after a GL release a
    // frame uploads the same number as the first.
    const uint64_t first = uploadsOfAFrame();
    EXPECT_EQ(first, 5u);  // five textures
    EXPECT_EQ(uploadsOfAFrame(), 0u);
    control->ReleaseGLResources();
    EXPECT_EQ(uploadsOfAFrame(), first);
    SetDisplayDensityScale(1.0f);
}
#endif

TEST(SkyBand, OnlyAViewTiltedPast45DegreesShowsSky) {
    struct Case { float overlook; int height; unsigned band; };
    // Each case is overlook, view height and expected band: none at 0 or -45, then 8 rows at -46,
    // 140 at -60 and half the height (480) at -90.
    const Case cases[] = {{0, 960, 0}, {-45, 960, 0}, {-90, 960, 480}, {-60, 960, 140}, {-46, 960, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overlook);
        EXPECT_EQ(SkyBandHeight(c.overlook, c.height), c.band);
    }
}

TEST(FrameRateProbe, CityLevelFramesRaiseTheStepUpToThree) {
    CFrameRateProbe probe;
    uint32_t now = 1000;
    // One measurement: Start, frames - 1 moving frames, then after spanMs the frame that comes to
    // rest.
    auto measure = [&](float level, int frames, uint32_t spanMs) {
        probe.Start(now);
        for (int i = 0; i < frames - 1; ++i) probe.OnFrame(level, false, now);
        now += spanMs;
        probe.OnFrame(level, true, now);  // the frame that comes to rest
    };
    // 16 frames over 301 ms at level 14 qualifies and raises the step to 1.
    measure(14, 16, 301);
    EXPECT_EQ(probe.GetStep(), 1);
    measure(14, 15, 301);  // too few frames
    measure(14, 16, 300);  // too short
    // Levels 12.4 and 15.5 round to 12 and 16, which do not count as city levels here.
    measure(12.4f, 40, 500);  // not a city level
    measure(15.5f, 40, 500);  // rounds to 16
    EXPECT_EQ(probe.GetStep(), 1);
    measure(12.5f, 16, 301);  // rounds half away from zero to 13
    measure(15, 16, 301);
    // Each qualifying measurement raised the step by one (13, then 15), to 3; a further one leaves
    // it at 3.
    EXPECT_EQ(probe.GetStep(), 3);
    measure(15, 16, 301);
    EXPECT_EQ(probe.GetStep(), 3);
}

}  // namespace
