// A map view showing the synthetic city at level 16 on a 640 x 960 screen (base map and
// labels, from the stand-in map server and the city's style pack): frames per second of the
// engine's frame alone (begin, draw, finish) beside the window host's path for the same frame
// (the frame, read back into the map view's GL surface, and the screen composed from it), the
// way the window shows it. Printed: how much the read-back and composition add to the frame,
// by wall time and by the CPU time of the whole process (llvmpipe fills the frame on threads
// of its own; the read-back's conversion and the composition run on the calling thread). The
// two run in turns (thirty short repetitions each, shuffled) and the medians are compared: one after the
// other, a busy spell of the machine fell on one of them only.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "CityStage.h"
#include "RatioReporter.h"
#include "EAGLSrc/TavinMapEAGLView.h"
#include "ui/Compositor.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#if CITY_STAGE_AVAILABLE

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 960;
constexpr float kLevel = 16;
// Frames and data steps given to the city to download, lay out and upload its labels.
constexpr int kSettleSteps = 120;

// The city on the map view's GL surface, in a window of the screen's size at scale 1.
class CityView {
public:
    CityView() {
        ui::Screen::setMain({kWidth, kHeight}, 1);
        if (!stage_.Open(kWidth, kHeight)) return;
        auto* control = stage_.control();
        labels_ = reinterpret_cast<_tavin_framework::CBaseLayer*>(
            control->AddLayer(nullptr, 4, 100, _tavin_vi::CVString("mappoi")));
        window_ = std::make_shared<ui::Window>(ui::Rect{0, 0, kWidth, kHeight});
        surface_ = std::make_shared<sdk::TavinMapEAGLView>(ui::Rect{0, 0, kWidth, kHeight});
        window_->addSubview(surface_);
        surface_->setContext(stage_.context());
        if (!labels_ || !surface_->setFramebuffer()) return;
        stage_.Look(kLevel);
        stage_.Converge();
        for (int i = 0; i < kSettleSteps; ++i) {
            stage_.Frame();
            stage_.queue().RunUntil([] { return false; }, 5);
            stage_.DataStep();
            labels_->UpdateData(control->GetRenderMapStatus());
        }
        ready_ = true;
        // A look at what is measured: MAP_VIEW_BENCH_PNG=path keeps the composed screen.
        if (const char* path = std::getenv("MAP_VIEW_BENCH_PNG")) (void)shownFrame()->writePng(path);
    }

    bool ready() const { return ready_; }

    void engineFrame() {
        (void)surface_->setFramebuffer();
        stage_.Frame();
        glFinish();
    }
    // The same frame as the window host shows it: read back, then the screen composed over
    // the one before, as the host does.
    const ui::ImagePtr& shownFrame() {
        (void)surface_->setFramebuffer();
        stage_.Frame();
        surface_->presentFramebuffer();
        screen_ = ui::composeScreen(*window_, 1, std::move(screen_));
        return screen_;
    }

private:
    maptest::CityStage stage_;
    _tavin_framework::CBaseLayer* labels_ = nullptr;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<sdk::TavinMapEAGLView> surface_;
    ui::ImagePtr screen_;
    bool ready_ = false;
};

CityView& cityView() {
    static CityView* view = new CityView;  // one city for both sides; torn down with the process
    return *view;
}

void BM_EngineFrame(benchmark::State& state) {
    CityView& view = cityView();
    if (!view.ready()) return state.SkipWithError("the city could not be shown");
    for (auto _ : state) view.engineFrame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ComposedFrame(benchmark::State& state) {
    CityView& view = cityView();
    if (!view.ready()) return state.SkipWithError("the city could not be shown");
    for (auto _ : state) benchmark::DoNotOptimize(view.shownFrame());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ComposedFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    InitializeInterleaved(&argc, argv);
    RatioReporter reporter({{"read-back + compose added to the frame (target <= 0.25)",
                             "BM_ComposedFrame/process_time/real_time", "BM_EngineFrame/process_time/real_time",
                             RatioReporter::Kind::Added}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

#else

int main() {
    std::fprintf(stderr, "map_view_compose_bench needs the map server and the pack tool in the build\n");
    return 1;
}

#endif
