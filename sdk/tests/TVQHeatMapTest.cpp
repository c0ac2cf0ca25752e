// The heat-map description: gradient rules, colour maps, and the map view's check and
// plane copy of a heat map.
#include "HeatMapSrc/TVQHeatMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "HeatMapSrc/HeatMapValidation.h"
#include "HeatMapTestSupport.h"
#include "framework/map/sdkutil/SDKProjection.h"

using namespace sdk;
using sdk::testing::LogCatcher;
using ui::Color;

namespace {

using Colors = std::optional<std::vector<Color>>;
using Points = std::optional<std::vector<double>>;

const Color kA = Color::withRGB(1, 0, 0, 1);
const Color kB = Color::withRGB(0, 0, 1, 0.5);
const Color kC = Color::withRGB(0, 1, 0, 1);

void expectEntry(const QXColorMapEntry& entry, double red, double green, double blue, double alpha) {
    EXPECT_NEAR(entry.red, red, 1e-6);
    EXPECT_NEAR(entry.green, green, 1e-6);
    EXPECT_NEAR(entry.blue, blue, 1e-6);
    EXPECT_NEAR(entry.alpha, alpha, 1e-6);
}

// generateColorMap fills an out parameter; returning the map by value lets tests compare whole
// maps with EXPECT_EQ, as the default-gradient test does.
QXColorMap colorMapOf(TVQGradient& gradient, double opacity) {
    QXColorMap map;
    gradient.generateColorMap(opacity, &map);
    return map;
}

// Only mData is set, so radius, opacity and gradient keep TVQHeatMap's defaults; the validation
// cases rely on the default gradient being non-null and clear it themselves for the "no gradient"
// case.
TVQHeatMap heatMapAt(std::vector<TVQHeatMapNode> nodes) {
    TVQHeatMap h;
    h.mData = std::move(nodes);
    return h;
}

// Beijing and Shanghai, inside the accepted range.
constexpr TVQHeatMapNode kBeijing{{39.915, 116.404}, 2};
// An intensity of 1 is the lowest one kept: the filter test drops a 0.5 node with "intensity
// should >= 1" but keeps this one.
constexpr TVQHeatMapNode kShanghai{{31.23, 121.47}, 1};

}  // namespace

// Each invalid case reports only the first rule it breaks, in the order of the table: null before
// length, length before empty, order before range. "falling points" is inside [0,1] but fails on
// order, while "second above 1" is increasing and fails on range.
TEST(TVQGradient, RulesReportTheFirstOneBroken) {
    struct Case {
        const char* name;
        Colors colors;
        Points points;
        const char* message;  // null: valid
    };
    const std::vector<Case> cases = {
        {"no colours", std::nullopt, Points{{0.5}}, "colors and startPoints should not be null"},
        {"no points", Colors{{kA}}, std::nullopt, "colors and startPoints should not be null"},
        {"lengths differ", Colors{{kA, kB}}, Points{{0.5}}, "colors and startPoints should be same length"},
        {"both empty", Colors{std::vector<Color>{}}, Points{std::vector<double>{}}, "No colors have been defined"},
        {"equal points", Colors{{kA, kB}}, Points{{0.5, 0.5}}, "startPoints should be in increasing order"},
        {"falling points", Colors{{kA, kB}}, Points{{0.6, 0.5}}, "startPoints should be in increasing order"},
        {"second above 1", Colors{{kA, kB}}, Points{{0.2, 1.2}}, "startPoints should be in [0,1]"},
        {"single above 1", Colors{{kA}}, Points{{1.5}}, "startPoints should be in [0,1]"},
        {"first below 0", Colors{{kA, kB}}, Points{{-0.1, 0.5}}, "startPoints should be in [0,1]"},
        {"not a number", Colors{{kA, kB}}, Points{{0.1, std::nan("")}}, "startPoints should be in [0,1]"},
        {"valid", Colors{{kA, kB, kC}}, Points{{0, 0.5, 1}}, nullptr},
    };
    // Both factory overloads and checkInputValid on a gradient built through setters must give the
    // same verdict for every case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCatcher log;
        auto gradient = TVQGradient::initWithColors(c.colors, c.points);
        auto sized = TVQGradient::initWithColors(c.colors, c.points, 16);
        if (c.message) {
            EXPECT_EQ(gradient, nullptr);
            EXPECT_EQ(sized, nullptr);
            // One log line for each factory call, so two identical lines per invalid case.
            EXPECT_EQ(log.lines, (std::vector<std::string>{c.message, c.message}));
        } else {
            ASSERT_NE(gradient, nullptr);
            ASSERT_NE(sized, nullptr);
            EXPECT_TRUE(log.lines.empty());
            EXPECT_EQ(colorMapOf(*sized, 1).size(), 1000u);  // the size given is not kept
        }

        // The log lines are checked before this point, so anything checkInputValid logs here is
        // not compared.
        TVQGradient stored;
        stored.setMColors(c.colors);
        stored.setMStartPoints(c.points);
        EXPECT_EQ(stored.checkInputValid(), c.message == nullptr);
    }
}

// The default gradient is valid, and opacity 0.6 scales every alpha. map[40] is halfway through
// the lead-in from transparent to blue (0..80), giving blue 100/255 and alpha 0.3. map[240] is
// halfway from blue to green (80..400), giving green 112.5/255 and blue 100/255. map[999] is
// 599/600 of the way from green at 400 to red at 1000.
TEST(TVQGradient, DefaultColourMap) {
    TVQGradient gradient;
    ASSERT_TRUE(gradient.checkInputValid());
    const QXColorMap map = colorMapOf(gradient, 0.6);
    ASSERT_EQ(map.size(), 1000u);
    // Transparent to blue over 0..79, blue to green over 80..399, green to red from 400.
    expectEntry(map[0], 0, 0, 0, 0);
    expectEntry(map[40], 0, 0, 100.0 / 255, 0.3);
    expectEntry(map[80], 0, 0, 200.0 / 255, 0.6);
    expectEntry(map[240], 0, 112.5 / 255, 100.0 / 255, 0.6);
    expectEntry(map[400], 0, 225.0 / 255, 0, 0.6);
    expectEntry(map[999], 599.0 / 600, 225.0 / 255 / 600, 0, 0.6);
    // Past the lead-in, alpha holds at the full opacity.
    for (int i = 80; i < 1000; ++i) EXPECT_NEAR(map[size_t(i)].alpha, 0.6, 1e-6) << i;
}

// Intervals are keyed by their first entry and carry a duration in entries out of 1000.
TEST(TVQGradient, IntervalsAndTheirEdges) {
    {
        SCOPED_TRACE("a first point of 0 replaces the lead-in from transparent");
        auto gradient = TVQGradient::initWithColors(Colors{{kA, kB}}, Points{{0, 1}});
        ASSERT_NE(gradient, nullptr);
        const auto intervals = gradient->generateColorIntervals();
        ASSERT_EQ(intervals.size(), 1u);
        EXPECT_EQ(intervals.at(0).color1, kA);
        EXPECT_EQ(intervals.at(0).duration, 1000);
        const QXColorMap map = colorMapOf(*gradient, 0.8);
        expectEntry(map[0], 1, 0, 0, 0.8);
        // At t = 0.999 from kA to kB, red drops to 0.001 and blue rises to 0.999. Alpha goes from
        // 1 toward 0.5, then is scaled by the opacity 0.8.
        expectEntry(map[999], 0.001, 0, 0.999, (1 - 0.999 * 0.5) * 0.8);
    }
    {
        // Points 0.25 and 0.5 give three intervals: the lead-in over 0..249, kA to kB over
        // 250..499, and kB held over 500..999, so map[700] is plain kB with alpha 0.5.
        SCOPED_TRACE("a last point below 1 holds its colour to the end");
        auto gradient = TVQGradient::initWithColors(Colors{{kA, kB}}, Points{{0.25, 0.5}});
        ASSERT_NE(gradient, nullptr);
        const auto intervals = gradient->generateColorIntervals();
        ASSERT_EQ(intervals.size(), 3u);
        EXPECT_EQ(intervals.at(0).duration, 250);
        EXPECT_EQ(intervals.at(250).duration, 250);
        EXPECT_EQ(intervals.at(500).color1, kB);
        EXPECT_EQ(intervals.at(500).color2, kB);
        EXPECT_EQ(intervals.at(500).duration, 500);
        const QXColorMap map = colorMapOf(*gradient, 1);
        expectEntry(map[0], 0, 0, 0, 0);
        expectEntry(map[250], 1, 0, 0, 1);
        expectEntry(map[700], 0, 0, 1, 0.5);
    }
    {
        // 0.3999 and 0.4001 lie closer together than one of the 1000 entries. The isfinite checks
        // guard against an interval of zero length producing NaN through division.
        SCOPED_TRACE("points closer than one entry give no NaN");
        auto gradient = TVQGradient::initWithColors(Colors{{kA, kB, kC}}, Points{{0.3999, 0.4001, 0.9995}});
        ASSERT_NE(gradient, nullptr);
        const QXColorMap map = colorMapOf(*gradient, 1);
        for (const QXColorMapEntry& e : map) {
            ASSERT_TRUE(std::isfinite(e.red) && std::isfinite(e.green) && std::isfinite(e.blue) &&
                        std::isfinite(e.alpha));
        }
        expectEntry(map[399], 1, 0, 0, 1);  // the interval of no length starts at its first colour
        expectEntry(map[400], 0, 0, 1, 0.5);
        expectEntry(map[999], 0, 1, 0, 1);
    }
}

// Only the points are set, out of order. generateColorMap validates first, logs once and falls
// back to the default gradient, which also resets mStartPoints to the default's.
TEST(TVQGradient, AnInvalidGradientTurnsBackIntoTheDefault) {
    TVQGradient broken;
    broken.setMStartPoints(std::vector<double>{0.5, 0.2, 0.9});
    LogCatcher log;
    const QXColorMap map = colorMapOf(broken, 0.6);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"startPoints should be in increasing order"}));
    TVQGradient standard;
    EXPECT_EQ(map, colorMapOf(standard, 0.6));
    EXPECT_EQ(broken.mStartPoints(), standard.mStartPoints());
}

// The radius bounds 10 and 50 and the opacity bounds 0 and 1 are inclusive. A NaN opacity is
// rejected. Every failing case logs exactly one message and gets a null copy back.
TEST(HeatMapValidation, DescriptionRules) {
    struct Case {
        const char* name;
        int radius;
        double opacity;
        bool gradient;
        bool data;
        const char* message;  // null: valid
    };
    const std::vector<Case> cases = {
        {"radius 9", 9, 0.6, true, true, "mRadius should be in[10,50]"},
        {"radius 51", 51, 0.6, true, true, "mRadius should be in[10,50]"},
        {"radius 10", 10, 0.6, true, true, nullptr},
        {"radius 50", 50, 0.6, true, true, nullptr},
        {"no gradient", 12, 0.6, false, true, "mGradient should not be nil"},
        {"opacity -0.1", 12, -0.1, true, true, "mOpacity should be in[0,1]"},
        {"opacity NaN", 12, std::nan(""), true, true, "mOpacity should be in[0,1]"},
        {"opacity 0", 12, 0, true, true, nullptr},
        {"opacity 1", 12, 1, true, true, nullptr},
        {"no nodes", 12, 0.6, true, false, "mData should not be nil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "no nodes" passes an empty vector, which is reported with the "should not be nil"
        // message.
        TVQHeatMap h = heatMapAt(c.data ? std::vector<TVQHeatMapNode>{kBeijing} : std::vector<TVQHeatMapNode>{});
        h.mRadius = c.radius;
        h.mOpacity = c.opacity;
        if (!c.gradient) h.mGradient = nullptr;
        LogCatcher log;
        const auto copy = checkHeatMapInputValid(h);
        EXPECT_EQ(copy != nullptr, c.message == nullptr);
        EXPECT_EQ(log.lines, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
}

// The two 0.5 nodes and the NaN-intensity node each log one message, three lines in all. The nodes
// outside the accepted range (north, west) are dropped without a line, and the kept nodes stay in
// their original order.
TEST(HeatMapValidation, NodesAreFilteredInPlaceAndCopiedToThePlane) {
    const TVQHeatMapNode weak{{30, 110}, 0.5};
    const TVQHeatMapNode north{{60, 110}, 3};  // outside the country: dropped silently
    const TVQHeatMapNode west{{30, 60}, 3};
    const TVQHeatMapNode noIntensity{{30, 110}, std::nan("")};
    TVQHeatMap h = heatMapAt({weak, kBeijing, weak, north, west, noIntensity, kShanghai});
    h.mRadius = 20;
    h.mOpacity = 0.4;

    LogCatcher log;
    const auto copy = checkHeatMapInputValid(h);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(log.lines, std::vector<std::string>(3, "intensity should >= 1"));

    ASSERT_EQ(h.mData.size(), 2u);  // the caller's array keeps only what is drawn
    EXPECT_EQ(h.mData[0].pt.latitude, kBeijing.pt.latitude);
    EXPECT_EQ(h.mData[1].pt.latitude, kShanghai.pt.latitude);

    EXPECT_EQ(copy->mRadius, 20);
    EXPECT_EQ(copy->mOpacity, 0.4);
    EXPECT_EQ(copy->mGradient, h.mGradient);  // the same object
    ASSERT_EQ(copy->mData.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // The copy stores plane coordinates in the geographic fields: plane.y goes into latitude
        // and plane.x into longitude. Intensity is copied unchanged.
        const auto plane = _tavin_framework::GeoToPlane(h.mData[i].pt.longitude, h.mData[i].pt.latitude);
        EXPECT_EQ(copy->mData[i].pt.latitude, plane.y);
        EXPECT_EQ(copy->mData[i].pt.longitude, plane.x);
        EXPECT_EQ(copy->mData[i].intensity, h.mData[i].intensity);
    }
}
