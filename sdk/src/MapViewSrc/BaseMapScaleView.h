// The scale bar: a ruler at the lower left of the map with a round distance ("500米",
// "2公里") no longer than 160 points. It hangs on the GL map view's overlay list, whose
// per-frame draw asks it to recompute when the level changed.
#pragma once

#include <memory>
#include <string>

#include "MapViewSrc/MapView.h"

namespace sdk {

class BaseMapScaleView;

// The scale bar's entry on the GL view's overlay list.
class MapScaleOverlay : public MapViewOverlay {
public:
    explicit MapScaleOverlay(std::weak_ptr<BaseMapScaleView> delegate) : delegate_(std::move(delegate)) {}
    bool isShow() const override { return show_; }
    void show(bool flag) { show_ = flag; }
    void draw() override;

private:
    std::weak_ptr<BaseMapScaleView> delegate_;
    bool show_ = false;
};

// Main thread only; a subview of the GL map view it measures (held weakly).
class BaseMapScaleView : public ui::View {
public:
    static constexpr double kMaxRulerWidth = 160;
    static constexpr double kFontSize = 9.0;

    static std::shared_ptr<BaseMapScaleView> make(const ui::Rect& frame, const std::shared_ptr<MapView>& mapView);
    explicit BaseMapScaleView(const ui::Rect& frame);  // use make()
    ~BaseMapScaleView() override;

    void setMapScaleShow(bool show);
    // The frame and the ruler's frame.
    void setScaleFrame(const ui::Rect& frame);
    const std::string& scaleText() const { return scaleText_; }
    const ui::Rect& scaleFrame() const { return scaleFrame_; }

    // The table for levels 1 to 19 (0 and "" outside): metres, the label and the width of
    // its image.
    static unsigned getScaleDistance(int level);
    static std::string getScaleText(int level);
    static int getScaleImageWidth(int level);
    // Metres a screen pixel covers at the map centre; false when the camera cannot say.
    bool GetScaleData(double& metresPerPixel) const;
    // Recomputes the ruler when the level changed (or the bar still has its first width).
    void updateScale();

    void draw(ui::Context& context, const ui::Rect& rect) override;

private:
    std::weak_ptr<MapView> matchInternalMap_;
    std::shared_ptr<MapScaleOverlay> scaleLay_;
    double fMapLevel_ = 0;
    std::string scaleText_;
    ui::Rect scaleFrame_;
};

}  // namespace sdk
