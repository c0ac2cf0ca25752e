// The public map view's per-frame overlay pass: 200 red polylines of 8 points each spread
// around the centre of a 320 x 480 map view at level 16 (most in sight, some out of it),
// their views drawn into the GL frame after the map moved, over the map tests' stub layers.
// Beside it, bare GL drawing the same strips and caps from vertices made once: what the
// pass adds to the GL work it hands on (the pass draws a colour's lines in one call, so does the
// peer). Both sides draw a few frames before either is timed (llvmpipe compiles its pipelines on
// first use). Target: the pass under 1 ms a frame.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>
#include <foundation/MainLoop.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "ControlTestSupport.h"
#include "ManagerSrc/QXEngineHost.h"
#include "MapViewSrc/TVQMapView.h"
#include "OverlaySrc/OverlayGeometry.h"
#include "OverlaySrc/TVQMapViewOverlays.h"
#include "OverlaySrc/TVQPolylineView.h"
#include "RatioReporter.h"
#include "SdkTestSupport.h"
#include "framework/map/base/DisplayDensity.h"
#include "framework/map/sdkutil/SDKProjection.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace {

constexpr int kOverlays = 200;
constexpr int kPointsEach = 8;
constexpr double kCentreX = 12958000, kCentreY = 4825000;
constexpr double kLevel = 16;
constexpr double kUnits = 4;      // plane units a pixel at that level
constexpr double kSpread = 300;   // pixels either side of the centre (the view is 320 x 480)
constexpr float kHalfWidth = 2 * kUnits;  // a 4-point line at scale 1

struct RedLines : sdk::TVQMapViewDelegate {
    std::shared_ptr<sdk::TVQOverlayView> viewForOverlay(sdk::TVQMapView&,
                                                        const std::shared_ptr<sdk::TVQOverlay>& overlay) override {
        auto view = sdk::TVQPolylineView::make(overlay);
        view->setStrokeColor(ui::Color::redColor());
        view->setLineWidth(4);
        return view;
    }
};

// A map view in a window with its polylines, on a virtual clock; frames are drawn by hand.
class LineStage {
public:
    LineStage() {
        ui::Screen::setMain({320, 480}, 1);
        sdk::QXInstallEngineHost();
        window_->makeKeyAndVisible();
        map_ = sdk::TVQMapView::create({0, 0, 320, 480});
        window_->addSubview(map_);
        map_->setDelegate(delegate_);
        sdk::MapView& gl = *map_->glMapView();
        loop_.loop().runUntil([&] { return gl.hasContext(); });   // made on another thread
        auto* control = static_cast<_tavin_framework::CVMapControl*>(gl.controller()->getCMapControl());
        _tavin_framework::SetDisplayDensityScale(1.0f);
        control->GetRenderCamera()->SetViewSize(320, 480);
        gl.controller()->OnResume();
        // The frames drawn between passes run no pass: only the measured one does.
        gl.setDelegate({});
        std::mt19937 random(7);
        std::uniform_real_distribution<double> spread(-kSpread, kSpread), step(-40, 40);
        for (int i = 0; i < kOverlays; ++i) {
            double x = spread(random), y = spread(random);
            std::vector<sdk::TVQMapPoint> points;
            std::vector<_tavin_vi::_VPointF3> plane;
            for (int k = 0; k < kPointsEach; ++k, x += step(random), y += step(random)) {
                const auto geo = _tavin_framework::PlaneToGeo(kCentreX + x * kUnits, kCentreY + y * kUnits);
                points.push_back(_tavin_framework::CoordinateToMapPoint({geo.latitude, geo.longitude}));
                plane.push_back({float(x * kUnits), float(y * kUnits), 0});
            }
            lines_.push_back(sdk::TVQPolyline::polylineWithPoints(points.data(), points.size()));
            planeLines.push_back(std::move(plane));
        }
        map_->addOverlays(lines_);
        moveTo(kCentreX);
        pass();
    }
    ~LineStage() {
        map_->removeFromSuperview();
        map_.reset();
        loop_.loop().runUntilIdle();
    }

    // The map's centre moves and a frame is drawn (the status the views read follows it).
    void moveTo(double x) {
        sdk::QXMapStatus status = map_->getIntenalMapStatus();
        status.ptCenter = {x, kCentreY};
        status.fLevel = kLevel;
        map_->glMapView()->setMapStatus(status);
        clock_.advance(1.0 / 60);
        loop_.loop().runUntilIdle();
        (void)map_->glMapView()->eaglMapView()->setFramebuffer();
    }
    // The GL work so far is finished and the map moves to and fro by 7 units.
    void nextFrame() {
        glFinish();
        moveTo(kCentreX + (++frame_ % 2 ? 7 : -7));
    }
    void nextFrame(benchmark::State& state) {
        state.PauseTiming();
        nextFrame();
        state.ResumeTiming();
    }
    void pass() { map_->overlayViews().checkOverlayViews(); }

    // Each line's vertices relative to the centre, as the pass makes them.
    std::vector<std::vector<_tavin_vi::_VPointF3>> planeLines;

private:
    foundation::VirtualClock clock_;
    foundation::MainLoop loop_{clock_};
    maptest::StubRegistry registry_;
    sdktest::SdkHome home_;
    std::shared_ptr<ui::Window> window_ = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 480});
    std::shared_ptr<RedLines> delegate_ = std::make_shared<RedLines>();
    std::vector<std::shared_ptr<sdk::TVQOverlay>> lines_;
    std::shared_ptr<sdk::TVQMapView> map_;
    int frame_ = 0;
};

LineStage& stage() {
    static LineStage* s = new LineStage;  // lives to the end: its views die with the process
    return *s;
}

void BM_OverlayPass(benchmark::State& state) {
    LineStage& s = stage();
    for (auto _ : state) {
        s.nextFrame(state);
        s.pass();
    }
    state.SetItemsProcessed(state.iterations() * kOverlays);
}
BENCHMARK(BM_OverlayPass)->Unit(benchmark::kMicrosecond);

// The same strips and caps, made once as one triangle list, drawn with the same GL steps as the
// pass's one draw of a colour's lines.
class BareLines {
public:
    explicit BareLines(const LineStage& s) {
        const int segments = sdk::capSegmentsFor(float(kHalfWidth / kUnits));
        for (const auto& plane : s.planeLines) {
            std::vector<_tavin_vi::_VPointF3> strip, startCap, endCap;
            sdk::appendWideLineStrip(plane, kHalfWidth, strip);
            const size_t n = plane.size();
            sdk::appendHalfDisc(plane[1].x - plane[0].x, plane[1].y - plane[0].y, kHalfWidth, startCap, segments);
            sdk::appendHalfDisc(plane[n - 2].x - plane[n - 1].x, plane[n - 2].y - plane[n - 1].y, kHalfWidth, endCap,
                                segments);
            add(strip, true, {0, 0, 0});
            add(startCap, false, plane.front());
            add(endCap, false, plane.back());
        }
    }
    void draw() const {
        const float scale = float(1 / kUnits);
        glPushMatrix();
        glRotatef(0, 1, 0, 0);
        glRotatef(0, 0, 0, 1);
        glScalef(scale, scale, scale);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 0, 0, 1);
        glVertexPointer(3, GL_FLOAT, 0, vertices_.data());
        glDrawElements(GL_TRIANGLES, GLsizei(indices_.size()), GL_UNSIGNED_SHORT, indices_.data());
        glDisable(GL_BLEND);
        glDisableClientState(GL_VERTEX_ARRAY);
        glPopMatrix();
        glColor4f(1, 1, 1, 1);
    }

private:
    // A strip's triangles (every other one turned round) or a fan's, moved to `at`.
    void add(const std::vector<_tavin_vi::_VPointF3>& shape, bool strip, _tavin_vi::_VPointF3 at) {
        const auto first = uint16_t(vertices_.size());
        for (const auto& v : shape) vertices_.push_back({at.x + v.x, at.y + v.y, at.z + v.z});
        for (size_t i = 0; i + 2 < shape.size(); ++i) {
            const auto a = uint16_t(first + i), b = uint16_t(first + i + 1), c = uint16_t(first + i + 2);
            if (!strip) indices_.insert(indices_.end(), {first, b, c});
            else if (i % 2) indices_.insert(indices_.end(), {b, a, c});
            else indices_.insert(indices_.end(), {a, b, c});
        }
    }

    std::vector<_tavin_vi::_VPointF3> vertices_;
    std::vector<uint16_t> indices_;
};

void BM_BareGL(benchmark::State& state) {
    LineStage& s = stage();
    const BareLines lines(s);
    for (auto _ : state) {
        s.nextFrame(state);
        lines.draw();
    }
    state.SetItemsProcessed(state.iterations() * kOverlays);
}
BENCHMARK(BM_BareGL)->Unit(benchmark::kMicrosecond);

// Untimed frames of both sides before any is timed.
void WarmUp() {
    LineStage& s = stage();
    const BareLines lines(s);
    for (int i = 0; i < 5; ++i) {
        s.nextFrame();
        s.pass();
        s.nextFrame();
        lines.draw();
    }
    glFinish();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    WarmUp();
    RatioReporter reporter({{"overlay pass (200 polylines) beside bare GL", "BM_OverlayPass", "BM_BareGL"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
