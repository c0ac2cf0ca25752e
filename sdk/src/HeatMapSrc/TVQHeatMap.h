// A user heat map as the application describes it: weighted points, radius, opacity and
// the colour gradient that turns itself into the 1000-entry colour map tiles are
// coloured with.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "framework/map/sdkutil/SDKMapGeometry.h"
#include "ui/Color.h"

namespace sdk {

// One weighted point. The application gives latitude and longitude; the validated copy
// the tile service works on carries plane y in `latitude` and plane x in `longitude`.
struct TVQHeatMapNode {
    _tavin_framework::SDKCoordinate pt{0, 0};
    double intensity = 1.0;
};

// One colour-map entry: straight (not premultiplied) components in [0, 1].
struct QXColorMapEntry {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
    friend bool operator==(const QXColorMapEntry&, const QXColorMapEntry&) = default;
};
using QXColorMap = std::vector<QXColorMapEntry>;

// A run of colour-map entries from color1 towards color2, `duration` entries long.
struct QXColorInterval {
    ui::Color color1;
    ui::Color color2;
    int duration = 0;
};

// Colours with their start points in [0, 1]. Absent arrays (std::nullopt) are told apart
// from empty ones, as validation reports them differently. Lives on the main thread; the
// validated copy of a heat map shares its description's gradient.
class TVQGradient {
public:
    static constexpr int kColorMapSize = 1000;

    // The default: dark blue from 0.08, green from 0.4, red at 1.
    TVQGradient();

    // Null, with the reason logged, when the arrays break a rule of checkInputValid. The
    // size is checked nowhere and not kept: every gradient's map has kColorMapSize entries.
    static std::shared_ptr<TVQGradient> initWithColors(std::optional<std::vector<ui::Color>> colors,
                                                       std::optional<std::vector<double>> startPoints);
    static std::shared_ptr<TVQGradient> initWithColors(std::optional<std::vector<ui::Color>> colors,
                                                       std::optional<std::vector<double>> startPoints,
                                                       int colorMapSize);

    // Both arrays present, of one length, not empty, start points in [0, 1] and each
    // above the one before. Logs the first rule broken.
    bool checkInputValid() const;

    // Start entry -> interval. The lead-in from transparent black sits at entry 0 unless
    // the first start point is 0; a last point below 1 holds its colour to the end.
    std::map<int, QXColorInterval> generateColorIntervals() const;
    // Fills kColorMapSize entries, alpha scaled by the opacity. An invalid gradient first
    // turns back into the default.
    void generateColorMap(double opacity, QXColorMap* resultColorMap);

    // Red, green and blue move from c1 to c2 by the ratio; alpha does too, then is scaled
    // by the opacity.
    static QXColorMapEntry interpolateColorWithColor1(const ui::Color& color1, const ui::Color& color2, float ratio,
                                                      double opacity);

    const std::optional<std::vector<ui::Color>>& mColors() const { return colors_; }
    void setMColors(std::optional<std::vector<ui::Color>> colors) { colors_ = std::move(colors); }
    const std::optional<std::vector<double>>& mStartPoints() const { return startPoints_; }
    void setMStartPoints(std::optional<std::vector<double>> startPoints) { startPoints_ = std::move(startPoints); }

private:
    std::optional<std::vector<ui::Color>> colors_;
    std::optional<std::vector<double>> startPoints_;
};

// The description a map view validates (TVQMapView checkInputValid:, HeatMapValidation.h).
// An empty mData counts as absent.
struct TVQHeatMap {
    int mRadius = 12;
    std::shared_ptr<TVQGradient> mGradient = std::make_shared<TVQGradient>();
    double mOpacity = 0.6;
    std::vector<TVQHeatMapNode> mData;
};

}  // namespace sdk
