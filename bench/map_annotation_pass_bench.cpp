// The public map view's per-frame annotation pass: 1,000 pins spread around the centre of a
// 320 x 480 map view at level 18 (most on screen, some off it), placed again after the map
// moved, with the stub layers of the map tests under it. Beside it, PROJ projecting the same
// 1,000 coordinates to the plane, the least a pass must do per annotation. Target: the pass
// under 1 ms a frame.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <foundation/MainLoop.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "AnnotationTestSupport.h"
#include "ControlTestSupport.h"
#include "ManagerSrc/QXEngineHost.h"
#include "MapViewSrc/TVQMapView.h"
#include "RatioReporter.h"
#include "framework/map/base/DisplayDensity.h"
#include "framework/map/sdkutil/SDKMapGeometry.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace {

constexpr int kAnnotations = 1000;
constexpr double kCentreX = 5000, kCentreY = 7000;
constexpr double kSpread = 400;  // plane units either side of the centre (the view is 320 x 480)

sdk::CLLocationCoordinate2D coordinateAt(double x, double y) {
    const auto g = _tavin_framework::PlaneToGeo(x, y);
    return {g.latitude, g.longitude};
}

// A map view in a window with its pins, on a virtual clock; frames are drawn by hand.
class PinStage {
public:
    PinStage() {
        ui::Screen::setMain({320, 480}, 1);
        sdk::QXInstallEngineHost();
        sdktest::installSdkImages(home_);
        window_->makeKeyAndVisible();
        map_ = sdk::TVQMapView::create({0, 0, 320, 480});
        window_->addSubview(map_);
        sdk::MapView& gl = *map_->glMapView();
        loop_.loop().runUntil([&] { return gl.hasContext(); });   // made on another thread
        auto* control = static_cast<_tavin_framework::CVMapControl*>(gl.controller()->getCMapControl());
        _tavin_framework::SetDisplayDensityScale(1.0f);
        control->GetRenderCamera()->SetViewSize(320, 480);
        gl.controller()->OnResume();
        // The frames drawn between passes place nothing: only the measured pass does.
        gl.setDelegate({});
        std::mt19937 random(7);
        std::uniform_real_distribution<double> spread(-kSpread, kSpread);
        for (int i = 0; i < kAnnotations; ++i) {
            coordinates.push_back(coordinateAt(kCentreX + spread(random), kCentreY + spread(random)));
            models_.push_back(std::make_shared<sdktest::TestAnnotation>(coordinates.back()));
        }
        map_->addAnnotations(models_);
        moveTo(kCentreX);
        map_->checkAnnotationViews();
    }
    ~PinStage() {
        map_->removeFromSuperview();
        map_.reset();
        loop_.loop().runUntilIdle();
    }

    // The map's centre moves and a frame is drawn (the camera the pass reads follows it).
    void moveTo(double x) {
        sdk::QXMapStatus status = map_->getIntenalMapStatus();
        status.ptCenter = {x, kCentreY};
        status.fLevel = 18;
        map_->glMapView()->setMapStatus(status);
        clock_.advance(1.0 / 60);
        loop_.loop().runUntilIdle();
    }
    void pass() { map_->checkAnnotationViews(); }

    std::vector<sdk::CLLocationCoordinate2D> coordinates;

private:
    foundation::VirtualClock clock_;
    foundation::MainLoop loop_{clock_};
    maptest::StubRegistry registry_;
    sdktest::SdkHome home_;
    std::shared_ptr<ui::Window> window_ = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 480});
    std::vector<std::shared_ptr<sdk::TVQAnnotation>> models_;
    std::shared_ptr<sdk::TVQMapView> map_;
};

PinStage& stage() {
    static PinStage* s = new PinStage;  // lives to the end: its views die with the process
    return *s;
}

void BM_AnnotationPass(benchmark::State& state) {
    PinStage& s = stage();
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.moveTo(kCentreX + (++frame % 2 ? 7 : -7));
        state.ResumeTiming();
        s.pass();
    }
    state.SetItemsProcessed(state.iterations() * kAnnotations);
}
BENCHMARK(BM_AnnotationPass)->Unit(benchmark::kMicrosecond);

void BM_ProjProjection(benchmark::State& state) {
    const std::vector<sdk::CLLocationCoordinate2D>& coordinates = stage().coordinates;
    PJ_CONTEXT* context = proj_context_create();
    PJ* merc = proj_create(context, "+proj=merc +a=6378206.4 +es=0.00676866");
    constexpr double kRadiansPerDegree = M_PI / 180;
    std::vector<PJ_COORD> points(coordinates.size());
    for (auto _ : state) {
        for (size_t i = 0; i < coordinates.size(); ++i)
            points[i] = proj_coord(coordinates[i].longitude * kRadiansPerDegree,
                                   coordinates[i].latitude * kRadiansPerDegree, 0, 0);
        proj_trans_array(merc, PJ_FWD, points.size(), points.data());
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(state.iterations() * kAnnotations);
    proj_destroy(merc);
    proj_context_destroy(context);
}
BENCHMARK(BM_ProjProjection)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({{"annotation pass (1,000 pins)", "BM_AnnotationPass", "BM_ProjProjection"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
