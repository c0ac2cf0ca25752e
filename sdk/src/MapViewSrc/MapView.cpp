/*
 * Builds the map view from a GL view, a clear container and a tap-detecting view, with a
 * MapController over the engine control, and drives it. create wires up the tap view and asks for
 * a GL context in the background; contextCame makes that context current, sets the camera and
 * starts the draw link. drawFrame posts frames to the main run loop, and renderFrame draws them
 * while the controller's draw flag is 1; engine messages for this view's control switch that flag
 * and the link. Touches arrive as packed gesture messages, and taps turn the controller's pick
 * list into delegate calls.
 */
#include "MapViewSrc/MapView.h"

#include <foundation/Log.h>
#include <foundation/RunLoop.h>

#include <algorithm>
#include <cmath>

#include "DeviceSrc/QXSDKDeviceInfo.h"
#include "ManagerSrc/TVQNotificationCenter.h"
#include "MapViewSrc/QXMapViewManager.h"
#include "MapViewSrc/StatusCamera.h"
#include "framework/map/status/MapStatusSetter.h"
#include "gpu/GlesContext.h"
#include "ui/Application.h"
#include "ui/Color.h"

namespace sdk {

using _tavin_framework::CMapStatus;

namespace {

// These are the msgId values onEngineMessage acts on; kDrawOn, kDrawOff, kDrawIdle and
// kAnimationEnded below are wparam values of a kDrawState message.
constexpr uint32_t kDrawState = 39;
constexpr uint32_t kStatusChanged = 41;
constexpr uint32_t kHeatMapClean = 999;
constexpr uint32_t kDrawOn = 1, kDrawOff = 0, kDrawIdle = 2, kAnimationEnded = 100;

// A view point for a gesture message: x in the low 16 bits, y above, both truncated and held to
// 0..65535, so that a point off the view (left of it, above it) never spills into the other half.
uint32_t packedHalf(double v) { return v > 0 ? uint32_t(std::min(v, 65535.0)) : 0; }
// Worked example: (120.9, 300.2) packs to 120 | 300 << 16 = 19660920, and (−5, 70000) packs x as 0
// and y as 65535.
int packedPoint(ui::Point point) { return int(packedHalf(point.x) | packedHalf(point.y) << 16); }

}  // namespace

std::shared_ptr<MapView> MapView::create(const ui::Rect& frame) {
    // The tap view's delegate and map view, and the context request through weak_from_this, need
    // the view already owned by a shared_ptr, so they are set here and not in the constructor.
    auto view = std::make_shared<MapView>(frame);
    view->tapDectectView_->setDelegate(view);
    view->tapDectectView_->setMapView(view);
    view->requestContext();
    return view;
}

MapView::MapView(const ui::Rect& frame) : ui::View(frame) {
    // Engine messages of every control arrive here, and onEngineMessage keeps only those of this
    // view's control. The destructor removes this observer first.
    engineObserver_ = TVQNotificationCenter::sharedInstance().defaultCenter().addObserver(
        kTVQBasemapEngineMessage, nullptr, [this](const foundation::Notification& n) { onEngineMessage(n); });
    controller_ = std::make_unique<MapController>();
    controller_->initMapControl(*this);
    const ui::Rect local{0, 0, frame.width, frame.height};
    eaglmapview_ = std::make_shared<TavinMapEAGLView>(local);
    screenHeight_ = int(frame.height);
    screenWidth_ = int(frame.width);
    // Subviews are added bottom to top: the GL view, then the clear container, then the tap view
    // last, over the others.
    addSubview(eaglmapview_);
    viewContener_ = ui::View::make(local);
    viewContener_->setBackgroundColor(ui::Color::clearColor());
    viewContener_->setClipsToBounds(true);
    addSubview(viewContener_);
    tapDectectView_ = std::make_shared<TapDetectingView>(local);
    tapDectectView_->setClipsToBounds(true);
    tapDectectView_->setBackgroundColor(ui::Color::clearColor());
    addSubview(tapDectectView_);
    // The camera's GL state goes to the view's own context when it comes: none is current
    // until then, so another view's is left as it is.
    gpu::GlesContext::clearCurrent();
    // Sets the first status and the camera viewport with no context current; contextCame sets the
    // camera again.
    controller_->initMapControlWithSize(frame.size());
}

MapView::~MapView() {
    engineObserver_.remove();
    deleteMapView();
    // The control draws with this view's context: it goes while the context is current.
    if (context_) (void)context_->makeCurrent();
    controller_.reset();
    eaglmapview_.reset();
    gpu::GlesContext::clearCurrent();
}

void MapView::requestContext() {
    std::weak_ptr<ui::View> weak = weak_from_this();
    gpu::GlesContext::createInBackground(weak, [weak](std::shared_ptr<gpu::GlesContext> context, const std::string& whyNot) {
        // The request holds the view weakly, so if the view is gone when the context comes,
        // nothing happens.
        if (auto self = weak.lock()) static_cast<MapView&>(*self).contextCame(std::move(context), whyNot);
    });
}

void MapView::contextCame(std::shared_ptr<gpu::GlesContext> context, const std::string& whyNot) {
    // Without a context, the failure is logged and the camera and draw link are left as they were.
    if (!context) {
        foundation::log::error("Failed to create ES context: ", whyNot);
        return;
    }
    context_ = std::move(context);
    if (!context_->makeCurrent()) foundation::log::error("Failed to set ES context current");
    eaglmapview_->setContext(context_);
    controller_->initCamera(bounds().size());
    // Starts the draw link now that the view can draw.
    QXMapViewManager::sharedInstance().drawStart();
}

void MapView::deleteMapView() { QXMapViewManager::sharedInstance().removeMapViewInManager(*this); }

void MapView::boundsSizeDidChange(ui::Size oldSize) {
    ui::View::boundsSizeDidChange(oldSize);
    if (!eaglmapview_) return;  // still being made
    const ui::Rect local{0, 0, bounds().width, bounds().height};
    eaglmapview_->setFrame(local);
    tapDectectView_->setFrame(local);
    viewContener_->setFrame(local);
    screenWidth_ = int(local.width);
    screenHeight_ = int(local.height);
    const int s = QXSDKDeviceInfo::integerRetinaScale();
    setWindowPixels(int(local.width) * s, int(local.height) * s);
}

void MapView::setWindowPixels(int width, int height) {
    QXMapStatus status = getMapStatus();
    status.winRound = {0, width, 0, height};
    controller_->setMapStatus(status, false);
}

// --- frames ---

void MapView::drawFrame() {
    // No frame is asked for while the app is in the background or the view is off screen.
    if (ui::Application::shared().applicationState() == ui::ApplicationState::Background) return;
    if (!isOnScreen()) return;
    std::weak_ptr<ui::View> weak = weak_from_this();
    // The frame is drawn on a later pass of the main run loop, and a view gone by then is skipped.
    foundation::RunLoop::main().post([weak] {
        if (auto self = weak.lock()) static_cast<MapView&>(*self).renderFrame();
    });
}

void MapView::renderFrame() {
    // Both branches call setFramebuffer and drop the frame when it fails. Only a framebuffer with
    // no size yet is followed by setting the control's window to the size it then reports.
    if (eaglmapview_->framebufferWidth() != 0 && eaglmapview_->framebufferHeight() != 0) {
        if (!eaglmapview_->setFramebuffer()) return;
    } else {
        if (!eaglmapview_->setFramebuffer()) return;
        setWindowPixels(eaglmapview_->framebufferWidth(), eaglmapview_->framebufferHeight());
    }
    if (!controller_->draw()) {
        // The engine wanted no frame since the last one: the link stops until it asks again
        // (message 39), so a still map reads nothing back and costs nothing.
        QXMapViewManager::sharedInstance().drawStop();
        return;
    }
    // For each frame drawn, the delegate hears of it, the shown overlays draw over the map in the
    // order they were added, and then the frame is presented.
    tell([](MapViewDelegate& d) { d.onDrawFrame(); });
    for (const auto& overlay : overLayList_)
        if (overlay->isShow()) overlay->draw();
    eaglmapview_->presentFramebuffer();
    countFrame();
}

void MapView::countFrame() {
    ++framesDrawn_;
    // Only the first frame since a report arms the one-second timer, which logs the count and
    // resets it to 0. For example, 40 frames in a second log 40, and the next frame arms a new
    // timer.
    if (framesThisSecond_++ > 0) return;
    std::weak_ptr<ui::View> weak = weak_from_this();
    frameCountReport_ = foundation::RunLoop::main().addTimer(1, [weak] {
        auto self = weak.lock();
        if (!self) return;
        auto& view = static_cast<MapView&>(*self);
        foundation::log::debug("map view: ", view.framesThisSecond_, " frames in a second, ", view.framesDrawn_,
                               " in all");
        view.framesThisSecond_ = 0;
    });
}

template <class Call>
void MapView::tell(Call call) {
    // The delegate is held weakly, and calls to a delegate that is gone are dropped.
    if (auto delegate = delegate_.lock()) call(*delegate);
}

void MapView::onEngineMessage(const foundation::Notification& notification) {
    const _MsgParam_t param = _MsgParam_t::of(notification);
    // A message for another control, or one with no control, only clears isCurrentMapChange_.
    if (!controller_->CheckControl(param.ptr)) {
        isCurrentMapChange_ = false;
        return;
    }
    isCurrentMapChange_ = true;
    switch (param.msgId) {
        case kDrawState:
            // kDrawOn turns drawing and the draw link on, kDrawOff and kDrawIdle turn both off,
            // and kAnimationEnded calls animationStatus(false, true). Any other value only marks
            // the map loaded.
            if (param.wparam == kDrawOn) {
                controller_->setDrawFlag(1);
                QXMapViewManager::sharedInstance().drawStart();
            } else if (param.wparam == kDrawOff || param.wparam == kDrawIdle) {
                controller_->setDrawFlag(0);
                QXMapViewManager::sharedInstance().drawStop();
            } else if (param.wparam == kAnimationEnded) {
                tell([](MapViewDelegate& d) { d.animationStatus(false, true); });
            }
            // Any draw-state message for this control marks the map loaded, which lets
            // MapController::setMapStatus animate.
            isMapLoadFinish_ = true;
            break;
        case kStatusChanged: tell([this](MapViewDelegate& d) { d.delegateOnMapStatusDidChanged(*this); }); break;
        case kHeatMapClean: tell([this](MapViewDelegate& d) { d.onHeatMapNeedClean(*this); }); break;
        default: break;
    }
}

// --- status ---

void MapView::setMapStatus(const QXMapStatus& status, bool animation) { controller_->setMapStatus(status, animation); }

void MapView::setMapStatus(const QXMapStatus& status, bool animation, int animationMs) {
    controller_->setMapStatus(status, animation, animationMs);
}

QXMapStatus MapView::getMapStatus() { return controller_ ? controller_->getMapStatus() : QXMapStatus{}; }

// The window's corners on the plane for the status set now. The control's own conversions
// use the camera of the frame drawn last, which after a change of level or turn still
// describes the old view until the next frame: the corners are unprojected here on a camera
// made for the current status, as the next frame's will be.
QXRect MapView::getMapBound() {
    auto* control = controller_ ? controller_->getCMapControl() : nullptr;
    if (!control) {
        const QXPoint none{kNoConversion, kNoConversion};
        // Without a control, all four corners are kNoConversion.
        return QXRectFromQuadrangle({none, none, none, none});
    }
    const StatusCamera camera(control->GetMapStatus(), StatusCamera::Pose::AsStatus);
    const int w = camera.width(), h = camera.height();
    return QXRectFromQuadrangle({camera.toPlane(0, h), camera.toPlane(0, 0), camera.toPlane(w, h), camera.toPlane(w, 0)});
}

// Plane units per screen pixel, from the same 2^(18 − level) the first status used: 1 at level 18
// and 128 at level 11.
double MapView::getZoomUnits() { return std::exp2(18.0 - getMapStatus().fLevel); }

bool MapView::animationIsRunning() const { return controller_->IsRunning(); }

bool MapView::setMapTo2D() {
    // The delegate hears of the animation before the status is set.
    tell([](MapViewDelegate& d) { d.animationStatus(true, true); });
    return controller_->setMapTo2D();
}

bool MapView::zoomIn() { return controller_->zoomIn(); }

bool MapView::zoomOut() { return controller_->zoomOut(); }

bool MapView::zoomToBound(const QXRect& rect, bool animation) { return controller_->zoomToBound(rect, animation); }

void MapView::setMinZoomLevel(float level) {
    const float clamped = std::clamp(level, MapController::kMinZoomLevel, MapController::kMaxZoomLevel);
    // The view keeps the integer part for its own level checks and for double tap, while the
    // controller keeps the float: 18.7 gives 18 here and 18.7 there.
    minZoomLevel_ = int(clamped);
    controller_->setMinZoomLevel(clamped);
}

void MapView::setMaxZoomLevel(float level) {
    const float clamped = std::clamp(level, MapController::kMinZoomLevel, MapController::kMaxZoomLevel);
    maxZoomLevel_ = int(clamped);
    controller_->setMaxZoomLevel(clamped);
}

bool MapView::isCurrentMapMaxLevel() { return getMapStatus().fLevel == maxZoomLevel_; }

bool MapView::isCurrentMapMinLevel() { return getMapStatus().fLevel == minZoomLevel_; }

void MapView::setDrawFlag(int64_t flag) { controller_->setDrawFlag(flag); }

// --- conversions ---

QXPoint MapView::scrPtToGeoPoint(ui::Point point) {
    auto* control = controller_ ? controller_->getCMapControl() : nullptr;
    if (!control) return {kNoConversion, kNoConversion};
    const int s = QXSDKDeviceInfo::integerRetinaScale();
    _tavin_vi::_VDPoint plane{};
    // Points times the integer scale give pixels. A refused conversion returns a zero point, while
    // no control gives kNoConversion.
    if (!control->ScrPtToGeoPoint(_tavin_framework::PackPoint(int(point.x * s), int(point.y * s)), &plane)) return {};
    return {plane.x, plane.y};
}

ui::Point MapView::geoPointToScrpt(QXPoint point) {
    auto* control = controller_->getCMapControl();
    _tavin_vi::_VPointF3 screen{};
    if (!control || !control->GeoPointToScrPt(point.x, point.y, &screen)) return {kNoConversion, kNoConversion};
    const double s = QXSDKDeviceInfo::integerRetinaScale();
    return {screen.x / s, screen.y / s};
}

void MapView::mouseEvent(ui::Point point, int type) {
    if (auto* control = controller_->getCMapControl()) {
        const int s = QXSDKDeviceInfo::integerRetinaScale();
        control->MouseEvent(type, int(point.x * s), int(point.y * s));
    }
}

bool MapView::getControlMapStatus(CMapStatus& status) {
    auto* control = controller_->getCMapControl();
    if (!control) return false;
    status = control->GetMapStatus();
    return true;
}

void MapView::setControlMapStatus(const CMapStatus& status) {
    if (auto* control = controller_->getCMapControl()) {
        CMapStatus copy = status;
        control->SetMapStatus(copy, 0, MapController::kDefaultAnimationMs);
    }
}

// --- overlays ---

bool MapView::addOverLay(const std::shared_ptr<MapViewOverlay>& overlay) {
    // The overlay goes at the end of the draw order; adding the same overlay again draws it twice
    // until one copy is removed.
    overLayList_.push_back(overlay);
    return true;
}

bool MapView::removeOverLay(const std::shared_ptr<MapViewOverlay>& overlay) {
    const auto it = std::find(overLayList_.begin(), overLayList_.end(), overlay);
    if (it == overLayList_.end()) return false;
    overLayList_.erase(it);
    return true;
}

// --- gestures ---

int MapView::sendGesture(int msg, int lparam, ui::Point point) {
    // The point goes packed into wparam, and lparam carries the message's own argument.
    return controller_->handleMessage(msg, lparam, packedPoint(point));
}

void MapView::beginTouchPoint(TapDetectingView&, ui::Point point) {
    sendGesture(CMapGesture::kTouchDown, 0, point);
    tell([](MapViewDelegate& d) { d.onTouchMapBegan(); });
}

void MapView::moveTouchPoint(TapDetectingView&, ui::Point point) {
    sendGesture(CMapGesture::kMove, 0, point);
    tell([](MapViewDelegate& d) { d.onTouchMapMoved(); });
}

void MapView::endTouchPoint(TapDetectingView&, ui::Point point) {
    sendGesture(CMapGesture::kTouchUp, 0, point);
    tell([](MapViewDelegate& d) { d.onTouchMapEnd(); });
}

void MapView::gotSingleTapAtPoint(TapDetectingView&, ui::Point point) {
    // The touch-up is sent with lparam 1. A result of 1 gives a click result and anything else a
    // blank click; the delegate's tap call follows either way.
    if (sendGesture(CMapGesture::kTouchUp, 1, point) == 1) handleClickEvent(point);
    else handleClickBlankEvent(point);
    tell([&](MapViewDelegate& d) { d.onSingleTapAtPoint(*this, point); });
}

void MapView::gotDoubleTapAtPoint(TapDetectingView&, ui::Point point) {
    // A delegate that handles double clicks itself is told, but the zoom below still happens.
    if (auto delegate = delegate_.lock(); delegate && delegate->isProcessDoubleClickSelf())
        delegate->onProcessDoubleClickSelf(point);
    QXMapStatus status = getMapStatus();
    if (status.fLevel == maxZoomLevel_) return;
    const QXPoint tap = scrPtToGeoPoint({std::trunc(point.x), std::trunc(point.y)});
    const QXPoint centre = scrPtToGeoPoint({double(screenWidth_ / 2), double(screenHeight_ / 2)});
    // The centre moves by the plane offset from the screen centre to the tap, so the tapped point
    // comes to the middle. For example, centre x 1000 with a tap 200 units right of it becomes
    // 1200, held to the plane's limits.
    status.ptCenter.x = std::clamp(status.ptCenter.x - (centre.x - tap.x), kPlaneMinX, kPlaneMaxX);
    status.ptCenter.y = std::clamp(status.ptCenter.y - (centre.y - tap.y), kPlaneMinY, kPlaneMaxY);
    status.fLevel += 1;
    controller_->setMapStatus(status, true);
    tell([&](MapViewDelegate& d) { d.onDoubleTapAtPoint(*this, point); });
}

void MapView::gotTwoFingerTapAtPoint(TapDetectingView&, ui::Point point) {
    if (controller_->zoomOut()) tell([&](MapViewDelegate& d) { d.onTwoFingerTapAtPoint(*this, point); });
}

void MapView::gotLongPress(TapDetectingView&, ui::Point point) {
    tell([&](MapViewDelegate& d) { d.onLongTouchMapPress(point); });
}

void MapView::doubleBeginTouchPoint(TapDetectingView&, ui::Point) {
    tell([](MapViewDelegate& d) { d.onDoubleTouchBegan(); });
}

void MapView::doubleMoveTouchPoint(TapDetectingView&, ui::Point) {
    tell([](MapViewDelegate& d) { d.onDoubleTouchMoved(); });
}

void MapView::doubleEndTouchPoint(TapDetectingView&, ui::Point point) {
    // Only the end of a two-finger touch goes to the engine, as a touch-up.
    sendGesture(CMapGesture::kTouchUp, 0, point);
    tell([](MapViewDelegate& d) { d.onDoubleTouchEnd(); });
}

void MapView::flying(TapDetectingView&, ui::Point point, int speed) {
    tell([](MapViewDelegate& d) { d.animationStatus(true, true); });
    sendGesture(CMapGesture::kFling, speed, point);
}

void MapView::overlook(TapDetectingView&, int step) { controller_->handleMessage(CMapGesture::kOverlook, 0, step); }

void MapView::roate(TapDetectingView&, int angle) {
    // Rotation and scale share one message: lparam 1 for an angle and 3 for a scale, with the
    // value unpacked in wparam.
    controller_->handleMessage(CMapGesture::kRotateOrScale, 1, angle);
}

void MapView::scale(TapDetectingView&, int scale) {
    controller_->handleMessage(CMapGesture::kRotateOrScale, 3, scale);
}

// --- click results ---

void MapView::handleClickEvent(ui::Point) {
    // At most one delegate call is made, by precedence: a traffic event, then a street view, then
    // the first element when the last kind taken is 17. Any other pick calls nothing.
    const std::shared_ptr<MapEventObj> event = controller_->handleClickEvent();
    if (!event) return;
    if (event->itsEvent) {
        tell([&](MapViewDelegate& d) { d.onClickMapMark(*this, event->itsEvent->geo); });
    } else if (event->streetScapeEvent) {
        tell([&](MapViewDelegate& d) { d.onClickStreetScape(event->streetScapeEvent); });
    } else if (!event->dataset.empty() && event->nodeKind == 17) {
        tell([&](MapViewDelegate& d) { d.onClickMapMark(*this, event->dataset.front()); });
    }
}

void MapView::handleClickBlankEvent(ui::Point point) {
    tell([&](MapViewDelegate& d) { d.onClickMapBlank(*this, point); });
}

}  // namespace sdk
