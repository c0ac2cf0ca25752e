// Overlays on a public map view drawing real frames: the list's edge cases, views asked for
// as overlays come into sight and dropped as they leave it, a red polyline, lines drawn in list
// order, a very long line, filled regions in the headless frame, and the lines a still map keeps.
#include "OverlaySrc/TVQMapViewOverlays.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "MapViewSrc/TVQMapView.h"
#include "MapViewTestSupport.h"
#include "OverlaySrc/TVQPolylineView.h"
#include "framework/map/sdkutil/SDKProjection.h"

using namespace sdk;

namespace {

constexpr gpu::RgbaPixel kMapBackground{245, 242, 240, 255};
constexpr gpu::RgbaPixel kLineRed{255, 0, 0, 255};
constexpr gpu::RgbaPixel kBlue{0, 0, 255, 255};

gpu::RgbaPixel pixelAt(const ui::Image& image, double x, double y) {
    const auto p = image.rgbaAt(int(x), int(y));
    return {uint8_t(p.r), uint8_t(p.g), uint8_t(p.b), uint8_t(p.a)};
}

// The SDK map point of a plane point.
TVQMapPoint mapPointOfPlane(double x, double y) {
    const auto geo = _tavin_framework::PlaneToGeo(x, y);
    return _tavin_framework::CoordinateToMapPoint({geo.latitude, geo.longitude});
}

// A filled polygon drawn by the tessellator or as a fan.
class RegionView : public TVQOverlayGLBasicView {
public:
    RegionView(std::shared_ptr<TVQPolyline> outline, bool fan) : TVQOverlayGLBasicView(outline), fan_(fan) {}
    bool drawsWithGL() const override { return true; }
    void glRender() override {
        const auto& points = static_cast<TVQPolyline&>(*overlay()).points();
        if (fan_)
            renderRegionWithPoints(points.data(), points.size(), fillColor(), true);
        else
            renderATRegionWithPoint(points.data(), points.size(), fillColor(), false);
    }

private:
    bool fan_;
};

// Hands out red 4-point polyline views, or the region views it was given; records what
// the map view asked and reported.
struct OverlayDelegate : TVQMapViewDelegate {
    std::shared_ptr<TVQOverlayView> viewForOverlay(TVQMapView& map, const std::shared_ptr<TVQOverlay>& overlay) override {
        ++asked[overlay.get()];
        if (whenAsked) whenAsked(map);
        if (auto region = regions.find(overlay.get()); region != regions.end()) return region->second;
        auto view = TVQPolylineView::make(overlay);
        if (!view) return nullptr;
        const auto colour = colours.find(overlay.get());
        view->setStrokeColor(colour == colours.end() ? ui::Color::redColor() : colour->second);
        view->setLineWidth(4);
        return view;
    }
    void didAddOverlayViews(TVQMapView&, const std::vector<std::shared_ptr<TVQOverlayView>>& views) override {
        reports.push_back(views.size());
    }
    std::map<const TVQOverlay*, int> asked;
    std::map<const TVQOverlay*, std::shared_ptr<TVQOverlayView>> regions;
    std::map<const TVQOverlay*, ui::Color> colours;   // of polyline views other than red
    std::vector<size_t> reports;
    std::function<void(TVQMapView&)> whenAsked;
};

// The application's own GL view, which does what it is given when it draws.
class ActingView : public TVQOverlayGLBasicView {
public:
    ActingView(std::shared_ptr<TVQOverlay> overlay, std::function<void()> act)
        : TVQOverlayGLBasicView(std::move(overlay)), act_(std::move(act)) {}
    bool drawsWithGL() const override { return true; }
    void glRender() override { act_(); }

private:
    std::function<void()> act_;
};

class OverlayFixture : public sdktest::MapViewFixture {
protected:
    OverlayFixture() {
        map = TVQMapView::create(kViewFrame);
        window->addSubview(map);
        startMapView(*map->glMapView(), kViewFrame);
        map->setDelegate(delegate);
    }
    ~OverlayFixture() override {
        map->removeFromSuperview();
        map.reset();
        loop.loop().runUntilIdle();
    }
    // The map at this level over the plane point, and a frame drawn.
    void show(double x, double y, double level) {
        lookAt(*map->glMapView(), x, y, level);
        refresh();
    }
    // A polyline through plane points given in pixels from the centre (x east, y north).
    std::shared_ptr<TVQPolyline> polylineAround(std::initializer_list<std::pair<double, double>> pixels) {
        std::vector<TVQMapPoint> points;
        for (auto [px, py] : pixels) points.push_back(mapPointOfPlane(kCentreX + px * units, kCentreY + py * units));
        return TVQPolyline::polylineWithPoints(points.data(), points.size());
    }
    // Pixels that differ between two snapshots of the view.
    static int differingPixels(const ui::Image& a, const ui::Image& b) {
        int differing = 0;
        for (int y = 0; y < int(kViewFrame.height); ++y)
            for (int x = 0; x < int(kViewFrame.width); ++x) differing += !(pixelAt(a, x, y) == pixelAt(b, x, y));
        return differing;
    }
    // The screen point of a point given in pixels from the centre.
    static ui::Point screenOf(double px, double py) { return {160 + px, 240 - py}; }

    static constexpr double kCentreX = 12958000, kCentreY = 4825000;
    static constexpr double kLevel = 16;
    const double units = std::exp2(18 - kLevel);  // plane units a pixel
    std::shared_ptr<OverlayDelegate> delegate = std::make_shared<OverlayDelegate>();
    std::shared_ptr<TVQMapView> map;
};

}  // namespace

TEST_F(OverlayFixture, ListChangesRefreshTheMapExceptWhenNothingCanChange) {
    std::vector<std::shared_ptr<TVQOverlay>> lines;
    for (int i = 0; i < 4; ++i) lines.push_back(polylineAround({{double(i), 0}, {double(i), 10}}));
    QXMapViewManager& manager = QXMapViewManager::sharedInstance();
    struct Step {
        const char* name;
        std::function<void()> change;
        std::vector<int> order;  // indexes into lines
        bool refreshed;
    };
    const Step steps[] = {
        {"add", [&] { map->addOverlays({lines[0], lines[1], nullptr, lines[2]}); }, {0, 1, 2}, true},
        {"exchange past the end", [&] { map->exchangeOverlayAtIndex(0, 5); }, {0, 1, 2}, false},
        {"exchange", [&] { map->exchangeOverlayAtIndex(0, 2); }, {2, 1, 0}, true},
        {"remove", [&] { map->removeOverlay(lines[1]); }, {2, 0}, true},
        {"insert past the end appends", [&] { map->insertOverlay(lines[1], 10); }, {2, 0, 1}, true},
        {"insert above a stranger", [&] { map->insertOverlayAbove(lines[3], polylineAround({{0, 0}})); },
         {2, 0, 1}, true},
        {"insert below", [&] { map->insertOverlayBelow(lines[3], lines[0]); }, {2, 3, 0, 1}, true},
        {"insert above", [&] { map->insertOverlayAbove(lines[3], lines[0]); }, {2, 3, 0, 3, 1}, true},
        {"remove one listed twice: both go", [&] { map->removeOverlay(lines[3]); }, {2, 0, 1}, true},
        {"insert below again", [&] { map->insertOverlayBelow(lines[3], lines[1]); }, {2, 0, 3, 1}, true},
        {"nil", [&] { map->addOverlay(nullptr); }, {2, 0, 3, 1}, false},
        {"remove several", [&] { map->removeOverlays({lines[3], lines[2], lines[3]}); }, {0, 1}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        manager.drawStop();
        ASSERT_FALSE(manager.hasDisplayLink());
        step.change();
        EXPECT_EQ(manager.hasDisplayLink(), step.refreshed);
        std::vector<std::shared_ptr<TVQOverlay>> expected;
        for (int i : step.order) expected.push_back(lines[size_t(i)]);
        EXPECT_EQ(map->overlays(), expected);
    }
}

TEST_F(OverlayFixture, ARedPolylineIsDrawnAlongItsPathWithCappedEnds) {
    // Four points: a right-angle turn, then a turn back above 90 degrees.
    const auto line = polylineAround({{-100, 0}, {-20, 0}, {-20, 60}, {80, 20}});
    map->addOverlay(line);
    show(kCentreX, kCentreY, kLevel);
    ASSERT_NE(map->viewForOverlay(line), nullptr);
    const ui::ImagePtr shot = snapshot();

    // Along each leg, red on the path and background 3 pixels either side of it.
    struct Probe {
        double x, y;      // on the path, pixels from the centre
        double nx, ny;    // unit normal of the leg
    };
    const double d = std::hypot(100.0, 40.0);
    const Probe probes[] = {
        {-80, 0, 0, 1}, {-40, 0, 0, 1}, {-20, 20, 1, 0}, {-20, 40, 1, 0}, {30, 40, 40 / d, 100 / d}, {60, 28, 40 / d, 100 / d},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(::testing::Message() << "at " << p.x << ", " << p.y);
        const ui::Point on = screenOf(p.x, p.y);
        EXPECT_EQ(pixelAt(*shot, on.x, on.y), kLineRed);
        for (int side : {-1, 1}) {
            const ui::Point beside = screenOf(p.x + side * 3.5 * p.nx, p.y + side * 3.5 * p.ny);
            EXPECT_EQ(pixelAt(*shot, beside.x, beside.y), kMapBackground) << "side " << side;
        }
    }
    // The ends are capped: the line goes on past its first point (the caps' shape is the
    // geometry tests' business; pixels this small cannot tell round from square).
    const ui::Point pastStart = screenOf(-101.5, 0);
    EXPECT_EQ(pixelAt(*shot, pastStart.x, pastStart.y), kLineRed);
}

// Each line is drawn over what comes before it in the list, however the pass gathers plain
// polyline views: across a change of colour, and around a view that draws something else.
TEST_F(OverlayFixture, LinesAreDrawnInListOrderAcrossColoursAndOtherViews) {
    const auto across = polylineAround({{-100, 0}, {100, 0}});                           // red line
    const auto bar = polylineAround({{-52, -50}, {-48, -50}, {-48, 50}, {-52, 50}});     // green region
    const auto blue = polylineAround({{0, -50}, {0, 50}});                               // blue line
    const auto green = polylineAround({{50, -50}, {50, 50}});                            // green line
    const auto over = polylineAround({{-100, 20}, {100, 20}});                           // red line again
    const auto veil = polylineAround({{-100, -30}, {100, -30}});                         // half-clear blue line
    auto region = std::make_shared<RegionView>(bar, true);
    region->setFillColor(ui::Color::greenColor());
    delegate->regions[bar.get()] = region;
    for (auto [line, colour] : {std::pair{blue, ui::Color::blueColor()}, std::pair{green, ui::Color::greenColor()},
                                std::pair{veil, ui::Color::withRGB(0, 0, 1, 0.5)}}) {
        auto view = std::make_shared<TVQPolylineView>(line);
        view->setStrokeColor(colour);
        view->setLineWidth(4);
        delegate->regions[line.get()] = view;
    }
    map->addOverlays({across, bar, blue, green, over, veil});
    show(kCentreX, kCentreY, kLevel);
    const ui::ImagePtr shot = snapshot();
    constexpr gpu::RgbaPixel kGreen{0, 255, 0, 255};
    // Opaque lines cover what is under them exactly; a half-clear one is blended over it (to the
    // driver's rounding of half).
    const auto halfBlueOver = [](gpu::RgbaPixel under) {
        return gpu::RgbaPixel{uint8_t(under.r / 2), uint8_t(under.g / 2), uint8_t((under.b + 255) / 2), 255};
    };
    const struct {
        double x, y;
        gpu::RgbaPixel colour;
        int within = 0;
    } crossings[] = {{-50, 0, kGreen}, {0, 0, kBlue}, {50, 0, kGreen}, {-50, 20, kLineRed}, {0, 20, kLineRed},
                     {50, 20, kLineRed}, {0, -30, kBlue}, {-80, -30, halfBlueOver(kMapBackground), 1},
                     {-50, -30, halfBlueOver(kGreen), 1}, {0, -40, kBlue}};
    for (const auto& c : crossings) {
        SCOPED_TRACE(::testing::Message() << "at " << c.x << ", " << c.y);
        const ui::Point at = screenOf(c.x, c.y);
        const gpu::RgbaPixel seen = pixelAt(*shot, at.x, at.y);
        EXPECT_NEAR(seen.r, c.colour.r, c.within);
        EXPECT_NEAR(seen.g, c.colour.g, c.within);
        EXPECT_NEAR(seen.b, c.colour.b, c.within);
        EXPECT_EQ(seen.a, c.colour.a);
    }
}

// A line with more vertices than one indexed draw can hold (two a point) is drawn whole all the same.
TEST_F(OverlayFixture, ALineOfFortyThousandPointsIsDrawnWhole) {
    std::vector<TVQMapPoint> points;
    for (int i = 0; i < 40000; ++i) points.push_back(mapPointOfPlane(kCentreX + (-100 + i * 0.005) * units, kCentreY));
    const auto line = TVQPolyline::polylineWithPoints(points.data(), points.size());
    map->addOverlay(line);
    show(kCentreX, kCentreY, kLevel);
    const ui::ImagePtr shot = snapshot();
    for (double x : {-99.0, -50.0, 0.0, 50.0, 99.0}) {
        SCOPED_TRACE(x);
        const ui::Point at = screenOf(x, 0);
        EXPECT_EQ(pixelAt(*shot, at.x, at.y), kLineRed);
        const ui::Point beside = screenOf(x, 4);
        EXPECT_EQ(pixelAt(*shot, beside.x, beside.y), kMapBackground);
    }
}

TEST_F(OverlayFixture, AnOverlayScrolledOutOfSightLosesItsViewAndGetsANewOneBack) {
    const auto line = polylineAround({{-10, 0}, {10, 0}});
    map->addOverlay(line);
    show(kCentreX, kCentreY, kLevel);
    // The visible rect is the drawn frame's, not the first status's.
    EXPECT_NEAR(map->visibleMapRect().width, 320 * units, 2);
    const auto first = map->viewForOverlay(line);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->delegate()->mapView(), map);
    EXPECT_EQ(delegate->asked[line.get()], 1);
    // Frames in sight keep the view.
    show(kCentreX + 50 * units, kCentreY, kLevel);
    EXPECT_EQ(map->viewForOverlay(line), first);
    EXPECT_EQ(delegate->asked[line.get()], 1);

    show(kCentreX + 1000 * units, kCentreY, kLevel);
    EXPECT_EQ(map->viewForOverlay(line), nullptr);

    show(kCentreX, kCentreY, kLevel);
    const auto second = map->viewForOverlay(line);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(delegate->asked[line.get()], 2);
    EXPECT_EQ(delegate->reports, (std::vector<size_t>{1, 1}));

    // A removed overlay's view goes with it.
    map->removeOverlay(line);
    EXPECT_EQ(map->viewForOverlay(line), nullptr);
}

TEST_F(OverlayFixture, RegionsFillByTessellationOrAsAFan) {
    // A concave L (its notch at the top right) filled through the tessellator, and a
    // triangle filled as a fan, in blue.
    const auto ell = polylineAround({{-100, -80}, {0, -80}, {0, -30}, {-50, -30}, {-50, 20}, {-100, 20}});
    const auto triangle = polylineAround({{20, -80}, {120, -80}, {20, 20}});
    for (auto [outline, fan] : {std::pair{ell, false}, std::pair{triangle, true}}) {
        auto view = std::make_shared<RegionView>(outline, fan);
        view->setFillColor(ui::Color::blueColor());
        delegate->regions[outline.get()] = view;
        map->addOverlay(outline);
    }
    show(kCentreX, kCentreY, kLevel);
    const ui::ImagePtr shot = snapshot();
    struct Probe {
        const char* name;
        double x, y;
        gpu::RgbaPixel colour;
    };
    const Probe probes[] = {
        {"L's foot", -10, -70, kBlue},       {"L's stem", -90, 10, kBlue},
        {"L's corner", -75, -55, kBlue},     {"L's notch", -25, 0, kMapBackground},
        {"beside the L", -105, -50, kMapBackground}, {"triangle", 40, -60, kBlue},
        {"past the triangle's long side", 90, 0, kMapBackground},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        const ui::Point at = screenOf(p.x, p.y);
        EXPECT_EQ(pixelAt(*shot, at.x, at.y), p.colour);
    }
}

// The application may change the overlay list while the frame's pass asks it for a view, or while
// one of its own views draws: the pass goes on over the list as it stood, places no view for an
// overlay taken away meanwhile, and the next pass draws what the list holds then.
TEST_F(OverlayFixture, ADelegateOrViewThatChangesTheListDuringThePassLeavesItWhole) {
    std::vector<std::shared_ptr<TVQOverlay>> first;
    for (int i = 0; i < 3; ++i) first.push_back(polylineAround({{-50, 10.0 * i}, {50, 10.0 * i}}));
    map->addOverlays(first);
    const auto later = polylineAround({{-50, -40}, {50, -40}});
    delegate->whenAsked = [&](TVQMapView& asked) {
        delegate->whenAsked = nullptr;
        asked.removeOverlays(asked.overlays());
        asked.addOverlay(later);
    };
    show(kCentreX, kCentreY, kLevel);
    refresh();
    EXPECT_EQ(map->overlays(), std::vector<std::shared_ptr<TVQOverlay>>{later});
    for (const auto& gone : first) EXPECT_EQ(map->viewForOverlay(gone), nullptr);
    ASSERT_NE(map->viewForOverlay(later), nullptr);
    const ui::ImagePtr shot = snapshot();
    EXPECT_EQ(pixelAt(*shot, screenOf(0, -40).x, screenOf(0, -40).y), kLineRed);
    EXPECT_EQ(pixelAt(*shot, screenOf(0, 0).x, screenOf(0, 0).y), kMapBackground);

    // A view of the application's that, drawing in a pass that makes no view, takes the line
    // before it away and adds many more: the pass still draws the line after it.
    const auto acting = polylineAround({{-50, 40}, {50, 40}});
    const auto after = polylineAround({{-50, 60}, {50, 60}});
    std::vector<std::shared_ptr<TVQOverlay>> many;
    for (int i = 0; i < 64; ++i) many.push_back(polylineAround({{-50, -60}, {50, -60}}));
    delegate->regions[acting.get()] = std::make_shared<ActingView>(acting, [&, draws = 0]() mutable {
        if (++draws != 2) return;
        map->removeOverlay(later);
        map->addOverlays(many);
    });
    map->addOverlays({acting, after});
    refresh();
    ASSERT_NE(map->viewForOverlay(after), nullptr);
    show(kCentreX, kCentreY + units, kLevel);   // a pass that makes no view; lines 1 pixel lower
    const ui::ImagePtr during = snapshot();
    EXPECT_EQ(pixelAt(*during, screenOf(0, 59).x, screenOf(0, 59).y), kLineRed);
    refresh();
    EXPECT_EQ(map->viewForOverlay(later), nullptr);
    EXPECT_EQ(map->overlays().size(), 2u + many.size());
    const ui::ImagePtr next = snapshot();
    EXPECT_EQ(pixelAt(*next, screenOf(0, -41).x, screenOf(0, -41).y), kMapBackground);
    EXPECT_EQ(pixelAt(*next, screenOf(0, -61).x, screenOf(0, -61).y), kLineRed);
    EXPECT_EQ(pixelAt(*next, screenOf(0, 59).x, screenOf(0, 59).y), kLineRed);
}

// A polyline that counts the passes that asked whether it is in sight.
class WatchedPolyline : public TVQPolyline {
public:
    using TVQPolyline::TVQPolyline;
    std::optional<bool> intersectsMapRect(const TVQMapRect& rect) const override {
        ++asked;
        return TVQPolyline::intersectsMapRect(rect);
    }
    mutable int asked = 0;
};

// On a map that holds still the lines drawn are kept: a frame that brings more lines draws only
// those and looks only at their overlays, and any other change (a line taken away, put below the
// others or swapped, a view's colour) draws them all again. A half-clear line is drawn over what
// is kept, and the lines below it are kept still once the map has moved. Each frame is the frame drawn afresh, pixel for pixel.
TEST_F(OverlayFixture, AStillMapDrawsOnlyTheLinesItDidNotKeep) {
    std::vector<std::shared_ptr<WatchedPolyline>> watched;
    const auto watchedAround = [&](std::initializer_list<std::pair<double, double>> pixels) {
        const auto shape = polylineAround(pixels);
        watched.push_back(std::make_shared<WatchedPolyline>(shape->points()));
        return watched.back();
    };
    const auto lookedAt = [&] {
        int asked = 0;
        for (const auto& line : watched) asked += std::exchange(line->asked, 0);
        return asked;
    };
    // Crossing lines over most of the view, and the same map drawn afresh: moved a pixel (every
    // line stays in sight with its view) and back, its frame draws every line straight.
    std::vector<std::shared_ptr<TVQOverlay>> lines;
    const auto addLines = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const double k = double(lines.size());
            lines.push_back(watchedAround({{-150 + 3 * k, -220 + k}, {140 - 2 * k, 200 - 3 * k}, {-100 + k, 150}}));
            map->addOverlay(lines.back());
        }
    };
    const auto drawnAfresh = [&] {
        show(kCentreX + units, kCentreY, kLevel);
        show(kCentreX, kCentreY, kLevel);
        return snapshot();
    };
    addLines(60);
    show(kCentreX, kCentreY, kLevel);
    map->refresh();
    refresh();   // the first frame of the still map keeps them all
    ASSERT_EQ(map->overlayViews().lineLayer().keptLines(), 60u);

    const auto lineWithColour = [&](const ui::Color& colour) {
        const auto line = watchedAround({{-160, 10}, {160, -10}});
        delegate->colours[line.get()] = colour;
        return line;
    };
    const struct {
        const char* name;
        std::function<void()> change;
        size_t drawn, kept;
        int lookedAt;
    } steps[] = {
        {"nothing new", [] {}, 0, 60, 0},
        {"more lines", [&] { addLines(40); }, 40, 100, 40},
        {"a line taken away", [&] { map->removeOverlay(lines[7]); }, 99, 99, 99},
        {"a line put below the others",
         [&] { map->insertOverlay(lineWithColour(ui::Color::blueColor()), 0); }, 100, 100, 100},
        {"a view's colour",
         [&] {
             std::static_pointer_cast<TVQPolylineView>(map->viewForOverlay(lines[20]))->setStrokeColor(ui::Color::greenColor());
         },
         100, 100, 100},
        {"two lines swapped", [&] { map->exchangeOverlayAtIndex(1, 2); }, 100, 100, 100},
        {"a half-clear line", [&] { map->addOverlay(lineWithColour(ui::Color::withRGB(0, 0, 1, 0.5))); }, 1, 100, 1},
        // The map moved and came back since: the lines below the half-clear one are kept again,
        // and it and those after it are drawn straight over them.
        {"more lines after a half-clear one", [&] { addLines(5); }, 6, 100, 6},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        lookedAt();
        step.change();
        map->refresh();
        refresh();
        const OverlayLineLayer& layer = map->overlayViews().lineLayer();
        EXPECT_EQ(layer.linesDrawnLastPass(), step.drawn);
        EXPECT_EQ(layer.keptLines(), step.kept);
        EXPECT_EQ(lookedAt(), step.lookedAt);
        const ui::ImagePtr shown = snapshot();
        EXPECT_EQ(differingPixels(*shown, *drawnAfresh()), 0);
        map->refresh();
        refresh();   // kept again, as the step after expects
    }
}

// A pass asks for so many views at most: lines that came into sight beyond that get theirs in
// the frames after, which the map draws by itself, and a still map keeps drawing only the lines
// it did not keep. In the end the map shows what it shows when every view is made at once.
TEST_F(OverlayFixture, APassMakesSoManyViewsAtMostAndTheFramesAfterMakeTheRest) {
    constexpr size_t kMost = TVQMapViewOverlays::kMostViewsMadePerPass;
    show(kCentreX, kCentreY, kLevel);
    std::vector<std::shared_ptr<TVQOverlay>> lines;
    for (size_t i = 0; i < 2 * kMost + 10; ++i) {
        const double k = double(i % 300);
        lines.push_back(polylineAround({{-150 + k, -200 + k}, {140 - k, 200 - k}}));
    }
    map->addOverlays(lines);
    const OverlayLineLayer& layer = map->overlayViews().lineLayer();
    for (const size_t made : {kMost, kMost, size_t(10)}) {
        SCOPED_TRACE(::testing::Message() << "made " << made);
        refresh();
        ASSERT_FALSE(delegate->reports.empty());
        EXPECT_EQ(std::exchange(delegate->reports, {}).back(), made);
        EXPECT_EQ(layer.linesDrawnLastPass(), made);
    }
    EXPECT_EQ(layer.keptLines(), lines.size());
    EXPECT_EQ(delegate->asked.size(), lines.size());
    const ui::ImagePtr shown = snapshot();
    // Drawn afresh: moved a pixel (every line stays in sight with its view) and back.
    show(kCentreX + units, kCentreY, kLevel);
    show(kCentreX, kCentreY, kLevel);
    EXPECT_EQ(layer.linesDrawnLastPass(), lines.size());
    EXPECT_EQ(differingPixels(*shown, *snapshot()), 0);
}
