// Label layout: the POI label layer laying out 200, 2,000 and 10,000 candidate point labels
// (a 16-pixel icon and a name of 2 to 8 CJK characters, the side of the name chosen by the
// layout) on a 640 x 1136 view, beside a baseline written in this bench: a plain
// rectangle-overlap placer that projects each candidate the same way, tries the same four
// sides and tests each box against every box placed before it.
//
// "ours" is the layer's whole full layout as the data thread runs it with nothing shown
// before (grid cleared, keys, styles, texture references, placement, publishing); "ours,
// panned" the same with the previous layout in front, whose labels claim first.
#include <benchmark/benchmark.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "LabelFixtures.h"
#include "RatioReporter.h"
#include "framework/map/base/DisplayDensity.h"
#include "framework/map/camera/MapCameraMath.h"
#include "framework/map/labels/LabelLooks.h"
#include "framework/map/labels/PoiMarkLayer.h"
#include "vi/vos/VGlobalInit.h"

namespace {

using namespace _tavin_framework;
using maptest::LabelEntities;
using maptest::PointLabel;

constexpr int kWidth = 640, kHeight = 1136;
constexpr double kX = 12959744, kY = 4825088;
constexpr uint32_t kPlace = 5100;
constexpr int kIcon = 16, kTextSize = 12;
constexpr int kMark = 4;  // the room the grid marks around a claim

CMapStatus ViewStatus() {
    CMapStatus status;
    status.winRound = {0, 0, kWidth, kHeight};
    status.ptCenter = {kX, kY};
    status.fLevel = 18;
    const int w = kWidth / 2, h = kHeight / 2;
    status.mapRound = {{int(kX) - w, int(kY) - h}, {int(kX) - w, int(kY) + h}, {int(kX) + w, int(kY) - h},
                       {int(kX) + w, int(kY) + h}};
    return status;
}

maptest::LabelStyles& Styles() {
    static maptest::LabelStyles* styles = [] {
        auto* s = new maptest::LabelStyles;
        s->SetText(kPlace, kTextSize);
        s->SetIcon(kPlace, kIcon);
        return s;
    }();
    return *styles;
}

// n candidates spread over the view (level 18: a plane unit is a pixel).
struct Candidates {
    explicit Candidates(int n) {
        const std::u16string pool = u"北京上海天津广州深圳南京杭州西安成都武汉长沙东西南北中路街道大桥公园广场医院学校银行饭店超市";
        std::mt19937 random(static_cast<uint32_t>(n));
        std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1), length(2, 8),
            glyph(0, int(pool.size()) - 1);
        for (int i = 0; i < n; ++i) {
            PointLabel p;
            p.x = int32_t(kX) - kWidth / 2 + x(random);
            p.y = int32_t(kY) - kHeight / 2 + y(random);
            p.style = kPlace;
            for (int g = length(random); g > 0; --g) p.name += pool[size_t(glyph(random))];
            p.direction = kLabelTextAutomatic;
            p.uidLow = uint32_t(i + 1);
            labels.Add(p);
            points.push_back(p);
        }
    }
    LabelEntities labels;
    std::vector<PointLabel> points;
};

const Candidates& CandidatesOf(int n) {
    static std::map<int, std::unique_ptr<Candidates>> made;
    auto& c = made[n];
    if (!c) c = std::make_unique<Candidates>(n);
    return *c;
}

int AlwaysChanged(void*, const CMapStatus&, tagCollisionGrid&, int) { return 1; }

// A POI label layer whose every UpdateData is a full layout of the candidates.
struct LayerUnderTest {
    explicit LayerUnderTest(const Candidates& candidates) {
        layer = _tavin_vi::VNew<CPoiMarkLayer>(V_FILE_LINE);
        IVInterface* asked = nullptr;
        layer->QueryInterface(_tavin_vi::CVString(CPoiMarkLayer::kInterfaceName), &asked);
        layer->SetStyle(&Styles());
        engine.set = &const_cast<Candidates&>(candidates).labels.Set();
        layer->SetDataEngine(&engine);
        layer->AddExtElement({AlwaysChanged, nullptr});
    }
    ~LayerUnderTest() { layer->Release(); }
    void SwapIn() {
        int wait = 1;
        layer->GetDataControl().AcquireFront(status, &wait);
    }
    CPoiMarkLayer* layer = nullptr;
    maptest::LabelDataEngine engine;
    CMapStatus status = ViewStatus();
};

void BM_LayoutOurs(benchmark::State& state) {
    LayerUnderTest test(CandidatesOf(int(state.range(0))));
    test.layer->UpdateData(test.status);  // warm: styles, measures and texture records made
    for (auto _ : state) {
        state.PauseTiming();
        test.layer->ClearData();
        state.ResumeTiming();
        test.layer->UpdateData(test.status);
    }
    test.SwapIn();
    state.counters["shown"] = double(test.layer->GetDrawnData()->PointCount());
}

void BM_LayoutOursPanned(benchmark::State& state) {
    LayerUnderTest test(CandidatesOf(int(state.range(0))));
    for (auto _ : state) {
        test.layer->UpdateData(test.status);
        state.PauseTiming();
        test.SwapIn();
        state.ResumeTiming();
    }
    state.counters["shown"] = double(test.layer->GetDrawnData()->PointCount());
}

// The baseline: rectangles in a list, each new one tested against all of them.
struct Rect {
    float left, top, right, bottom;
    bool Meets(const Rect& o) const {
        return left < o.right + kMark && o.left < right + kMark && top < o.bottom + kMark && o.top < bottom + kMark;
    }
};

void BM_LayoutBaseline(benchmark::State& state) {
    const Candidates& candidates = CandidatesOf(int(state.range(0)));
    const CMapStatus status = ViewStatus();
    // Text sizes as the layer measures them, once.
    CTextMeasures measures;
    std::vector<std::pair<float, float>> text;
    for (const PointLabel& p : candidates.points) {
        uint32_t w = 0, h = 0;
        measures.Get(maptest::Text16(p.name), maptest::LabelNameOf(p.name), kTextSize, w, h);
        text.push_back({float(w), float(h)});
    }
    size_t shown = 0;
    for (auto _ : state) {
        CMapCameraMath camera;
        camera.UpdateForStatus(status, kWidth, kHeight, 1.0f, 0, 0, 0);
        std::vector<Rect> placed;
        for (size_t i = 0; i < candidates.points.size(); ++i) {
            const PointLabel& p = candidates.points[i];
            float x = 0, y = 0;
            if (!camera.ProjectToScreen(float(p.x - kX), float(p.y - kY), 0, x, y)) continue;
            const float g = kIcon / 2.0f, w = text[i].first, h = text[i].second;
            const Rect icon{x - g, y - g, x + g, y + g};
            const Rect sides[4] = {{x - w / 2, y + g, x + w / 2, y + g + h}, {x - w / 2, y - g - h, x + w / 2, y - g},
                                   {x + g, y - h / 2, x + g + w, y + h / 2}, {x - g - w, y - h / 2, x - g, y + h / 2}};
            for (const Rect& side : sides) {
                const Rect box{std::min(icon.left, side.left), std::min(icon.top, side.top),
                               std::max(icon.right, side.right), std::max(icon.bottom, side.bottom)};
                if (box.left < 0 || box.top < 0 || box.right > kWidth || box.bottom > kHeight) continue;
                bool free = true;
                for (const Rect& other : placed)
                    if (box.Meets(other)) {
                        free = false;
                        break;
                    }
                if (!free) continue;
                placed.push_back(box);
                break;
            }
        }
        shown = placed.size();
        benchmark::DoNotOptimize(placed.data());
    }
    state.counters["shown"] = double(shown);
}

BENCHMARK(BM_LayoutOurs)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutOursPanned)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutBaseline)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    _tavin_vi::V_GlobalInit();
    SetDisplayDensityScale(1.0f);
    benchmark::Initialize(&argc, argv);
    std::printf("The baseline is written in this bench: a rectangle-overlap placer over the same candidates.\n");
    RatioReporter reporter(
        {
            {"layout of 200 candidates", "BM_LayoutOurs/200", "BM_LayoutBaseline/200"},
            {"layout of 2,000 candidates", "BM_LayoutOurs/2000", "BM_LayoutBaseline/2000"},
            {"layout of 10,000 candidates", "BM_LayoutOurs/10000", "BM_LayoutBaseline/10000"},
        });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
