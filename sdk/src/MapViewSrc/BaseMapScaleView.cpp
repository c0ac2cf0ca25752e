/*
 * Draws the map's scale bar: a ruler whose width is the round distance for the current level
 * divided by metres per point, with its label centred in the view. The overlay entry holds the
 * view weakly, and each pass of the map's overlay list calls updateScale. updateScale measures
 * metres per pixel by turning two screen points 10 pixels apart back into map points. It redoes
 * the layout only when the level changed or the frame is still no wider than its first width. draw
 * then strokes a base line and two end ticks sized by scaleFrame_, and centres the label across
 * the whole frame.
 */
#include "MapViewSrc/BaseMapScaleView.h"

#include <cmath>

#include "DeviceSrc/QXSDKDeviceInfo.h"
#include "framework/map/camera/MapCamera.h"
#include "framework/map/sdkutil/SDKMapGeometry.h"
#include "framework/map/status/MapStatusSetter.h"
#include "ui/Context.h"
#include "ui/Font.h"
#include "ui/TextMeasurer.h"

namespace sdk {

namespace {

// One row of the scale table: the distance in metres the ruler stands for, its label, and an image
// width.
struct ScaleStep {
    unsigned metres;
    const char* label;
    int imageWidth;
};

// Levels 1 to 19.
constexpr ScaleStep kScale[] = {
    {10000000, "10000公里", 107}, {5000000, "5000公里", 107}, {2000000, "2000公里", 85}, {1000000, "1000公里", 83},
    {500000, "500公里", 83},      {200000, "200公里", 66},    {100000, "100公里", 65},   {50000, "50公里", 65},
    {25000, "25公里", 65},        {20000, "20公里", 104},     {10000, "10公里", 104},    {5000, "5公里", 104},
    {2000, "2公里", 83},          {1000, "1公里", 83},        {500, "500米", 83},        {200, "200米", 67},
    {100, "100米", 67},           {50, "50米", 67},           {20, "20米", 67},
};

// Level 1 is row 0, so level 15 gives row 14, which is 500 metres. Any level outside 1 to 19 gives
// null, which the getters turn into 0 or the empty string.
const ScaleStep* stepAt(int level) { return level >= 1 && level <= 19 ? &kScale[level - 1] : nullptr; }

constexpr double kInitialWidth = 50;  // the bar is recomputed while it is no wider
constexpr double kNoRuler = 30;       // ruler width when the scale cannot be had

}  // namespace

void MapScaleOverlay::draw() {
    // Because the view is held weakly, draw does nothing once the view is gone.
    if (auto view = delegate_.lock()) view->updateScale();
}

std::shared_ptr<BaseMapScaleView> BaseMapScaleView::make(const ui::Rect& frame, const std::shared_ptr<MapView>& mapView) {
    auto view = std::make_shared<BaseMapScaleView>(frame);
    view->matchInternalMap_ = mapView;
    // The overlay gets only a weak reference to the view that owns it, so the two do not keep each
    // other alive.
    view->scaleLay_ = std::make_shared<MapScaleOverlay>(view);
    if (mapView) mapView->addOverLay(view->scaleLay_);
    view->scaleLay_->show(true);
    // Computes the ruler at once instead of waiting for the map's next overlay pass.
    view->scaleLay_->draw();
    return view;
}

BaseMapScaleView::BaseMapScaleView(const ui::Rect& frame) : ui::View(frame), scaleFrame_(frame) {
    setBackgroundColor(ui::Color::clearColor());
    setOpaque(false);
}

BaseMapScaleView::~BaseMapScaleView() {
    // Takes its overlay off the map's list, but only if the map still exists.
    if (auto map = matchInternalMap_.lock()) map->removeOverLay(scaleLay_);
}

void BaseMapScaleView::setMapScaleShow(bool show) { scaleLay_->show(show); }

void BaseMapScaleView::setScaleFrame(const ui::Rect& frame) {
    setFrame(frame);
    scaleFrame_ = frame;
}

unsigned BaseMapScaleView::getScaleDistance(int level) {
    const ScaleStep* step = stepAt(level);
    return step ? step->metres : 0;
}

std::string BaseMapScaleView::getScaleText(int level) {
    const ScaleStep* step = stepAt(level);
    return step ? step->label : "";
}

int BaseMapScaleView::getScaleImageWidth(int level) {
    const ScaleStep* step = stepAt(level);
    return step ? step->imageWidth : 0;
}

bool BaseMapScaleView::GetScaleData(double& metresPerPixel) const {
    auto map = matchInternalMap_.lock();
    // A missing map or control, or any failed projection, returns false and leaves metresPerPixel
    // unchanged.
    auto* control = map ? map->controller()->getCMapControl() : nullptr;
    if (!control) return false;
    float sx = 0, sy = 0;
    // Projects the camera-space origin to the screen. That pixel and the one 10 pixels to its
    // right are then turned back into map points.
    if (!control->GetRenderCamera()->ProjectToScreen(0.0f, 0.0f, 0.0f, sx, sy)) return false;
    _tavin_vi::_VDPoint a{}, b{};
    if (!control->ScrPtToGeoPoint(_tavin_framework::PackPoint(int(sx), int(sy)), &a)) return false;
    if (!control->ScrPtToGeoPoint(_tavin_framework::PackPoint(int(sx) + 10, int(sy)), &b)) return false;
    // Averages over 10 pixels: a plane distance of 25 between the two points gives 2.5 metres per
    // pixel.
    metresPerPixel = _tavin_framework::PlaneDistance(a, b) / 10;
    return true;
}

void BaseMapScaleView::updateScale() {
    auto map = matchInternalMap_.lock();
    auto* control = map ? map->controller()->getCMapControl() : nullptr;
    if (!control) return;
    const double level = control->GetMapStatus().fLevel;
    // Skips the work when the level is unchanged within 1e-6, unless the frame is still no wider
    // than kInitialWidth, which forces at least one real layout.
    if (std::fabs(fMapLevel_ - level) < 1e-6 && frame().width > kInitialWidth) return;
    fMapLevel_ = level;
    double m = 0;
    // When measuring fails, m stays 0 and so does w, giving a zero-width ruler with the label of
    // the truncated level.
    GetScaleData(m);
    // m is per engine pixel; the ruler is measured in points, each the integer retina scale
    // of pixels wide.
    const double metresPerPoint = m * std::max(1, int(QXSDKDeviceInfo::retinaScreenScale()));
    // The fractional level is truncated: level 14.7 uses row 14, which is 1 km.
    int k = int(level);
    double w = 0;
    if (m > 0) {
        w = getScaleDistance(k) / metresPerPoint;
        // A ruler wider than 160 points switches once to the next level's shorter distance. For
        // example, 1000 m at 5 m per point is 200 points, so 500 m at 100 points is used instead.
        if (w > kMaxRulerWidth) w = getScaleDistance(++k) / metresPerPoint;
    }
    if (std::isnan(w)) w = kNoRuler;
    const ui::Rect f = frame();
    // scaleFrame_ keeps the ruler's own width, while the view frame below is widened to the
    // label's width when the label is wider.
    scaleFrame_ = {f.x, f.y, w, f.height};
    setHidden(false);
    scaleText_ = getScaleText(k);
    const double t = ui::TextMeasurer::current().measure(scaleText_, ui::Font::systemFont(kFontSize)).width;
    setFrame({f.x, f.y, std::max(w, t), f.height});
    setNeedsDisplay();
}

void BaseMapScaleView::draw(ui::Context& context, const ui::Rect&) {
    const double w = scaleFrame_.width, h = scaleFrame_.height;
    context.setStrokeColor(ui::Color::blackColor());
    context.setLineWidth(2);
    const ui::Point lines[3][2] = {{{0, h - 2}, {w, h - 2}}, {{1, 10}, {1, h - 1}}, {{w - 1, 10}, {w - 1, h - 1}}};
    for (const auto& line : lines) {
        context.beginPath();
        context.moveTo(line[0]);
        context.lineTo(line[1]);
        context.strokePath();
    }
    const ui::Font font = ui::Font::systemFont(kFontSize);
    const double labelWidth = ui::TextMeasurer::current().measure(scaleText_, font).width;
    // The label is centred on the view frame, which may be wider than the ruler, not on
    // scaleFrame_.
    context.drawText(scaleText_, {(frame().width - labelWidth) / 2, 0, labelWidth, h}, font, ui::Color::blackColor());
}

}  // namespace sdk
