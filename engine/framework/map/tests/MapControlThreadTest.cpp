// The map control with its data thread running: headless frames through a stub layer and
// their read-back, two controls sharing one data thread, the data passes' frame requests
// and idle notice on a clock the test moves, the render status read while frames change
// it, and the thread's end while the application is in the background.
#include "framework/map/control/MapControl.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "ControlTestSupport.h"
#include "framework/data/offline/BVDCUserdatRecord.h"
#include "framework/data/offline/BVMDDataVMP.h"
#include "GLCallCounter.h"
#include "gpu/Framebuffer.h"
#include "gpu/GlesContext.h"

using namespace _tavin_framework;
using namespace maptest;

namespace {

constexpr gpu::RgbaPixel kBackground{245, 242, 240, 255};
constexpr gpu::RgbaPixel kRed{255, 0, 0, 255};
constexpr int kDataThreadGate = 300;

// An offscreen target and a control whose camera looks at it.
class FrameTarget {
public:
    bool Open(int width, int height) {
        std::string whyNot;
        context = gpu::GlesContext::create(&whyNot);
        if (context) framebuffer = gpu::Framebuffer::create(context, width, height, &whyNot);
        if (!framebuffer) ADD_FAILURE() << whyNot;
        return framebuffer != nullptr;
    }
    void Aim(CVMapControl* control) const {
        control->GetRenderCamera()->InitGL();
        control->GetRenderCamera()->SetViewSize(framebuffer->width(), framebuffer->height());
    }
    int Frame(CVMapControl* control) const {
        EXPECT_EQ(control->GetRenderCamera()->BeginFrame(context.get()), 0);
        return control->Draw();
    }

    std::shared_ptr<gpu::GlesContext> context;
    std::unique_ptr<gpu::Framebuffer> framebuffer;
};

StubLayer* AddStub(CVMapControl* control, const char* kind) {
    return StubOf(control->AddLayer(nullptr, 6, 500, CVString(kind)));
}

// An initialised, resumed control whose base-map layer counts its data passes.
void StartCounting(CVMapControl* control, Counter& updates) {
    control->Init(CVBundle());
    AddStub(control, "map")->onUpdate = [&updates](const CMapStatus&) { updates.Add(); };
    control->OnResume();
}

// Parks the shared data thread at its gate for the scope, so the test runs the data
// passes itself; declared before the controls, it lets the gate go after them.
struct ParkedDataThread {
    ParkedDataThread() {
        // From whatever state earlier tests left (a resume may still be pending).
        gate->SetRunning(0);
        gate->Suspend();
    }
    ~ParkedDataThread() { gate->Resume(0); }
    _tavin_vi::CVThreadControl* gate = _tavin_vi::CVThreadControlMan::GetInstance()->Gate(kDataThreadGate);
};

class MapControlFrameTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(target.Open(256, 256));
        target.Aim(control.get());
        control->Init(CVBundle());
        map = AddStub(control.get(), "map");
        map->drawSquare = true;
        map->squareX = 60;
        map->squareY = 40;
        CMapStatus status = StatusAt(5000, 7000, 256, 256);
        control->SetMapStatus(status, 0, 0);
    }

    StubRegistry registry;
    FrameTarget target;
    ControlHandle control;
    StubLayer* map = nullptr;
};

TEST_F(MapControlFrameTest, AFrameShowsTheBackgroundAndTheLayerWhereTheCameraPutsIt) {
    glcount::Reset();
    target.Frame(control.get());
    const glcount::GLCallCounts counts = glcount::Read();
    EXPECT_EQ(counts.drawCalls, 1u);
    EXPECT_EQ(counts.vertices, 4u);
    EXPECT_EQ(counts.textureUploads, 0u);

    const gpu::RgbaImage image = target.framebuffer->readPixels();
    int sx, sy;
    ASSERT_TRUE(control->GetRenderCamera()->ProjectToScreen(60.0f, 40.0f, 0.0f, sx, sy));
    EXPECT_NEAR(sx, 128 + 60, 1);
    EXPECT_NEAR(sy, 128 - 40, 1);
    EXPECT_EQ(image.at(sx, sy), kRed);
    EXPECT_EQ(image.at(sx + 12, sy), kBackground);
    EXPECT_EQ(image.at(sx, sy + 12), kBackground);
    EXPECT_EQ(image.at(2, 2), kBackground);
    EXPECT_EQ(image.at(253, 253), kBackground);
    EXPECT_EQ(map->lastDrawLevel, 18);

    // The frame's status holds the ground under the window's corners: lower-left,
    // upper-left, lower-right, upper-right.
    const CMapStatus drawn = control->GetRenderMapStatus();
    const CVPoint want[] = {{5000 - 128, 7000 - 128}, {5000 - 128, 7000 + 128}, {5000 + 128, 7000 - 128},
                            {5000 + 128, 7000 + 128}};
    const CVPoint got[] = {drawn.mapRound.p0, drawn.mapRound.p1, drawn.mapRound.p2, drawn.mapRound.p3};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].x, want[i].x, 1);
        EXPECT_NEAR(got[i].y, want[i].y, 1);
    }
}

TEST_F(MapControlFrameTest, TheHandedOutStatusKeepsTheViewInsideByTheOutlineOfTheLastFrame) {
    target.Frame(control.get());
    const CMapStatus drawn = control->GetRenderMapStatus();
    CMapStatus handed = control->GetMapStatus();
    EXPECT_TRUE(handed.mapRound == drawn.mapRound);

    // The window is 256 units wide at level 18: a centre 50 units inside the left limit
    // is pushed in until the view's left edge meets it.
    MapStatusLimits limits = control->GetMapStatusLimits();
    limits.minCenterX = 4900;
    control->SetMapStatusLimits(limits);
    handed.ptCenter.x = 4950;
    control->SetMapStatus(handed, 0, 0);
    EXPECT_NEAR(control->GetMapStatus().ptCenter.x, 4900 + 128, 1);
}

TEST_F(MapControlFrameTest, AScreenshotIsWhatGLReadsBack) {
    struct Case { const char* name; int width, height; int wantWidth, wantHeight; };
    const Case cases[] = {
        {"no rectangle: the window", 0, 0, 256, 256},
        {"a part from the lower-left corner", 64, 32, 64, 32},
        {"too large: held to the window", 100000, 300, 256, 256},
        {"negative: nothing", -5, 10, 0, 10},
    };
    MessageLog log({CVMapControl::kScreenshotMessage});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVBundle rect;
        rect.SetInt(CVString("width"), c.width);
        rect.SetInt(CVString("height"), c.height);
        control->RequestScreenshot(CVString("shot"), c.width || c.height ? &rect : nullptr);
        target.Frame(control.get());
        const bool taken = c.wantWidth > 0 && c.wantHeight > 0;
        const std::vector<PostedMessage> posted = log.Drain();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].wparam, taken ? 1 : 0);
        if (!taken) {
            EXPECT_EQ(control->GetScreenshotBuffer(), nullptr);
            continue;
        }
        std::vector<uint8_t> direct(size_t(c.wantWidth) * c.wantHeight * 4);
        glReadPixels(0, 0, c.wantWidth, c.wantHeight, GL_RGBA, GL_UNSIGNED_BYTE, direct.data());
        ASSERT_NE(control->GetScreenshotBuffer(), nullptr);
        EXPECT_EQ(std::memcmp(control->GetScreenshotBuffer(), direct.data(), direct.size()), 0);
    }
    // Taken once: the next frame reads nothing back.
    target.Frame(control.get());
    EXPECT_TRUE(log.Drain().empty());
}

TEST_F(MapControlFrameTest, APausedControlDrawsButAsksForNoFurtherFrame) {
    control->OnPause();
    EXPECT_EQ(target.Frame(control.get()), 0);
    int sx, sy;
    ASSERT_TRUE(control->GetRenderCamera()->ProjectToScreen(60.0f, 40.0f, 0.0f, sx, sy));
    EXPECT_EQ(target.framebuffer->readPixels().at(sx, sy), kRed);
}

TEST(MapControlThreads, TwoControlsShareOneDataThreadAndEachGoesOnWithoutTheOther) {
    StubRegistry registry;
    FrameTarget target;
    ASSERT_TRUE(target.Open(64, 64));
    // What the data thread writes outlives the controls.
    std::mutex idsLock;
    std::set<std::thread::id> dataThreads;
    Counter firstUpdates, secondUpdates;
    auto* first = new ControlHandle;
    ControlHandle second(static_cast<CVMapControl*>((*first)->CreateMapControl()));
    auto watch = [&](CVMapControl* control, Counter& updates) {
        control->Init(CVBundle());
        target.Aim(control);
        StubLayer* layer = AddStub(control, "map");
        layer->onUpdate = [&](const CMapStatus&) {
            {
                std::lock_guard<std::mutex> hold(idsLock);
                dataThreads.insert(std::this_thread::get_id());
            }
            updates.Add();
        };
        CMapStatus status = StatusAt(0, 0, 64, 64);
        control->SetMapStatus(status, 0, 0);
    };
    watch(first->get(), firstUpdates);
    watch(second.get(), secondUpdates);
    ASSERT_TRUE(firstUpdates.WaitFor(3));
    ASSERT_TRUE(secondUpdates.WaitFor(3));
    {
        std::lock_guard<std::mutex> hold(idsLock);
        EXPECT_EQ(dataThreads.size(), 1u);
        EXPECT_EQ(dataThreads.count(std::this_thread::get_id()), 0u);
    }

    // A paused control is passed over; the other is served on.
    (*first)->OnPause();
    const int pausedAt = firstUpdates.Get();
    ASSERT_TRUE(secondUpdates.WaitFor(secondUpdates.Get() + 3));
    EXPECT_LE(firstUpdates.Get(), pausedAt + 1);  // a pass already under way may finish

    // The first control goes: the thread stays for the second, which keeps drawing.
    delete first;
    EXPECT_TRUE(CMapControlShared::Get().HasDataThread());
    ASSERT_TRUE(secondUpdates.WaitFor(secondUpdates.Get() + 3));
    target.Frame(second.get());
    EXPECT_EQ(target.framebuffer->readPixels().at(5, 5), kBackground);
}

TEST(MapControlThreads, TheLastControlsGoingEndsTheDataThread) {
    StubRegistry registry;
    {
        Counter updates;
        ControlHandle control;
        StartCounting(control.get(), updates);
        ASSERT_TRUE(updates.WaitFor(2));
        EXPECT_TRUE(CMapControlShared::Get().HasDataThread());
    }
    EXPECT_FALSE(CMapControlShared::Get().HasDataThread());
    EXPECT_EQ(CMapControlShared::Get().GetDataEngine(), nullptr);
    EXPECT_EQ(CMapControlShared::Get().GetStyle(), nullptr);
}

// The data passes run by the test while the thread is parked, on a clock it moves.
class DataPassTest : public testing::Test {
protected:
    void SetUp() override {
        control->SetTickClock(clock);
        ASSERT_TRUE(target.Open(32, 32));
        target.Aim(control.get());
        control->Init(CVBundle());
        layer = AddStub(control.get(), "map");
        control->OnResume();
        log.Drain();
    }
    bool Pass() { return control->RunDataPass(scratch, true); }
    std::vector<PostedMessage> Notices() { return log.Drain(); }

    ParkedDataThread parked;
    StubRegistry registry;
    ManualTickClock clock{100000};
    FrameTarget target;
    ControlHandle control;
    StubLayer* layer = nullptr;
    CMapStatus scratch;
    MessageLog log{39};
};

TEST_F(DataPassTest, ChangingLayersAskForAFrameOnlyWhileTheLatchIsOpen) {
    // OnResume asked for a frame and closed the latch.
    layer->updateResult = 1;
    target.Frame(control.get());  // the layers are at rest
    Notices();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(Pass());
        EXPECT_EQ(Notices(), std::vector<PostedMessage>{});
    }
    EXPECT_EQ(layer->updates, 3);
    // A pause opens the latch (and stops the passes); the next resume asks again.
    control->OnPause();
    EXPECT_TRUE(Pass());
    EXPECT_EQ(layer->updates, 3);
    control->OnResume();
    const std::vector<PostedMessage> posted = Notices();
    ASSERT_EQ(posted.size(), 2u);  // the pause's stop, the resume's request
    EXPECT_EQ(posted[0].wparam, 0);
    EXPECT_EQ(posted[1].wparam, 1);
}

TEST_F(DataPassTest, TheIdleNoticeGoesOutOnceAfterAQuietSecond) {
    target.Frame(control.get());  // stamps activity; nothing was asked for within it
    Notices();
    clock.Advance(1000);
    EXPECT_TRUE(Pass());
    EXPECT_EQ(Notices(), std::vector<PostedMessage>{});
    clock.Advance(1);
    EXPECT_TRUE(Pass());
    EXPECT_EQ(Notices(), (std::vector<PostedMessage>{{39, 2, 0, control.get()}}));
    clock.Advance(5000);
    EXPECT_TRUE(Pass());
    EXPECT_EQ(Notices(), std::vector<PostedMessage>{});
    // New data re-arms it.
    layer->updateResult = 1;
    EXPECT_FALSE(Pass());
    layer->updateResult = 0;
    clock.Advance(1001);
    EXPECT_TRUE(Pass());
    EXPECT_EQ(Notices(), (std::vector<PostedMessage>{{39, 2, 0, control.get()}}));
}

TEST_F(DataPassTest, APausedOrUninitialisedControlOrNoDataEngineIsQuiet) {
    EXPECT_TRUE(control->RunDataPass(scratch, false));
    ControlHandle fresh(static_cast<CVMapControl*>(control->CreateMapControl()));
    EXPECT_TRUE(fresh->RunDataPass(scratch, true));
    EXPECT_EQ(layer->updates, 0);
    // A forced pass (a new status) counts as activity even without changes.
    CMapStatus status = StatusAt(10, 10, 32, 32);
    control->SetMapStatus(status, 0, 0);
    EXPECT_FALSE(Pass());
    EXPECT_EQ(layer->updates, 1);
}

// The data thread copies the frame's status while frames rewrite it: every copy it gets
// is one whole status (here the centre's x is always 1000 times the level).
TEST(MapControlThreads, TheDataThreadReadsWholeFrameStatuses) {
    StubRegistry registry;
    FrameTarget target;
    ASSERT_TRUE(target.Open(64, 64));
    std::atomic<int> torn{0};
    Counter updates;
    ControlHandle control;
    target.Aim(control.get());
    control->Init(CVBundle());
    StubLayer* layer = AddStub(control.get(), "map");
    layer->updateResult = 1;  // busy passes follow each other closely
    layer->onUpdate = [&](const CMapStatus& status) {
        if (status.fLevel != 0 && status.ptCenter.x != 1000.0 * status.fLevel) ++torn;
        updates.Add();
    };
    int frame = 0;
    auto drawNext = [&] {
        const float level = float(3 + frame++ % 16);
        CMapStatus status = StatusAt(1000.0 * level, 0, 64, 64, level);
        control->SetMapStatus(status, 0, 0);
        target.Frame(control.get());
    };
    while (updates.Get() < 50 && frame < 100000) drawNext();
    EXPECT_GE(updates.Get(), 50);
    EXPECT_EQ(torn, 0);
}

// Loaded styles replace the current ones while no layer of any control is in a data
// pass: the table version below is a plain number, so the sanitizer sees any overlap.
TEST(MapControlThreads, NewStylesAreSwappedInBetweenDataPasses) {
    StubRegistry registry;
    int tableVersion = 0;
    std::atomic<int> lastSeen{0};
    Counter updates;
    ControlHandle first;
    ControlHandle second(static_cast<CVMapControl*>(first->CreateMapControl()));
    auto* style = static_cast<FakeStyle*>(CMapControlShared::Get().GetStyle());
    style->onSwap = [&] { ++tableVersion; };
    for (CVMapControl* control : {first.get(), second.get()}) {
        control->Init(CVBundle());
        StubLayer* layer = AddStub(control, "map");
        layer->updateResult = 1;
        layer->onUpdate = [&](const CMapStatus&) {
            lastSeen = tableVersion;
            updates.Add();
        };
        control->OnResume();
    }
    for (int i = 1; i <= 20; ++i) {
        _tavin_vi::CVMsg::PostMessage(CVMapControl::kDataReadyMessage, 13, 1, nullptr);
        _tavin_vi::V_RunMainQueue();
        ASSERT_TRUE(updates.WaitFor(updates.Get() + 2));
    }
    EXPECT_EQ(style->swaps, 40);  // every control swaps (the second finds nothing loaded)
    EXPECT_GT(lastSeen, 0);
}

TEST(MapControlThreads, PicksAndTouchesWaitWhileAnotherControlAnimates) {
    StubRegistry registry;
    ControlHandle moving;
    ControlHandle other(static_cast<CVMapControl*>(moving->CreateMapControl()));
    moving->Init(CVBundle());
    other->Init(CVBundle());
    StubLayer* layer = AddStub(other.get(), "map");
    layer->pickAnswer = R"({"mcar":{"dis":1}})";
    CMapStatus target = StatusAt(100, 100, 64, 64);
    moving->SetMapStatus(target, 1, 1000);
    ASSERT_EQ(moving->IsAnimationRunning(), 1);
    const CVPoint at(1, 1);
    CVBundle out;
    EXPECT_EQ(other->PickObjectsAtPoint(kNoLayer, &at, out, 5), 0);
    EXPECT_EQ(other->MouseEvent(4, 1, 1), 1);
    EXPECT_TRUE(layer->mouseEvents.empty());
    moving->StopAnimation();
    EXPECT_EQ(other->MouseEvent(4, 1, 1), 0);
    EXPECT_EQ(layer->mouseEvents, std::vector<int>{4});
}

// In the background the hub parks the data thread; the last control's going still ends
// it, and the gate stays parked for the foreground to release.
TEST(MapControlThreads, TheDataThreadEndsWhileParkedForTheBackground) {
    StubRegistry registry;
    _tavin_vi::CVThreadControl* gate = _tavin_vi::CVThreadControlMan::GetInstance()->Gate(kDataThreadGate);
    {
        Counter updates;
        ControlHandle control;
        StartCounting(control.get(), updates);
        ASSERT_TRUE(updates.WaitFor(1));
        EXPECT_EQ(control->OnBackground(), 0);
        // A control made and initialised in the background leaves the gate parked.
        ControlHandle later(static_cast<CVMapControl*>(control->CreateMapControl()));
        later->Init(CVBundle());
        EXPECT_TRUE(gate->IsSuspended());
    }
    EXPECT_FALSE(CMapControlShared::Get().HasDataThread());
    EXPECT_TRUE(gate->IsSuspended());
    _tavin_vi::CVThreadControlMan::GetInstance()->Resume(1, 0);
    EXPECT_FALSE(gate->IsSuspended());
}

// While a city file downloads, the background parks nothing: the control answers 1 and
// the workers go on; without a download they are parked until the foreground.
TEST(MapControlThreads, TheBackgroundParksNothingWhileACityDownloads) {
    StubRegistry registry;
    Counter updates;
    ControlHandle control;
    StartCounting(control.get(), updates);
    ASSERT_TRUE(updates.WaitFor(1));  // the data thread runs through its gate
    auto* engine = static_cast<FakeDataEngine*>(CMapControlShared::Get().GetDataEngine());
    ASSERT_NE(engine, nullptr);
    int32_t secondCity = kBVDCCityDownloading;
    engine->onCommand = [&](int id, void*, void* out) {
        if (id != CBVMDDataVMP::kOfflineRecords) return -1;
        auto* records = static_cast<_tavin_vi::CVArray<CBVDCUserdatRecord>*>(out);
        for (int32_t state : {int32_t(kBVDCCityFinished), secondCity}) {
            CBVDCUserdatRecord city;
            city.local.d = state;
            records->Add(city);
        }
        return 1;
    };
    _tavin_vi::CVThreadControl* gate = _tavin_vi::CVThreadControlMan::GetInstance()->Gate(kDataThreadGate);
    EXPECT_EQ(control->OnBackground(), 1);
    EXPECT_FALSE(gate->IsSuspended());
    secondCity = kBVDCCityPaused;
    EXPECT_EQ(control->OnBackground(), 0);
    EXPECT_TRUE(gate->IsSuspended());
    control->OnForeground();
    EXPECT_FALSE(gate->IsSuspended());
    engine->onCommand = nullptr;
}

}  // namespace
