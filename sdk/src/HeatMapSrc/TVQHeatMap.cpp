/*
 * Validates a gradient's colours and start points, logging the first broken rule, and turns the
 * gradient into a colour map of kColorMapSize entries. generateColorIntervals keys each interval
 * by the entry where it starts. generateColorMap then walks the entries, switching interval at
 * each key and blending that interval's two colours by how far the entry lies into it. Opacity
 * scales alpha only. An invalid gradient is replaced by the default one before the map is made.
 */
#include "HeatMapSrc/TVQHeatMap.h"

#include <algorithm>

#include "foundation/Log.h"

namespace sdk {

namespace {

// The rules in the order they are reported; the first broken one is logged.
bool gradientArraysValid(const std::optional<std::vector<ui::Color>>& colors,
                         const std::optional<std::vector<double>>& startPoints) {
    // broken stays null while every rule holds; once it is set, the later checks and the loop
    // stop.
    const char* broken = nullptr;
    if (!colors || !startPoints) {
        broken = "colors and startPoints should not be null";
    } else if (colors->size() != startPoints->size()) {
        broken = "colors and startPoints should be same length";
    } else if (colors->empty()) {
        broken = "No colors have been defined";
    } else {
        const std::vector<double>& points = *startPoints;
        for (size_t i = 0; i < points.size() && !broken; ++i) {
            if (!(points[i] >= 0 && points[i] <= 1))  // NaN fails too
                broken = "startPoints should be in [0,1]";
            else if (i > 0 && points[i] <= points[i - 1])
                broken = "startPoints should be in increasing order";
        }
    }
    if (broken) foundation::log::warning(broken);
    return !broken;
}

std::shared_ptr<TVQGradient> validGradient(std::optional<std::vector<ui::Color>> colors,
                                           std::optional<std::vector<double>> startPoints) {
    if (!gradientArraysValid(colors, startPoints)) return nullptr;
    auto gradient = std::make_shared<TVQGradient>();
    gradient->setMColors(std::move(colors));
    gradient->setMStartPoints(std::move(startPoints));
    return gradient;
}

}  // namespace

// The default gradient, which passes gradientArraysValid and is what generateColorMap falls back
// to.
TVQGradient::TVQGradient()
    : colors_(std::vector<ui::Color>{ui::Color::withRGB(0, 0, 200.0 / 255), ui::Color::withRGB(0, 225.0 / 255, 0),
                                     ui::Color::withRGB(1, 0, 0)}),
      startPoints_(std::vector<double>{0.08, 0.4, 1.0}) {}

std::shared_ptr<TVQGradient> TVQGradient::initWithColors(std::optional<std::vector<ui::Color>> colors,
                                                         std::optional<std::vector<double>> startPoints) {
    return validGradient(std::move(colors), std::move(startPoints));
}

std::shared_ptr<TVQGradient> TVQGradient::initWithColors(std::optional<std::vector<ui::Color>> colors,
                                                         std::optional<std::vector<double>> startPoints,
                                                         int /*colorMapSize*/) {
    return validGradient(std::move(colors), std::move(startPoints));
}

bool TVQGradient::checkInputValid() const { return gradientArraysValid(colors_, startPoints_); }

std::map<int, QXColorInterval> TVQGradient::generateColorIntervals() const {
    std::map<int, QXColorInterval> intervals;
    if (!colors_ || !startPoints_ || colors_->empty() || colors_->size() != startPoints_->size()) return intervals;
    const std::vector<ui::Color>& c = *colors_;
    const std::vector<double>& s = *startPoints_;
    const double size = kColorMapSize;
    const size_t n = c.size();

    // Before the first start point, the map fades in from transparent black to the first colour.
    // With start points {0.5, 1} and 1000 entries, entries 0..499 fade in and 500..999 blend the
    // first colour into the second. No tail is added because the last point is 1.
    intervals[0] = {ui::Color::withRGB(0, 0, 0, 0), c[0], int(size * s[0])};
    for (size_t i = 0; i + 1 < n; ++i) intervals[int(size * s[i])] = {c[i], c[i + 1], int(size * (s[i + 1] - s[i]))};
    // A last start point below 1 leaves a flat tail of the last colour up to the end of the map.
    if (int(s[n - 1]) != 1) intervals[int(size * s[n - 1])] = {c[n - 1], c[n - 1], int(size * (1 - s[n - 1]))};
    return intervals;
}

void TVQGradient::generateColorMap(double opacity, QXColorMap* resultColorMap) {
    if (!resultColorMap) return;
    // This resets the gradient itself, so later calls see the default colours too.
    if (!checkInputValid()) *this = TVQGradient();
    const std::map<int, QXColorInterval> intervals = generateColorIntervals();

    resultColorMap->assign(kColorMapSize, QXColorMapEntry{});
    // Key 0 is always present, either from the fade-in or overwritten by the first colour interval
    // when the first start point scales to entry 0.
    const QXColorInterval* current = &intervals.at(0);
    int start = 0;
    for (int i = 0; i < kColorMapSize; ++i) {
        if (auto it = intervals.find(i); it != intervals.end()) {
            current = &it->second;
            start = i;
        }
        // Two start points closer than one entry give an interval of no length; it still
        // owns its first entry, which takes its first colour.
        const int duration = std::max(1, current->duration);
        // For example, entry 750 in an interval starting at 500 with a duration of 500 gives a
        // ratio of 0.5.
        const float ratio = float(i - start) / float(duration);
        (*resultColorMap)[i] = interpolateColorWithColor1(current->color1, current->color2, ratio, opacity);
    }
}

QXColorMapEntry TVQGradient::interpolateColorWithColor1(const ui::Color& color1, const ui::Color& color2, float ratio,
                                                        double opacity) {
    // Linear blend: ratio 0 gives color1 and ratio 1 gives color2.
    const auto mix = [ratio](double a, double b) { return a + ratio * (b - a); };
    return {float(mix(color1.red(), color2.red())), float(mix(color1.green(), color2.green())),
            float(mix(color1.blue(), color2.blue())), float(mix(color1.alpha(), color2.alpha()) * opacity)};
}

}  // namespace sdk
