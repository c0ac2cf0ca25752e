// The real map through the public map view, as the application shows it: the stand-in map server's
// town loaded by the engine's own data thread and drawn by its layers into the view's GL frame,
// composed into the window. The streets lie where the view's own conversions put their
// coordinates, on the application's screens and on a few odd ones, and in windows that scale the
// map's frame as it moves. There when the map server and
// the pack tool are built.
#include "PackFixtures.h"

#if PACKGEN_AVAILABLE && __has_include(<map_server/MapServer.h>)

#include <map_server/MapServer.h>

#include <foundation/MainLoop.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <testkit/Patience.h>

#include "ManagerSrc/TVQMapManager.h"
#include "MapViewSrc/QXMapViewManager.h"
#include "MapViewSrc/TVQMapView.h"
#include "AnnotationTestSupport.h"
#include "SdkTestSupport.h"
#include "framework/map/base/DisplayDensity.h"
#include "framework/map/basemap/GridData.h"
#include "framework/map/basemap/GridLayer.h"
#include "framework/map/sdkutil/SDKProjection.h"
#include "ui/HeadlessHost.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace {

constexpr uint32_t kArterialName = 4002;   // the town's main streets, drawn with a yellow body
const auto kCityPatience = testkit::duration(60);
// Wider than a main street's body at levels 14 and 15, narrower than where two of them cross.
constexpr double kWidestBody = 24;

// A main street's yellow body (its casing is darker, the ground and the other streets paler).
bool IsMainStreetBody(const ui::Image::Rgba& p) { return p.r >= 230 && p.b <= 170 && p.g >= 150; }

struct Screen {
    const char* name;
    ui::Size points;
    double scale;
    float density;   // what the engine takes from the screen's dots per inch
    ui::Rect mapFrame;
    float level;
};

// Where main streets are drawn against where the map view's conversions put them, in window
// pixels: for each street running up or across the screen, at rows (or columns) along it, the
// middle of the run of body pixels across it less the converted position; the median of each way.
struct StreetOffsets {
    std::vector<double> across;   // x: streets running up the screen
    std::vector<double> down;     // y: streets running across it
    static double Median(std::vector<double> v) {
        if (v.empty()) return NAN;
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    }
};

class MapViewCityFrameTest : public ::testing::Test {
protected:
    MapViewCityFrameTest() {
        // The application's bundle: the town's style pack, which the server offers too (so the
        // engine's update check at start takes over what the frames already draw with).
        maptest::WriteFiles(maptest::CityFiles(), served_.path());
        map_server::MapServerOptions options;
        options.filesDir = served_.path().string();
        std::string error;
        server_ = map_server::MapServer::start(options, error);
        EXPECT_TRUE(server_) << error;
        if (!server_) return;
        sdk::QXSDKHostSettings settings;
        settings.mapServerUrl = server_->baseUrl();
        home_.emplace(settings);
        maptest::WriteFiles(maptest::CityFiles(), home_->bundle() / "vozori.bundle" / "files");
        sdktest::installSdkImages(*home_);
        manager_.emplace();
        EXPECT_TRUE(manager_->start());
    }
    ~MapViewCityFrameTest() override {
        ui::Screen::setMain({320, 568}, 2);
        _tavin_framework::SetDisplayDensityScale(1.0f);
    }

    // Looks at the town's middle, moved by (dx, dy) plane units, from a level, at once.
    void lookAtTheTown(sdk::TVQMapView& map, float level, double dx, double dy) const {
        const auto bounds = server_->city().cityBounds();
        sdk::QXMapStatus status = map.getIntenalMapStatus();
        status.ptCenter = {double(bounds.left + bounds.right) / 2 + dx, double(bounds.top + bounds.bottom) / 2 + dy};
        status.fLevel = level;
        map.glMapView()->setMapStatus(status);
    }

    // Display refreshes until the base map shows the whole view with nothing on its way.
    bool waitForTheMap(sdk::TVQMapView& map) {
        auto* control = map.glMapView()->controller()->getCMapControl();
        auto* layer = static_cast<_tavin_framework::CGridLayer*>(
            reinterpret_cast<_tavin_framework::CBaseLayer*>(control->FindLayerByName(_tavin_vi::CVString("map"))));
        if (!layer) return false;
        const auto end = std::chrono::steady_clock::now() + kCityPatience;
        int settled = 0;
        while (std::chrono::steady_clock::now() < end) {
            clock_.advance(sdk::QXMapViewManager::kDisplayRefreshSeconds);
            loop_.loop().runUntilIdle();
            sdk::QXMapViewManager::sharedInstance().drawStart();
            const auto* front = static_cast<const _tavin_framework::CGridData*>(
                layer->GetDataControl().GetBuffer(_tavin_framework::CDataControl::kFront));
            const bool whole = front && front->pendingIds.GetSize() == 0 && front->entries.GetSize() > 0 &&
                               !layer->GetDataControl().IsReady() && layer->GetUpdateState() == 0;
            // Some refreshes in a row: the frame drawn after the last data is in.
            settled = whole ? settled + 1 : 0;
            if (settled >= 5) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    StreetOffsets measureStreets(sdk::TVQMapView& map, const ui::Image& shown, double scale) const {
        StreetOffsets offsets;
        const auto pixelOf = [&](double x, double y) {
            const auto g = _tavin_framework::PlaneToGeo(x, y);
            const ui::Point p = map.convertCoordinateToPoint({g.latitude, g.longitude}, nullptr);
            return ui::Point{p.x * scale, p.y * scale};
        };
        const ui::Rect frame = map.convertRectTo(map.bounds(), nullptr);
        const ui::Rect inside{frame.x * scale + 24, frame.y * scale + 24, frame.width * scale - 48,
                              frame.height * scale - 48};
        for (const auto& line : server_->city().namedLines()) {
            if (line.geoType != 4 || line.labelStyle != kArterialName) continue;
            for (size_t i = 0; i + 1 < line.points.size(); ++i) {
                const ui::Point a = pixelOf(line.points[i].first, line.points[i].second);
                const ui::Point b = pixelOf(line.points[i + 1].first, line.points[i + 1].second);
                const double length = std::hypot(b.x - a.x, b.y - a.y);
                if (length < 16) continue;
                const double ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
                const double nx = -uy, ny = ux;   // across the street
                // Every 2 pixels along it, clear of its ends.
                for (double along = 4; along < length - 4; along += 2) {
                    const double px = a.x + ux * along, py = a.y + uy * along;
                    if (!inside.contains({px, py})) continue;
                    const auto body = [&](double t) {
                        return IsMainStreetBody(shown.rgbaAt(int(std::floor(px + nx * t)), int(std::floor(py + ny * t))));
                    };
                    // The run of body pixels nearest the converted position, no farther than 16 pixels,
                    // stepped a quarter pixel at a time.
                    std::optional<double> hit;
                    for (double d = 0; d <= 16 && !hit; d += 0.25) {
                        if (body(-d)) hit = -d;
                        else if (body(d)) hit = d;
                    }
                    if (!hit) continue;
                    double first = *hit, last = *hit;
                    while (body(first - 0.25) && *hit - first < 40) first -= 0.25;
                    while (body(last + 0.25) && last - *hit < 40) last += 0.25;
                    if (last - first > kWidestBody) continue;   // where main streets cross
                    const double middle = (first + last) / 2 + 0.125;   // the run's samples cover a quarter each
                    // A street running up the screen tells where the frame lies across, one running
                    // across it where the frame lies down.
                    if (std::fabs(nx) > std::fabs(ny))
                        offsets.across.push_back(nx > 0 ? middle : -middle);
                    else
                        offsets.down.push_back(ny > 0 ? middle : -middle);
                }
            }
        }
        return offsets;
    }

    maptest::TempDir served_;
    foundation::VirtualClock clock_;
    foundation::MainLoop loop_{clock_};
    std::unique_ptr<map_server::MapServer> server_;
    std::optional<sdktest::SdkHome> home_;
    std::optional<sdk::TVQMapManager> manager_;
};

// The application's footprint map (under the 64-point header of a 320 x 568 screen at two pixels
// a point, where the engine's density is 320 / 330), its whole screen, a wider phone, and odd
// sizes at one pixel a point, at levels 14 and 15: the main streets lie within a pixel of where the
// view's own conversions put them, across and down, and the centre in the middle of the view.
TEST_F(MapViewCityFrameTest, StreetsLieWhereTheViewsConversionsPutThem) {
    ASSERT_TRUE(server_ && manager_);
    const Screen screens[] = {
        {"the footprint map", {320, 568}, 2, 320.0f / 330, {0, 64, 320, 504}, 14},
        {"the footprint map", {320, 568}, 2, 320.0f / 330, {0, 64, 320, 504}, 15},
        {"a whole screen", {320, 568}, 2, 320.0f / 330, {0, 0, 320, 568}, 14},
        {"a wider phone", {375, 667}, 2, 320.0f / 330, {0, 64, 375, 603}, 15},
        {"odd, one pixel a point", {333, 501}, 1, 160.0f / 275, {7, 21, 301, 443}, 14},
        {"odd, at density 1", {320, 480}, 1, 1.0f, {0, 0, 317, 459}, 15},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(::testing::Message() << screen.name << " at level " << screen.level);
        ui::Screen::setMain(screen.points, screen.scale);
        auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, screen.points.width, screen.points.height});
        window->makeKeyAndVisible();
        auto map = sdk::TVQMapView::create(screen.mapFrame);
        window->addSubview(map);
        _tavin_framework::SetDisplayDensityScale(screen.density);
        lookAtTheTown(*map, screen.level, 1234, -567);
        ASSERT_TRUE(waitForTheMap(*map));
        const ui::ImagePtr shown = ui::HeadlessHost(*window, screen.scale).compose();
        const StreetOffsets offsets = measureStreets(*map, *shown, screen.scale);
        EXPECT_GE(offsets.across.size(), 100u);
        EXPECT_GE(offsets.down.size(), 100u);
        EXPECT_NEAR(StreetOffsets::Median(offsets.across), 0, 1);
        EXPECT_NEAR(StreetOffsets::Median(offsets.down), 0, 1);
        // And the centre asked for is in the middle of the view.
        const ui::Point centre = map->convertCoordinateToPoint(map->centerCoordinate(), map.get());
        EXPECT_NEAR(centre.x, screen.mapFrame.width / 2, 0.5);
        EXPECT_NEAR(centre.y, screen.mapFrame.height / 2, 0.5);
        map->removeFromSuperview();
        map.reset();
        window.reset();
        loop_.loop().runUntilIdle();
    }
}

// A window of one pixel a point, or of a desktop's fractional scale, shows the map's frame scaled;
// as the map moves, each new frame is drawn into the picture the one before was shown from, and
// the window shows it: the streets lie where the view's conversions put them after every move.
TEST_F(MapViewCityFrameTest, TheMapMovesOnScreenAtEveryWindowScale) {
    ASSERT_TRUE(server_ && manager_);
    ui::Screen::setMain({320, 568}, 2);
    _tavin_framework::SetDisplayDensityScale(320.0f / 330);
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 568});
    window->makeKeyAndVisible();
    auto map = sdk::TVQMapView::create({0, 64, 320, 504});
    window->addSubview(map);
    for (const double windowScale : {0.5, 1.0, 1.5}) {
        SCOPED_TRACE(::testing::Message() << "a window of " << windowScale << " pixels a point");
        const ui::HeadlessHost host(*window, windowScale);
        lookAtTheTown(*map, 15, 1234, -567);
        ASSERT_TRUE(waitForTheMap(*map));
        host.compose();
        lookAtTheTown(*map, 15, 1234 + 900 * windowScale, -567 - 500 * windowScale);
        ASSERT_TRUE(waitForTheMap(*map));
        const StreetOffsets offsets = measureStreets(*map, *host.compose(), windowScale);
        EXPECT_GE(offsets.across.size(), 40u);
        EXPECT_GE(offsets.down.size(), 40u);
        EXPECT_NEAR(StreetOffsets::Median(offsets.across), 0, 1);
        EXPECT_NEAR(StreetOffsets::Median(offsets.down), 0, 1);
    }
    map->removeFromSuperview();
    map.reset();
    window.reset();
    loop_.loop().runUntilIdle();
}

}  // namespace

#endif
