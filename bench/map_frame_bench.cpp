// Map frames on llvmpipe at 640 x 960: the map control drawing an empty frame and a frame of
// 2,000 textured quads through a layer, beside bare GL ES 1.1 code that clears and draws the
// same quads with the same calls. The difference is what the control adds to a frame: its
// draw list, locks, frame status, render gate and the layer call. The bench's layer draws
// each quad with the engine's textured fan, which sets and resets its GL state around every
// draw as its description fixes; the bare side copies that. A third run draws the quads with
// their GL state set once, the least GL a frame of them needs, and ours is compared with it
// too. CPU time (the drawing thread's) is shown beside wall time: llvmpipe fills on threads of
// its own.
//
// llvmpipe's thread count decides the GL side's speed: run once with LP_NUM_THREADS=1 and
// once with LP_NUM_THREADS=4. Each frame ends with glFinish, so the time is the whole frame.
// The sides run in turns (thirty short repetitions each, shuffled) and the medians are compared.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "CountedStub.h"
#include "GLCallCounter.h"
#include "NullDataEngine.h"
#include "RatioReporter.h"
#include "StyleTestSupport.h"
#include "framework/map/base/DisplayDensity.h"
#include "framework/map/control/LayerKinds.h"
#include "framework/map/control/MapControl.h"
#include "framework/map/gl/GLTexture.h"
#include "gpu/Framebuffer.h"
#include "gpu/GlesContext.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VGlobalInit.h"

namespace {

using namespace _tavin_framework;
using _tavin_vi::CVString;

constexpr int kWidth = 640;
constexpr int kHeight = 960;
constexpr int kQuadCount = 2000;
constexpr int kQuadWidth = 64;  // plane units = pixels at level 18
constexpr int kQuadHeight = 32;

// The quads, each four corners (x, y, z) with texture coordinates, scattered over the view.
struct Quads {
    std::vector<float> xyz;
    std::vector<float> uv;
};

const Quads& SharedQuads() {
    static const Quads quads = [] {
        Quads q;
        std::mt19937 random(11);
        std::uniform_real_distribution<float> x(-kWidth / 2.0f, kWidth / 2.0f - kQuadWidth);
        std::uniform_real_distribution<float> y(-kHeight / 2.0f, kHeight / 2.0f - kQuadHeight);
        for (int i = 0; i < kQuadCount; ++i) {
            const float left = x(random), bottom = y(random);
            const float right = left + kQuadWidth, top = bottom + kQuadHeight;
            q.xyz.insert(q.xyz.end(), {left, bottom, 0, right, bottom, 0, right, top, 0, left, top, 0});
            q.uv.insert(q.uv.end(), {0, 1, 1, 1, 1, 0, 0, 0});
        }
        return q;
    }();
    return quads;
}

// A 64 x 32 label-like picture with soft edges, so blending does real work.
unsigned MakeQuadTexture() {
    std::vector<uint8_t> pixels(kQuadWidth * kQuadHeight * 4);
    for (int y = 0; y < kQuadHeight; ++y)
        for (int x = 0; x < kQuadWidth; ++x) {
            uint8_t* p = &pixels[(y * kQuadWidth + x) * 4];
            const bool edge = x < 2 || y < 2 || x >= kQuadWidth - 2 || y >= kQuadHeight - 2;
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 8);
            p[2] = 160;
            p[3] = edge ? 96 : 255;
        }
    unsigned name = 0;
    GLCreateTexture(&name, GL_RGBA, kQuadWidth, kQuadHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return name;
}

unsigned g_texture = 0;

// The layer of the bench: it draws the shared quads, as layers draw plane geometry.
class QuadsLayer : public maptest::Counted<QuadsLayer, CBaseLayer> {
public:
    int Draw(const CMapStatus& status, int) override {
        glRotatef(status.fOverlooking, 1, 0, 0);
        glRotatef(status.fRotation, 0, 0, 1);
        const float scale = std::exp2(status.fLevel - 18);
        glScalef(scale, scale, scale);
        const Quads& quads = SharedQuads();
        for (int i = 0; i < kQuadCount; ++i)
            GLDrawTexturedFan(g_texture, &quads.xyz[size_t(i) * 12], &quads.uv[size_t(i) * 8], 4, 1.0f);
        return 0;
    }
    int UpdateData(const CMapStatus&) override { return 0; }
    int64_t PassData(int64_t, int64_t, int64_t) override { return 0; }
    int Pick(_tavin_vi::CVBundle&, const CVPoint&, int) override { return 0; }
    void ClearData() override {}
};

class BenchStyle : public maptest::Counted<BenchStyle, maptest::NullStyle> {};
class BenchDataEngine : public maptest::Counted<BenchDataEngine, maptest::NullDataEngine> {};

template <class Component>
uint32_t Create(const CVString& name, IVInterface** out) {
    return _tavin_vi::VNew<Component>(V_FILE_LINE)->QueryInterface(name, out);
}

// One context and framebuffer for the whole run, and the control looking at it.
struct Stage {
    std::shared_ptr<gpu::GlesContext> context;
    std::unique_ptr<gpu::Framebuffer> framebuffer;
    CVMapControl* control = nullptr;
    CMapCamera* camera = nullptr;
};

Stage& TheStage() {
    static Stage stage = [] {
        Stage s;
        _tavin_vi::V_GlobalInit();
        _tavin_vi::CVComServer::InitComServer();
        _tavin_vi::CVComServer::RegisterComponent(CVString("tavin_map_vbaselayer_0"),
                                                  CreateLayerInstance<QuadsLayer>);
        _tavin_vi::CVComServer::RegisterComponent(CVString("tavin_map_vmapdata_0"), Create<BenchDataEngine>);
        _tavin_vi::CVComServer::RegisterComponent(CVString("tavin_map_style_0"), Create<BenchStyle>);
        std::string whyNot;
        s.context = gpu::GlesContext::create(&whyNot);
        if (s.context) s.framebuffer = gpu::Framebuffer::create(s.context, kWidth, kHeight, &whyNot);
        if (!s.framebuffer) {
            std::fprintf(stderr, "no offscreen GL: %s\n", whyNot.c_str());
            std::exit(1);
        }
        g_texture = MakeQuadTexture();
        IVInterface* created = nullptr;
        CVMapControl::CreateInstance(CVString(CVMapControl::kInterfaceName), &created);
        s.control = static_cast<CVMapControl*>(static_cast<IVMapbaseInterface*>(created));
        SetDisplayDensityScale(1.0f);
        s.control->Init(_tavin_vi::CVBundle());
        s.camera = s.control->GetRenderCamera();
        s.camera->InitGL();
        s.camera->SetViewSize(kWidth, kHeight);
        CMapStatus status;
        status.fLevel = 18;
        status.winRound = CVRect(0, 0, kWidth, kHeight);
        s.control->SetMapStatus(status, 0, 0);
        return s;
    }();
    return stage;
}

void OurFrame(Stage& stage) {
    stage.camera->BeginFrame(stage.context.get());
    stage.control->Draw();
    glFinish();
}

// The camera's frame start, written out: the clear writes every channel, what is drawn after
// it leaves the frame's alpha alone. The bare side sets the mask as the camera does, or its
// clears would run under the mask the camera left, llvmpipe's slower masked path.
void BareClear(Stage& stage) {
    const float eye = stage.camera->GetEyeDistance();
    const float world = stage.camera->GetWorldScale();
    glClearColor(0.96f, 0.95f, 0.94f, 1.0f);
    glColorMask(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColorMask(1, 1, 1, 0);
    glLoadIdentity();
    glTranslatef(0, 0, -eye);
    glScalef(world, world, world);
}

// The state of a textured, blended fan, in the order the engine's fan sets and resets it.
void QuadStateOn() {
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindTexture(GL_TEXTURE_2D, g_texture);
}

void QuadStateOff() {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

void DrawQuad(int i) {
    const Quads& quads = SharedQuads();
    glVertexPointer(3, GL_FLOAT, 0, &quads.xyz[size_t(i) * 12]);
    glTexCoordPointer(2, GL_FLOAT, 0, &quads.uv[size_t(i) * 8]);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

// What the camera and the layer ask of GL for the same frame: each quad sets and resets
// its state as the layer's textured fans do.
void BareFrame(Stage& stage, bool withQuads) {
    BareClear(stage);
    for (int i = 0; withQuads && i < kQuadCount; ++i) {
        QuadStateOn();
        DrawQuad(i);
        QuadStateOff();
    }
    glFinish();
}

// The same quads with their state set once for all of them.
void BareFrameOneState(Stage& stage) {
    BareClear(stage);
    QuadStateOn();
    for (int i = 0; i < kQuadCount; ++i) DrawQuad(i);
    QuadStateOff();
    glFinish();
}

// The GL work of one frame, as counted in front of the GL library.
void ReportCalls(benchmark::State& state, const glcount::GLCallCounts& before, int64_t frames) {
    const glcount::GLCallCounts after = glcount::Read();
    const double n = double(frames > 0 ? frames : 1);
    state.counters["draws"] = double(after.drawCalls - before.drawCalls) / n;
    state.counters["vertices"] = double(after.vertices - before.vertices) / n;
    state.counters["binds"] = double(after.textureBinds - before.textureBinds) / n;
    state.counters["uploads"] = double(after.textureUploads - before.textureUploads) / n;
}

void SetQuads(Stage& stage, bool on) {
    static LayerHandle layer = 0;
    if (on && layer == 0) layer = stage.control->AddLayer(nullptr, 0, 0, CVString("map"));
    if (!on && layer != 0) {
        stage.control->RemoveLayer(layer);
        layer = 0;
    }
}

// llvmpipe compiles its pipelines on first use: every kind of frame is drawn a few times
// before any is timed.
void WarmUp(Stage& stage) {
    for (int i = 0; i < 3; ++i) {
        SetQuads(stage, true);
        OurFrame(stage);
        SetQuads(stage, false);
        OurFrame(stage);
        BareFrame(stage, true);
        BareFrame(stage, false);
        BareFrameOneState(stage);
    }
}

void BM_EmptyFrameOurs(benchmark::State& state) {
    Stage& stage = TheStage();
    SetQuads(stage, false);
    const glcount::GLCallCounts before = glcount::Read();
    for (auto _ : state) OurFrame(stage);
    ReportCalls(state, before, state.iterations());
}

void BM_EmptyFrameBareGL(benchmark::State& state) {
    Stage& stage = TheStage();
    const glcount::GLCallCounts before = glcount::Read();
    for (auto _ : state) BareFrame(stage, false);
    ReportCalls(state, before, state.iterations());
}

void BM_QuadFrameOurs(benchmark::State& state) {
    Stage& stage = TheStage();
    SetQuads(stage, true);
    const glcount::GLCallCounts before = glcount::Read();
    for (auto _ : state) OurFrame(stage);
    ReportCalls(state, before, state.iterations());
    SetQuads(stage, false);
}

void BM_QuadFrameBareGL(benchmark::State& state) {
    Stage& stage = TheStage();
    const glcount::GLCallCounts before = glcount::Read();
    for (auto _ : state) BareFrame(stage, true);
    ReportCalls(state, before, state.iterations());
}

void BM_QuadFrameBareGLOneState(benchmark::State& state) {
    Stage& stage = TheStage();
    const glcount::GLCallCounts before = glcount::Read();
    for (auto _ : state) BareFrameOneState(stage);
    ReportCalls(state, before, state.iterations());
}

BENCHMARK(BM_EmptyFrameOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyFrameBareGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuadFrameOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuadFrameBareGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuadFrameBareGLOneState)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("LP_NUM_THREADS=%s, %d x %d, %d quads\n", threads ? threads : "(unset: llvmpipe's default)", kWidth,
                kHeight, kQuadCount);
    InitializeInterleaved(&argc, argv);
    WarmUp(TheStage());
    RatioReporter reporter({{"empty frame", "BM_EmptyFrameOurs", "BM_EmptyFrameBareGL"},
                            {"2,000 textured quads", "BM_QuadFrameOurs", "BM_QuadFrameBareGL"},
                            {"2,000 textured quads vs state set once", "BM_QuadFrameOurs", "BM_QuadFrameBareGLOneState"},
                            {"per-quad state / state set once", "BM_QuadFrameBareGL", "BM_QuadFrameBareGLOneState"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
