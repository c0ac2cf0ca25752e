// The footprint map's pin drop: its set-up, a reply of 10,000 places handed to the screen (a pin
// and a red line to the next place each, the region that shows them all) and the frames until every
// place stands on the map (the screen puts a large reply on it a slice a frame; each frame makes
// the new pins' and lines' views and starts those pins dropping from the top for half a second to a
// second); then the frames while the pins fall, each one a display-link tick on the main loop (the
// map's frame with every pin and line placed, the map moving to the region for the first of them,
// and the drop animations that end in it); and a second reply of 10,000 places replacing the first
// (a new search condition), whose step also clears the map of the places before (they leave it at
// once and are freed over the frames after). The screen stands in a phone-sized window on a virtual
// clock, its first reply from the stand-in content server, its map over the map tests' stub layers.
// What it leaves out: the reply is handed to the screen already parsed (not read over HTTP and
// parsed), the map draws no base map (stub layers, not the map server's town through the engine's
// own layers), and the window is never composed. bench/footprint_reply_bench times that whole path,
// the reply's step as a user waits for it; the figures here are the screen's and the map view's
// own share of it.
// Beside each, PROJ projecting the 10,000 coordinates: the least that putting the places on the map
// asks, once for the drop and again for every frame that places them.
//
// Targets (Release build): no step of the main loop over 100 ms in the drop's set-up or in a reply
// replacing 10,000 places (the reply's step, or a frame's: a frame runs one step or a few, so its
// time bounds theirs; the wall time of a frame with thousands of lines in sight is the software
// rasteriser's), and frames while pins fall within 16 ms. Times are the main thread's CPU time (the
// machine is shared), wall time beside it; the frame figures give the median and the slowest frame
// of the drops, and apart those of the frames while the map flies to the places' region, which draw
// every line. The set-up and the replacing reply are also timed for 20,000 and 40,000 places: the
// reply's step grows with the reading of the reply and the places it takes off the map, the frames
// with the pins and lines already on the map that they place and draw. One drop comes before the
// figures, as the GL driver compiles its drawing of the lines on the first frame that has any. The
// process keeps freed memory as the application's does.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <content_server/ContentServer.h>

#include <foundation/AppFolders.h>
#include <foundation/Clock.h>
#include <foundation/Files.h>
#include <foundation/MainLoop.h>
#include <foundation/UserDefaults.h>
#include <foundation/testsupport/RealTimeWait.h>

#include <net/service/CommUtils.h>
#include <net/service/ContentServerSettings.h>
#include <shell/PanNavigationController.h>


#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "ControlTestSupport.h"
#include "ManagerSrc/QXEngineHost.h"
#include "RatioReporter.h"
#include "StepTimes.h"
#include "ToolsSrc/QXSDKHost.h"
#include "footprint/TridimensionalMapViewController.h"
#include "framework/map/control/MapControlShared.h"
#include "ui/Animation.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace {

constexpr int kPlaces = 10000;
constexpr double kFrameSeconds = 1.0 / 60;
// More than any drop of 40,000 places takes.
constexpr int kMostDropFrames = 600;


struct Place {
    double latitude, longitude;
};

// Places spread over the stand-in's town, in a fixed random order (another seed, other places).
std::vector<Place> placesOfTown(int count, unsigned seed = 52) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> latitude(39.880, 39.940), longitude(116.380, 116.460);
    std::vector<Place> places(static_cast<size_t>(count));
    for (Place& p : places) p = {latitude(random), longitude(random)};
    return places;
}

// A 982 reply of those places, each with one resource, as the screen gets it parsed.
foundation::Value replyOf(const std::vector<Place>& places) {
    foundation::Value resource = foundation::Value::array();
    for (size_t i = 0; i < places.size(); ++i) {
        const std::string n = std::to_string(i);
        foundation::Value info = foundation::Value::array();
        info.append(foundation::Value::dictionary({{"title", "第" + n + "讲"},
                                                   {"imgUrl", "http://127.0.0.1/res/img/" + n + ".png"},
                                                   {"resourceUrl", "http://127.0.0.1/res/book/" + n},
                                                   {"type", 7},
                                                   {"id", int(i)},
                                                   {"octime", "2014-05-01"}}));
        resource.append(foundation::Value::dictionary({{"latitude", places[i].latitude},
                                                       {"longitude", places[i].longitude},
                                                       {"ocaddr", "明都·地点" + n},
                                                       {"info", std::move(info)}}));
    }
    return foundation::Value::dictionary({{"status", 0}, {"resource", std::move(resource)}});
}

// The footprint screen in a window on a virtual clock, its first reply in; the map's control
// reads a tick clock that moves with the frames.
class PinDropStage {
public:
    PinDropStage() {
        foundation::AppFolders::setShared(home_);
        net::CommUtils::setUserDefaults(defaults_);
        net::CommUtils::setClock(clock_);
        std::string error;
        server_ = content_server::ContentServer::start(content_server::ContentServerOptions::forTests(), error);
        if (!server_) {
            std::fprintf(stderr, "no content server: %s\n", error.c_str());
            std::abort();
        }
        net::ContentServerSettings::setBaseUrl(server_->baseUrl());
        ui::Screen::setMain({320, 568}, 2);
        sdk::QXSDKHostSettings host;
        host.mainBundlePath = MIRAVEL_RESOURCE_DIR;
        sdk::QXSDKHost::setSettings(host);
        sdk::QXInstallEngineHost();
        screen_ = std::make_shared<footprint::TridimensionalMapViewController>();
        screen_->setTypeId(0);
        screen_->setCustomerTitle("足迹地图");
        window_.setRootViewController(std::make_shared<shell::PanNavigationController>(screen_));
        window_.makeKeyAndVisible();
        loop().runUntilIdle();
        if (!foundation::testsupport::runInRealTime(loop(), [&] { return screen_->sourceArray().size() > 0; }, 30)) {
            std::fprintf(stderr, "the first reply did not come\n");
            std::abort();
        }
        sdk::MapView& gl = *screen_->mymapview()->glMapView();
        auto& shared = _tavin_framework::CMapControlShared::Get();
        shared.ListLock().Lock();
        static_cast<_tavin_framework::CVMapControl*>(gl.controller()->getCMapControl())->SetTickClock(ticks_);
        shared.ListLock().Unlock();
        small_ = replyOf(placesOfTown(12));
        // One drop first: the GL driver compiles its drawing of the lines on their first frame.
        drop(replyOf(placesOfTown(kPlaces)));
        settle();
        reset();
    }
    ~PinDropStage() {
        net::CommUtils::setClock(foundation::RealClock::shared());
        net::CommUtils::setUserDefaults(foundation::UserDefaults::standard());
        server_->stop();
    }

    // The screen gets a reply and shows it: the previous places leave the map at once and are
    // freed a slice a frame; the new ones' views are made in the frame after and start dropping,
    // a slice a frame until every place is on the map.
    void drop(const foundation::Value& reply) {
        const size_t places = reply["resource"].size();
        sdk::TVQMapView& map = *screen_->mymapview();
        std::vector<std::weak_ptr<const void>> replaced(map.annotations().begin(), map.annotations().end());
        replaced.insert(replaced.end(), map.overlays().begin(), map.overlays().end());
        const auto anyReplacedLeft = [&] {
            return std::any_of(replaced.begin(), replaced.end(), [](const auto& place) { return !place.expired(); });
        };
        foundation::Value handed = reply;   // the screen takes its reply over
        replyStep_ = timed([&] { screen_->requestFinish(std::move(handed)); });
        longestFrame_ = longestFreeingFrame_ = {};
        frames_ = 0;
        do {
            const bool placing = map.annotations().size() < places;
            const StepTimes times = timed([&] { frame(); });
            StepTimes& longest = placing ? longestFrame_ : longestFreeingFrame_;
            longest = {std::max(longest.cpu, times.cpu), std::max(longest.wall, times.wall)};
            if (++frames_ > kMostDropFrames) {
                std::fprintf(stderr, "the drop did not end in %d frames\n", kMostDropFrames);
                std::abort();
            }
        } while (map.annotations().size() < places || anyReplacedLeft());
    }
    // The last drop's step that took the reply, the longest of its frames until every place was on
    // the map, and the longest after that until the places before were freed.
    StepTimes replyStep() const { return replyStep_; }
    StepTimes longestFrame() const { return longestFrame_; }
    StepTimes longestFreeingFrame() const { return longestFreeingFrame_; }
    // The frames the last drop took until every place was on the map and the places before freed.
    int dropFrames() const { return frames_; }
    // Back to a dozen places, every animation at its end.
    void reset() {
        drop(small_);
        settle();
    }
    // The reply's places on the map, every animation at its end.
    void show(const foundation::Value& reply) {
        drop(reply);
        settle();
    }
    // One display refresh: the loop runs what fell due.
    void frame() {
        clock_.advance(kFrameSeconds);
        ticks_.Advance(uint32_t(std::lround(kFrameSeconds * 1000)));
        loop().runUntilIdle();
    }
    bool pinsFalling() const { return ui::anyAnimationRunning(); }
    // Where the map stands: a frame that changes it flies the map (and draws every line again).
    std::tuple<double, double, float> mapPlace() const {
        sdk::TVQMapView& map = *screen_->mymapview();
        const sdk::CLLocationCoordinate2D centre = map.centerCoordinate();
        return {centre.latitude, centre.longitude, map.zoomLevel()};
    }

private:
    foundation::RunLoop& loop() { return mainLoop_.loop(); }
    void settle() {
        ui::finishAllAnimations();
        for (int i = 0; i < 60; ++i) frame();
    }

    std::filesystem::path home_ = [] {
        auto folder = std::filesystem::temp_directory_path() / ("pin-drop-bench-" + foundation::Files::randomUuid());
        std::filesystem::create_directories(folder);
        return folder;
    }();
    foundation::UserDefaults defaults_{home_ / "defaults.json"};
    foundation::VirtualClock clock_{foundation::WallTime(std::chrono::seconds(1402000000))};
    foundation::MainLoop mainLoop_{clock_};
    maptest::StubRegistry registry_;
    maptest::ManualTickClock ticks_;
    std::unique_ptr<content_server::ContentServer> server_;
    ui::Window window_{{0, 0, 320, 568}};
    std::shared_ptr<footprint::TridimensionalMapViewController> screen_;
    foundation::Value small_;
    StepTimes replyStep_, longestFrame_, longestFreeingFrame_;
    int frames_ = 0;
};

PinDropStage& stage() {
    static PinDropStage* s = new PinDropStage;  // lives to the end: its views die with the process
    return *s;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Drops of the reply, each onto the map `before` leaves, timed from the reply to the frame after
// which every new place is on the map and every place before freed.
template <class Before>
void timeDrops(benchmark::State& state, const foundation::Value& reply, Before before) {
    PinDropStage& s = stage();
    double wall = 0;
    std::vector<double> replyCpu, replyWall, frameCpu, frameWall, freeingCpu, freeingWall;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        before();
        const double start = wallSeconds();
        state.ResumeTiming();
        s.drop(reply);
        state.PauseTiming();
        wall += wallSeconds() - start;
        replyCpu.push_back(s.replyStep().cpu);
        replyWall.push_back(s.replyStep().wall);
        frameCpu.push_back(s.longestFrame().cpu);
        frameWall.push_back(s.longestFrame().wall);
        freeingCpu.push_back(s.longestFreeingFrame().cpu);
        freeingWall.push_back(s.longestFreeingFrame().wall);
        frames = s.dropFrames();
        state.ResumeTiming();
    }
    state.counters["wall_ms"] = wall * 1000 / double(state.iterations());
    state.counters["frames"] = frames;
    // Medians over the drops: the reply's step, the longest frame until the last place is on the
    // map (its wall time holds the rasteriser's drawing of every line in sight) and the longest
    // after it while the places before are freed (the pins falling, the map flying to them).
    state.counters["reply_cpu_ms"] = median(replyCpu) * 1000;
    state.counters["reply_wall_ms"] = median(replyWall) * 1000;
    state.counters["frame_cpu_ms"] = median(frameCpu) * 1000;
    state.counters["frame_wall_ms"] = median(frameWall) * 1000;
    state.counters["freeing_cpu_ms"] = median(freeingCpu) * 1000;
    state.counters["freeing_wall_ms"] = median(freeingWall) * 1000;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A reply onto the map of a dozen places.
void BM_PinDropSetUp(benchmark::State& state) {
    timeDrops(state, replyOf(placesOfTown(int(state.range(0)))), [] { stage().reset(); });
}
BENCHMARK(BM_PinDropSetUp)->Arg(kPlaces)->Arg(2 * kPlaces)->Arg(4 * kPlaces)->Unit(benchmark::kMillisecond)->Iterations(5);

// A second reply replacing a map of as many places (a new search condition): its step clears the
// map of the places before.
void BM_PinDropReplace(benchmark::State& state) {
    const foundation::Value before = replyOf(placesOfTown(int(state.range(0))));
    timeDrops(state, replyOf(placesOfTown(int(state.range(0)), 53)), [&] { stage().show(before); });
}
BENCHMARK(BM_PinDropReplace)->Arg(kPlaces)->Arg(2 * kPlaces)->Arg(4 * kPlaces)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PinDropFrame(benchmark::State& state) {
    PinDropStage& s = stage();
    const foundation::Value reply = replyOf(placesOfTown(kPlaces));
    std::vector<double> cpu, wall, flightCpu, flightWall;
    bool falling = false;
    for (auto _ : state) {
        if (!falling) {
            state.PauseTiming();
            s.reset();
            s.drop(reply);
            state.ResumeTiming();
        }
        state.PauseTiming();
        const auto placeBefore = s.mapPlace();
        state.ResumeTiming();
        const double startCpu = threadSeconds(), startWall = wallSeconds();
        s.frame();
        cpu.push_back(threadSeconds() - startCpu);
        wall.push_back(wallSeconds() - startWall);
        state.PauseTiming();
        if (s.mapPlace() != placeBefore) {
            flightCpu.push_back(cpu.back());
            flightWall.push_back(wall.back());
        }
        falling = s.pinsFalling();
        state.ResumeTiming();
    }
    state.counters["median_cpu_ms"] = median(cpu) * 1000;
    state.counters["slowest_cpu_ms"] = *std::max_element(cpu.begin(), cpu.end()) * 1000;
    state.counters["median_wall_ms"] = median(wall) * 1000;
    state.counters["slowest_wall_ms"] = *std::max_element(wall.begin(), wall.end()) * 1000;
    // The frames while the map flies to the places' region, each drawing every line.
    state.counters["flight_frames"] = double(flightCpu.size());
    state.counters["flight_median_cpu_ms"] = median(flightCpu) * 1000;
    state.counters["flight_median_wall_ms"] = median(flightWall) * 1000;
    if (!flightCpu.empty()) {
        state.counters["flight_slowest_cpu_ms"] = *std::max_element(flightCpu.begin(), flightCpu.end()) * 1000;
        state.counters["flight_slowest_wall_ms"] = *std::max_element(flightWall.begin(), flightWall.end()) * 1000;
    }
}
BENCHMARK(BM_PinDropFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

// PROJ's Mercator on the same coordinates (longitude, latitude in radians).
void BM_ProjPlaces(benchmark::State& state) {
    const std::vector<Place> places = placesOfTown(kPlaces);
    PJ_CONTEXT* context = proj_context_create();
    PJ* merc = proj_create(context, "+proj=merc +a=6378206.4 +es=0.00676866");
    constexpr double kRadiansPerDegree = M_PI / 180;
    std::vector<PJ_COORD> points(places.size());
    for (auto _ : state) {
        for (size_t i = 0; i < places.size(); ++i)
            points[i] = proj_coord(places[i].longitude * kRadiansPerDegree, places[i].latitude * kRadiansPerDegree, 0, 0);
        proj_trans_array(merc, PJ_FWD, points.size(), points.data());
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(state.iterations() * kPlaces);
    proj_destroy(merc);
    proj_context_destroy(context);
}
BENCHMARK(BM_ProjPlaces)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter({{"pin drop to the last place (10,000; parsed reply, stub layers)", "BM_PinDropSetUp/10000/iterations:5", "BM_ProjPlaces"},
                            {"10,000 places replacing 10,000 (parsed reply, stub layers)", "BM_PinDropReplace/10000/iterations:5", "BM_ProjPlaces"},
                            {"frame while 10,000 pins fall (stub layers)", "BM_PinDropFrame/iterations:300", "BM_ProjPlaces"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
