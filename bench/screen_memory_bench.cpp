// The fresh pages a screen and a picture take each time they are made, on the allocator the
// program ships with: page faults (and the time) of each composition of a screen of the
// program's kind (a list of labels, a half-faded label and a fading panel over it, a picture) at scale 2, drawn
// into the screen composed before as the window and the tour do and made anew each time, and of
// each decode of a 640 x 400 PNG. The peers are Cairo's own: its image surface made for each
// screen, and its PNG reader. The target: no fresh page for a screen or a picture made again
// (the allocator clears a large calloc by giving its pages back and faulting them in again);
// the bench exits 1 when a screen composed over the last costs more than half of Cairo's surface.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "FaultCount.h"
#include "RatioReporter.h"
#include "ui/Color.h"
#include "ui/Compositor.h"
#include "ui/Context.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace {

constexpr double kScale = 2;
constexpr ui::Rect kScreen{0, 0, 320, 568};

struct Stage {
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(kScreen);
    ui::ImagePtr picture;
    std::vector<uint8_t> png;

    Stage() {
        ui::Screen::setMain(kScreen.size(), kScale);
        window->setBackgroundColor(ui::Color::whiteColor());
        for (int row = 0; row < 20; ++row) {
            auto label = std::make_shared<ui::Label>(ui::Rect{10, 20.0 + row * 26, 300, 24});
            label->setText("第" + std::to_string(row) + "行 a row of the list");
            window->addSubview(label);
        }
        auto faded = std::make_shared<ui::Label>(ui::Rect{110, 300, 100, 20});
        faded->setText("half faded");
        faded->setAlpha(0.7);
        window->addSubview(faded);
        // A fading panel, whose group is larger than the allocator's per-thread cache takes.
        auto panel = std::make_shared<ui::Label>(ui::Rect{60, 380, 200, 120});
        panel->setText("loading");
        panel->setBackgroundColor(ui::Color::withRGB(0.2, 0.2, 0.2));
        panel->setAlpha(0.8);
        window->addSubview(panel);
        picture = ui::Image::render({320, 200}, kScale, true, [](ui::Context& c) {
            for (int band = 0; band < 20; ++band) {
                c.setFillColor(ui::Color::withRGB(band / 20.0, 0.5, 1 - band / 20.0));
                c.fillRect({0, band * 10.0, 320, 10});
            }
        });
        window->addSubview(std::make_shared<ui::ImageView>(picture));
        png = picture->pngData();
    }
};

Stage& stage() {
    static Stage* made = new Stage;   // torn down with the process
    return *made;
}

void BM_ScreenComposedOverTheLast(benchmark::State& state) {
    Stage& s = stage();
    ui::ImagePtr screen;
    FaultCount faults(state);
    for (auto _ : state) screen = ui::composeScreen(*s.window, kScale, std::move(screen));
}

void BM_ScreenComposedAnew(benchmark::State& state) {
    Stage& s = stage();
    FaultCount faults(state);
    for (auto _ : state) benchmark::DoNotOptimize(ui::composeScreen(*s.window, kScale));
}

// Cairo's surface made for each screen, the screen's picture laid over it.
void BM_CairoSurfaceAnew(benchmark::State& state) {
    Stage& s = stage();
    const int width = int(kScreen.width * kScale), height = int(kScreen.height * kScale);
    FaultCount faults(state);
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_surface(cr, s.picture->surface(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}

void BM_PictureDecoded(benchmark::State& state) {
    Stage& s = stage();
    FaultCount faults(state);
    for (auto _ : state) benchmark::DoNotOptimize(ui::Image::fromBytes(s.png, kScale));
}

struct PngReading {
    std::span<const uint8_t> left;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto& reading = *static_cast<PngReading*>(closure);
    if (length > reading.left.size()) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(reading.left.begin(), length, data);
    reading.left = reading.left.subspan(length);
    return CAIRO_STATUS_SUCCESS;
}

void BM_CairoPngRead(benchmark::State& state) {
    Stage& s = stage();
    FaultCount faults(state);
    for (auto _ : state) {
        PngReading reading{s.png};
        cairo_surface_destroy(cairo_image_surface_create_from_png_stream(readPng, &reading));
    }
}

BENCHMARK(BM_ScreenComposedOverTheLast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenComposedAnew)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoSurfaceAnew)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureDecoded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoPngRead)->Unit(benchmark::kMillisecond);

// A screen composed over the last takes no fresh page and costs at most half of Cairo's surface
// made anew: here 0.33 of it, 0.65 while the fading panel's group came from Cairo (a fault a page
// of the group at every composition, about 100 of them).
constexpr double kMostComposedOverTheLast = 0.5;

}  // namespace

int main(int argc, char** argv) {
    InitializeInterleaved(&argc, argv);
    RatioReporter reporter({{"screen composed over the last / Cairo's surface made", "BM_ScreenComposedOverTheLast",
                             "BM_CairoSurfaceAnew", RatioReporter::Kind::Ratio, kMostComposedOverTheLast},
                            {"screen composed anew / Cairo's surface made", "BM_ScreenComposedAnew", "BM_CairoSurfaceAnew"},
                            {"picture decoded / Cairo's PNG reader", "BM_PictureDecoded", "BM_CairoPngRead"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.findings().empty() ? 0 : 1;
}
