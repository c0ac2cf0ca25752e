/*
 * Implements the public map view. It wraps a GL map view made for each instance and turns the
 * application's coordinates, regions and status records into plane values for that view. It also
 * turns the GL view's touch and status reports into delegate calls. Creation goes through create,
 * which builds the object first and its subviews after, because initMapView calls
 * shared_from_this. Region-change reports are paired through isMove_: a will-change is sent only
 * when no move is under way, and a did-change only while one is. Annotations and overlays are
 * handled by helper objects, and frame pacing by the shared manager.
 */
#include "MapViewSrc/TVQMapView.h"

#include <algorithm>
#include <cmath>

#include "AnnotationSrc/StretchImageUtil.h"
#include "AnnotationSrc/TVQAnnotationView.h"
#include "DeviceSrc/QXSDKDeviceInfo.h"
#include "LocationSrc/QXUserLocationDisplay.h"
#include "ManagerSrc/TVQNotificationCenter.h"
#include "MapViewSrc/BaseMapScaleView.h"
#include "MapViewSrc/CompassOverlay.h"
#include "MapViewSrc/GroundOverlay.h"
#include "MapViewSrc/QXMapViewManager.h"
#include "OverlaySrc/TVQMapViewOverlays.h"
#include "framework/map/sdkutil/SDKMapGeometry.h"
#include "ui/Compositor.h"
#include "ui/Screen.h"

namespace sdk {

using namespace _tavin_framework;

namespace {

// The phone's name for a turned device; posted on the application's default centre.
constexpr const char* kDeviceOrientationDidChange = "UIDeviceOrientationDidChangeNotification";
// Overlook limit in degrees: setOverlooking and setMapStatus accept −45 through 0.
constexpr float kMinOverlook = -45.0f;

// Unset fields, and values that are no numbers at all (NaN, infinities), leave the map as it is.
bool isSet(double v) { return v != kTVQMapStatusUnset && std::isfinite(v); }
// A NaN or infinite latitude or longitude rejects the whole coordinate.
bool isFinite(CLLocationCoordinate2D c) { return std::isfinite(c.latitude) && std::isfinite(c.longitude); }

CLLocationCoordinate2D coordinateOfPlane(QXPoint p) {
    // The converted latitude and longitude are copied into the SDK's latitude-first coordinate.
    const SDKGeoPoint g = PlaneToGeo(p.x, p.y);
    return {g.latitude, g.longitude};
}

QXPoint planeOfCoordinate(CLLocationCoordinate2D c) {
    // GeoToPlane takes longitude first, the reverse of the coordinate's field order.
    const _VDPoint p = GeoToPlane(c.longitude, c.latitude);
    return {p.x, p.y};
}

// A corner of a region on the plane. Latitudes at or past a pole lie beyond the plane's square
// world (the projection runs off towards infinity there) and are held at its edge.
_VDPoint regionCorner(double longitude, double latitude) {
    _VDPoint p = GeoToPlane(longitude, latitude);
    // Only y is held at the edge; x keeps its projected value.
    p.y = std::clamp(p.y, -kPlaneLimit, kPlaneLimit);
    return p;
}

}  // namespace

// --- life ---

std::shared_ptr<TVQMapView> TVQMapView::create(const ui::Rect& frame) {
    // A zero width or height becomes a 2×2 frame at the origin, so the GL view is made with a
    // non-empty size.
    const ui::Rect usable = frame.width == 0 || frame.height == 0 ? ui::Rect{0, 0, 2, 2} : frame;
    auto view = std::make_shared<TVQMapView>(usable);
    view->initSubView();
    return view;
}

TVQMapView::TVQMapView(const ui::Rect& frame)
    : ui::View(frame), viewRect_(frame), letGo_(QXMapViewManager::kDisplayRefreshSeconds) {
    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(true);
    // The overlay helper shares letGo_, so the views it releases go through the same delayed
    // release that the destructor uses.
    overlays_ = std::make_unique<TVQMapViewOverlays>(*this, letGo_);
    userLocation_ = std::make_unique<QXUserLocationDisplay>(*this);
}

// What the map still shows is freed over the display refreshes after it, as what left it before
// is: freeing forty thousand places with the view held the step that closed its screen for seconds.
TVQMapView::~TVQMapView() {
    // Observers are removed first so that no notification reaches a view that is halfway through
    // being torn down.
    unRegisterNotification();
    uninitMapView();
    for (auto& [model, view] : annotationViews_) {
        view->removeFromSuperview();
        letGo_.hold(std::move(view));
    }
    for (auto& [identifier, view] : reuseAnnotationViews_) {
        view->removeFromSuperview();
        letGo_.hold(std::move(view));
    }
    for (auto& model : annotations_) letGo_.hold(std::move(model));
}

// Views are made on the main thread only, so construction needs no lock: every view gets
// its GL view and collections.
void TVQMapView::initSubView() {
    // Every flag starts clear and the zoom range starts at its full extent before the GL view
    // exists.
    isSelectedAnnotationViewFront_ = false;
    isMove_ = false;
    isSingleTapOnly_ = false;
    isPaoPaoViewShow_ = false;
    staticMapType_ = TVQMapTypeStandard;
    minZoomLevel_ = kMinLevel;
    maxZoomLevel_ = kMaxLevel;
    // Order matters here: the logo is placed over m_mapView and the gesture switches reach
    // tapDectectView_, and both are set in initMapView.
    initMapView();
    initLogoIcon();
    initMapControlSetting();
    // kNoCenterPixel marks that no custom centre pixel has been set;
    // setChangeWithTouchPointCenterEnabled then falls back to the middle of the view.
    mCenterPixelX_ = mCenterPixelY_ = kNoCenterPixel;
    isCenterPtReverted_ = false;
    registerNotification();
}

void TVQMapView::initMapView() {
    // A second call keeps the existing GL view.
    if (m_mapView) return;
    // The GL view's frame uses whole points and drops fractions, so a view 320.7 wide gets 320.
    m_mapView = MapView::create({0, 0, std::trunc(viewRect_.width), std::trunc(viewRect_.height)});
    addSubview(m_mapView);
    // The GL view holds this view as its delegate; uninitMapView clears that link before the GL
    // view goes.
    m_mapView->setDelegate(std::static_pointer_cast<TVQMapView>(shared_from_this()));
    tapDectectView_ = m_mapView->tapDectectView();
    viewContainer_ = m_mapView->viewContener();
    while (!tapDectectView_->subviews().empty()) tapDectectView_->subviews().back()->removeFromSuperview();
    while (!viewContainer_->subviews().empty()) viewContainer_->subviews().back()->removeFromSuperview();
    // The heat-map overlay is made once for each GL view and listens on the SDK centre.
    if (!heatMapOverlay_)
        heatMapOverlay_ = std::make_unique<QXHeatMapOverlay>(static_cast<QXHeatMapLayerHost&>(*this),
                                                             TVQNotificationCenter::sharedInstance().defaultCenter());
    mapType_ = TVQMapTypeStandard;
}

void TVQMapView::initLogoIcon() {
    if (logoView_) return;
    logoView_ = std::make_shared<ui::ImageView>(BundleUtil::getImageSource("tavinmap_logo"));
    logoView_->sizeToFit();
    m_mapView->addSubview(logoView_);
    // placeLogo also runs after every size change, so the logo follows the bottom edge.
    placeLogo();
}

void TVQMapView::placeLogo() {
    if (!logoView_ || !m_mapView) return;
    const ui::Size size = logoView_->frame().size();
    // The logo sits at the bottom-left: a GL view 100 points high with a 20-point logo gives y =
    // 80.
    logoView_->setFrame({0, m_mapView->frame().height - size.height, size.width, size.height});
    m_mapView->bringSubviewToFront(logoView_.get());
}

void TVQMapView::initMapControlSetting() {
    // Every gesture starts enabled; each setter stores its flag and passes it to tapDectectView_
    // when there is one.
    setZoomEnabled(true);
    setZoomEnabledWithTap(true);
    setScrollEnabled(true);
    setOverlookEnabled(true);
    setRotateEnabled(true);
}

void TVQMapView::uninitMapView() {
    if (!m_mapView) return;
    releaseLocationParts();
    m_mapView->setDelegate({});
    // The control is paused and its GL resources released only while the GL view is still attached
    // to this view.
    if (m_mapView->superview() == this) {
        m_mapView->controller()->OnPause();
        if (auto* control = m_mapView->controller()->getCMapControl()) control->ReleaseGLResources();
        m_mapView->removeFromSuperview();
    }
    if (logoView_) logoView_->removeFromSuperview();
    // The newest first, from the end of the views they stand in: in the cache's order each one
    // was sought among thousands.
    for (ui::View* parent : {static_cast<ui::View*>(tapDectectView_.get()), static_cast<ui::View*>(m_mapView.get())})
        for (size_t i = parent ? parent->subviews().size() : 0; i-- > 0;)
            if (i < parent->subviews().size() && dynamic_cast<TVQAnnotationView*>(parent->subviews()[i].get()))
                parent->subviews()[i]->removeFromSuperview();
    for (auto& [model, view] : annotationViews_) {
        view->removeFromSuperview();
        if (view->isSelected() && view->paopaoView()) {
            view->paopaoView()->removeFromSuperview();
            isPaoPaoViewShow_ = false;
        }
    }
    overlays_->removeAllViews();
    // The heat-map overlay is dropped here, and initMapView makes a new one if the GL view is
    // built again.
    heatMapOverlay_.reset();
    // deleteMapView is what takes the GL view off the manager's list, so it must run before the
    // reference is dropped on the next line.
    m_mapView->deleteMapView();
    m_mapView.reset();
}

void TVQMapView::registerNotification() {
    // A second call does nothing while any observer is registered, so observers are never doubled.
    if (!observers_.empty()) return;
    auto& sdkCenter = TVQNotificationCenter::sharedInstance().defaultCenter();
    // The orientation notice arrives on the application's default centre; all the others come from
    // the SDK's centre.
    observers_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
        kDeviceOrientationDidChange, nullptr, [this](const foundation::Notification&) { deviceOrientationChange(); }));
    // Paint notices are accepted only with this view as their sender.
    observers_.push_back(sdkCenter.addObserver(kTVQNotificationMainMapPaint, this,
                                               [this](const foundation::Notification&) { onDrawFrame(); }));
    observers_.push_back(sdkCenter.addObserver(QXHeatMapService::kUpdateNotification, nullptr,
                                               [this](const foundation::Notification&) { updateHeatMapLayer(); }));
    observers_.push_back(sdkCenter.addObserver(kTVQNotificationClearPaopao, nullptr,
                                               [this](const foundation::Notification&) { clearPaopao(); }));
    // The sender is an annotation view; only this map's own views are acted on.
    observers_.push_back(sdkCenter.addObserver(
        kTVQNotificationUptateAnnotationCoordinate, nullptr, [this](const foundation::Notification& n) {
            if (TVQAnnotationView* view = cachedViewAt(n.sender)) updateAnnotationCoordinate(*view);
        }));
    observers_.push_back(sdkCenter.addObserver(
        kTVQNotificationSelectAnnotationView, nullptr, [this](const foundation::Notification& n) {
            TVQAnnotationView* view = cachedViewAt(n.sender);
            if (!view) return;
            // With that option on, the selected view is raised above its siblings before it is
            // selected.
            if (isSelectedAnnotationViewFront_) tapDectectView_->bringSubviewToFront(view);
            selectAnnotationView(*view, true, true);
        }));
    observers_.push_back(sdkCenter.addObserver(kTVQNotificationClickCompass, nullptr,
                                               [this](const foundation::Notification&) { userLocation_->onClickCompass(); }));
}

void TVQMapView::unRegisterNotification() {
    // Each token is removed from its centre, and clearing the list lets registerNotification
    // register again.
    for (auto& token : observers_) token.remove();
    observers_.clear();
}

// --- layout ---

void TVQMapView::boundsSizeDidChange(ui::Size oldSize) {
    ui::View::boundsSizeDidChange(oldSize);
    // viewRect_ keeps the new frame for later sizing, such as placing the scale bar.
    viewRect_ = frame();
    // The GL view fills the bounds from the origin, and the logo is placed afterwards against the
    // new height.
    adjustMapWindowWithFrame({0, 0, bounds().width, bounds().height});
    placeLogo();
}

void TVQMapView::didMoveToWindow() {
    // Without a window nothing is resized.
    if (window()) adjustMapWindowWithFrame({0, 0, bounds().width, bounds().height});
}

bool TVQMapView::adjustMapWindowWithFrame(const ui::Rect& frame) {
    if (!m_mapView) return false;
    // On top of this view's other subviews, as re-adding it does.
    if (m_mapView->superview() != this || subviews().back() != m_mapView) {
        m_mapView->removeFromSuperview();
        addSubview(m_mapView);
    }
    m_mapView->setFrame(frame);
    return true;
}

void TVQMapView::deviceOrientationChange() {
    viewRect_ = frame();
    adjustMapWindowWithFrame({0, 0, viewRect_.width, viewRect_.height});
}

void TVQMapView::viewWillAppear() {
    auto& manager = QXMapViewManager::sharedInstance();
    manager.drawStart();
    if (m_mapView) m_mapView->controller()->OnResume();
    // A level above 0.01 means viewWillDisappear saved a status, which is restored here. Otherwise
    // status_ is seeded with the controller's first level and centre in a flat, north-up pose.
    if (status_.fLevel > 0.01) {
        if (m_mapView) m_mapView->setMapStatus(status_);
    } else {
        status_.fLevel = MapController::kFirstLevel;
        status_.fRotation = 0;
        status_.fOverlooking = 0;
        status_.ptCenter = {MapController::kFirstCenterX, MapController::kFirstCenterY};
    }
    revealScaleView();
    showCompass(true);
    setMapType(mapType_);
    if (m_mapView) {
        tapDectectView_ = m_mapView->tapDectectView();
        viewContainer_ = m_mapView->viewContener();
    }
    userLocation_->viewWillAppear();
    // Usage statistics go out on each appearance when a control exists.
    if (auto* control = m_mapView ? m_mapView->controller()->getCMapControl() : nullptr) control->SendUsageStatistics();
}

void TVQMapView::viewWillDisappear() {
    if (m_mapView) m_mapView->controller()->OnPause();
    userLocation_->viewWillDisappear();
    // The status is saved so that viewWillAppear can restore it.
    status_ = getIntenalMapStatus();
    hideScaleView();
    showCompass(false);
}

ui::ImagePtr TVQMapView::takeSnapshot() {
    if (!m_mapView) return nullptr;
    // The snapshot is taken at the device's whole-number retina scale.
    return ui::snapshotView(*m_mapView, QXSDKDeviceInfo::integerRetinaScale());
}

TVQMapView::Archive TVQMapView::encodeWithCoder() const {
    // The archive holds the visible map rect and the map type as an int.
    return {const_cast<TVQMapView*>(this)->visibleMapRect(), int(mapType_)};
}

// --- map type, region and status ---

void TVQMapView::setMapType(uint64_t type) {
    // The type is compared with staticMapType_, so setting the current type does nothing, not even
    // a drawStart.
    if (type == staticMapType_) return;
    staticMapType_ = mapType_ = type;
    if (m_mapView) {
        // TrafficAndSatellite turns on both layers; any type that matches none of the listed ones
        // turns both off.
        const bool traffic = type == TVQMapTypeTrafficOn || type == TVQMapTypeTrafficAndSatellite;
        const bool satellite = type == TVQMapTypeSatellite || type == TVQMapTypeTrafficAndSatellite;
        m_mapView->showTraffic(traffic);
        m_mapView->showSatellite(satellite);
    }
    // A redraw is requested even when there is no GL view.
    QXMapViewManager::sharedInstance().drawStart();
}

TVQMapRect TVQMapView::visibleMapRect() {
    if (!m_mapView) return {0, 0, 0, 0};
    // The GL view's plane bound is narrowed to ints for the engine rect.
    const QXRect bound = m_mapView->getMapBound();
    return EngineRectToMapRect(CVRect(int(bound.left), int(bound.top), int(bound.right), int(bound.bottom)));
}

TVQCoordinateRegion TVQMapView::region() { return RegionForMapRect(visibleMapRect()); }

void TVQMapView::setRegion(const TVQCoordinateRegion& region, bool animated) {
    // A NaN or infinite centre or span leaves the map unchanged.
    if (!isFinite(region.center) || !std::isfinite(region.span.latitudeDelta) ||
        !std::isfinite(region.span.longitudeDelta))
        return;
    const double lat = region.center.latitude, lon = region.center.longitude;
    const double dlat = region.span.latitudeDelta, dlon = region.span.longitudeDelta;
    // The corners lie half the deltas either side of the centre. For example, centre (40, 116)
    // with span (2, 4) gives (39, 114) and (41, 118) as latitude and longitude before projecting.
    const _VDPoint a = regionCorner(lon - dlon / 2, lat - dlat / 2);
    const _VDPoint b = regionCorner(lon + dlon / 2, lat + dlat / 2);
    // When animated, the did-change is left to a later report, such as animationStatus(false).
    delegateRegionWillChangeAnimated(animated);
    if (m_mapView)
        m_mapView->zoomToBound(QXRectMake(int64_t(a.x), int64_t(b.x), int64_t(a.y), int64_t(b.y)), animated);
    if (!animated) delegateRegionDidChangeAnimated(false);
}

TVQCoordinateRegion TVQMapView::regionThatFits(const TVQCoordinateRegion& region) {
    // The fitted rect's span is kept, but the requested centre is returned in place of the fitted
    // one.
    const TVQMapRect fitted = mapRectThatFits(MapRectForRegion(region));
    return {region.center, RegionForMapRectCorners(fitted).span};
}

void TVQMapView::setVisibleMapRect(const TVQMapRect& rect, bool animated) {
    // This will-change sets isMove_, so the one inside setRegion sends nothing more.
    delegateRegionWillChangeAnimated(animated);
    setRegion(RegionForMapRect(rect), animated);
    // When not animated, setRegion already sent the did-change and cleared isMove_, so this call
    // only reports if setRegion returned early on a non-finite region.
    if (!animated) delegateRegionDidChangeAnimated(false);
}

void TVQMapView::setVisibleMapRect(const TVQMapRect& rect, ui::EdgeInsets padding, bool animated) {
    setVisibleMapRect(mapRectThatFits(rect, padding), animated);
}

TVQMapRect TVQMapView::mapRectThatFits(const TVQMapRect& rect, ui::EdgeInsets padding) {
    const CVRect plane = MapRectToEngineRect(rect);
    // A rect whose plane corners are reversed is returned unchanged.
    if (plane.right < plane.left || plane.bottom > plane.top) return rect;
    const ui::Size own = frame().size();
    // The room is the frame minus the padding, in points, truncated to int.
    const int availableWidth = int(own.width - padding.left - padding.right);
    const int availableHeight = int(own.height - padding.top - padding.bottom);
    // Halvings until the side fits the room; a side that fits, or no room, counts none.
    const auto halvings = [](int64_t side, int room) {
        int k = 0;
        if (room < 0) return k;
        // Each halving is a shift: a side of 1000 with 300 of room halves to 500 and then 250, so
        // k = 2.
        for (; side > room; side >>= 1) ++k;
        return k;
    };
    const int k = std::max(halvings(std::abs(int64_t(plane.right) - plane.left), availableWidth),
                           halvings(std::abs(int64_t(plane.bottom) - plane.top), availableHeight));
    // s = 2^k, and the result is the frame size times s, centred on the rect's centre. For
    // example, k = 2 on a 320×480 view gives 1280×1920 plane units.
    const int s = int(std::exp2(k));
    const int width = int(s * own.width), height = int(s * own.height);
    const CVPoint c = plane.CenterPoint();
    // Top is the larger y, so c.y + height/2 is passed as top.
    return EngineRectToMapRect(CVRect(c.x - width / 2, c.y + height / 2, c.x + width / 2, c.y - height / 2));
}

CLLocationCoordinate2D TVQMapView::centerCoordinate() { return coordinateOfPlane(getIntenalMapStatus().ptCenter); }

void TVQMapView::setCenterCoordinate(CLLocationCoordinate2D coordinate, bool animated) {
    if (!isFinite(coordinate)) return;
    QXMapStatus status = getIntenalMapStatus();
    const QXPoint p = planeOfCoordinate(coordinate);
    // When the point equals the current centre exactly, the method returns without any delegate
    // call.
    if (status.ptCenter == p) return;
    delegateRegionWillChangeAnimated(animated);
    status.ptCenter = p;
    if (m_mapView) m_mapView->setMapStatus(status, animated);
    if (!animated) delegateRegionDidChangeAnimated(false);
}

float TVQMapView::zoomLevel() { return m_mapView ? float(getIntenalMapStatus().fLevel) : 0.0f; }

void TVQMapView::setZoomLevel(float level) {
    if (!std::isfinite(level)) return;
    // The level is clamped to this view's own range: with a range of 5–15, a request for 18
    // becomes 15.
    const float clamped = std::clamp(level, minZoomLevel_, maxZoomLevel_);
    QXMapStatus status = getIntenalMapStatus();
    // Nothing is sent when there is no GL view or the level would not change; a change made here
    // is always animated.
    if (!m_mapView || double(clamped) == status.fLevel) return;
    delegateRegionWillChangeAnimated(true);
    status.fLevel = clamped;
    m_mapView->setMapStatus(status, true);
}

void TVQMapView::setMinZoomLevel(float level) {
    if (!m_mapView) return;
    const float v = std::clamp(level, kMinLevel, kMaxLevel);
    // A new minimum is taken only between the current minimum and maximum, so the range can only
    // narrow; anything else sends the old minimum again.
    if (!std::isfinite(level) || v < minZoomLevel_ || v > maxZoomLevel_) {
        m_mapView->setMinZoomLevel(minZoomLevel_);
        return;
    }
    minZoomLevel_ = v;
    m_mapView->setMinZoomLevel(v);
    QXMapStatus status = getIntenalMapStatus();
    // If the map is already at or above the new minimum it stays put; otherwise it zooms up to the
    // minimum, animated.
    if (status.fLevel >= v) return;
    status.fLevel = v;
    delegateRegionWillChangeAnimated(true);
    m_mapView->setMapStatus(status, true);
    QXMapViewManager::sharedInstance().drawStart();
}

void TVQMapView::setMaxZoomLevel(float level) {
    if (!m_mapView) return;
    const float v = std::clamp(level, kMinLevel, kMaxLevel);
    // As with the minimum, only a value between the current bounds is taken; otherwise the old
    // maximum is sent again.
    if (!std::isfinite(level) || v < minZoomLevel_ || v > maxZoomLevel_) {
        m_mapView->setMaxZoomLevel(maxZoomLevel_);
        return;
    }
    maxZoomLevel_ = v;
    m_mapView->setMaxZoomLevel(v);
    QXMapStatus status = getIntenalMapStatus();
    if (status.fLevel <= v) return;
    status.fLevel = v;
    delegateRegionWillChangeAnimated(true);
    m_mapView->setMapStatus(status, true);
    QXMapViewManager::sharedInstance().drawStart();
}

// The cast to int truncates, so 359.8 degrees reads as 359.
int TVQMapView::rotation() { return int(getIntenalMapStatus().fRotation); }

void TVQMapView::setRotation(int rotation) {
    QXMapStatus status = getIntenalMapStatus();
    // The rotation is passed on as given, without the wrapping that setMapStatus applies.
    if (!m_mapView || double(rotation) == status.fRotation) return;
    delegateRegionWillChangeAnimated(true);
    status.fRotation = rotation;
    m_mapView->setMapStatus(status, true);
}

int TVQMapView::overlooking() { return int(getIntenalMapStatus().fOverlooking); }

void TVQMapView::setOverlooking(int overlooking) {
    // Values outside −45..0 are ignored rather than clamped.
    if (overlooking < kMinOverlook || overlooking > 0) return;
    QXMapStatus status = getIntenalMapStatus();
    if (!m_mapView || double(overlooking) == status.fOverlooking) return;
    delegateRegionWillChangeAnimated(true);
    status.fOverlooking = overlooking;
    m_mapView->setMapStatus(status, true);
}

bool TVQMapView::zoomIn() {
    if (!m_mapView) return false;
    delegateRegionWillChangeAnimated(true);
    return m_mapView->zoomIn();
}

bool TVQMapView::zoomOut() {
    if (!m_mapView) return false;
    delegateRegionWillChangeAnimated(true);
    return m_mapView->zoomOut();
}

// Without a GL view a default-constructed status is returned.
QXMapStatus TVQMapView::getIntenalMapStatus() { return m_mapView ? m_mapView->getMapStatus() : QXMapStatus{}; }

TVQMapStatus TVQMapView::getMapStatus() {
    const QXMapStatus status = getIntenalMapStatus();
    const ui::Size size = m_mapView ? m_mapView->frame().size() : ui::Size{0, 0};
    // Engine offsets are in pixels and the screen point is in view points, so dividing by the
    // integer scale converts between them.
    const double s = QXSDKDeviceInfo::integerRetinaScale();
    TVQMapStatus out;
    out.fLevel = float(status.fLevel);
    out.fRotation = float(status.fRotation);
    out.fOverlooking = float(status.fOverlooking);
    out.targetGeoPt = coordinateOfPlane(status.ptCenter);
    // y is flipped: an engine offset of +100 at scale 2 on a view 480 high gives 240 − 50 = 190.
    out.targetScreenPt = {size.width / 2 + float(status.centerXoffset) / s,
                          size.height / 2 - float(status.centerYoffset) / s};
    return out;
}

void TVQMapView::setMapStatus(TVQMapStatus& wanted, bool animation, int animationMs) {
    QXMapStatus status = getIntenalMapStatus();
    const ui::Size size = m_mapView ? m_mapView->frame().size() : ui::Size{0, 0};
    const int s = QXSDKDeviceInfo::integerRetinaScale();
    // The level is clamped twice: first to the engine's range when it is set, then always to this
    // view's min..max, so even an unset level is pulled into range.
    if (isSet(wanted.fLevel) && double(wanted.fLevel) != status.fLevel)
        status.fLevel = std::clamp(wanted.fLevel, kMinLevel, kMaxLevel);
    status.fLevel = std::clamp(status.fLevel, double(minZoomLevel_), double(maxZoomLevel_));
    if (isSet(wanted.fRotation)) {
        // One fmod brings any angle, however far below zero, into [0, 360).
        float r = std::fmod(wanted.fRotation, 360.0f);
        if (r < 0) r += 360.0f;
        // Adding 360 to a tiny negative can round to exactly 360.0f, which is folded back to 0.
        if (r >= 360.0f) r = 0;
        // The caller's record gets the wrapped angle, because wanted is taken by reference.
        wanted.fRotation = r;
        status.fRotation = r;
    }
    if (isSet(wanted.fOverlooking) && double(wanted.fOverlooking) != status.fOverlooking)
        status.fOverlooking = std::clamp(wanted.fOverlooking, kMinOverlook, 0.0f);
    // The centre moves only when both latitude and longitude are set.
    if (isSet(wanted.targetGeoPt.latitude) && isSet(wanted.targetGeoPt.longitude))
        status.ptCenter = planeOfCoordinate(wanted.targetGeoPt);
    const ui::Point p = wanted.targetScreenPt;
    if (isSet(p.x) && isSet(p.y) && p.x >= 0 && p.y >= 0 && p.x != 0 && p.x <= size.width &&
        p.y <= size.height) {
        // Offsets are pixels from the middle with y pointing up. For example, at scale 2 on a
        // 320×480 view, point (200, 100) gives offsets (80, 280).
        status.centerXoffset = s * int(p.x - size.width / 2);
        status.centerYoffset = -s * int(p.y - size.height / 2);
        // The pixel is remembered so that turning touch-point centring off can restore it.
        mCenterPixelX_ = p.x;
        mCenterPixelY_ = p.y;
    }
    if (m_mapView) m_mapView->setMapStatus(status, animation, animationMs);
}

void TVQMapView::setMapCenterToScreenPt(ui::Point point) {
    if (!m_mapView) return;
    const ui::Size size = m_mapView->frame().size();
    // Points outside the GL view's size are ignored.
    if (!(point.x >= 0 && point.x <= size.width && point.y >= 0 && point.y <= size.height)) return;
    const int s = QXSDKDeviceInfo::integerRetinaScale();
    QXMapStatus status = getIntenalMapStatus();
    status.centerXoffset = s * int(point.x - size.width / 2);
    status.centerYoffset = -s * int(point.y - size.height / 2);
    mCenterPixelX_ = point.x;
    mCenterPixelY_ = point.y;
    // This call is not animated, and the plane centre is unchanged; only the pixel where the
    // centre is drawn moves.
    m_mapView->setMapStatus(status);
}

void TVQMapView::setChangeWithTouchPointCenterEnabled(bool enabled) {
    if (enabled == isChangeWithTouchPointCenterEnabled_) return;
    isChangeWithTouchPointCenterEnabled_ = enabled;
    if (tapDectectView_) tapDectectView_->setEnableChangeWithTouchPointCenter(enabled);
    // Only the first switch to off moves anything. The plane point under the remembered pixel, or
    // under the middle, becomes the centre and is pinned to that pixel.
    if (enabled || isCenterPtReverted_ || !m_mapView) return;
    const ui::Size size = m_mapView->frame().size();
    const ui::Point p = mCenterPixelX_ != kNoCenterPixel && mCenterPixelY_ != kNoCenterPixel
                            ? ui::Point{mCenterPixelX_, mCenterPixelY_}
                            : ui::Point{size.width / 2, size.height / 2};
    QXMapStatus status = getIntenalMapStatus();
    status.ptCenter = m_mapView->scrPtToGeoPoint(p);
    m_mapView->setMapStatus(status);
    setMapCenterToScreenPt(p);
    // Once this flag is set, later switches to off no longer re-centre the map.
    isCenterPtReverted_ = true;
}

// --- gesture switches ---

void TVQMapView::setZoomEnabled(bool on) {
    isZoomEnabled_ = on;
    if (tapDectectView_) tapDectectView_->setEnableZoom(on);
}

void TVQMapView::setZoomEnabledWithTap(bool on) {
    isZoomEnabledWithTap_ = on;
    if (tapDectectView_) tapDectectView_->setEnableZoomWithTap(on);
}

void TVQMapView::setOverlookEnabled(bool on) {
    isOverlookEnabled_ = on;
    if (tapDectectView_) tapDectectView_->setEnterLookOverEnable(on);
}

void TVQMapView::setRotateEnabled(bool on) {
    isRotateEnabled_ = on;
    if (tapDectectView_) tapDectectView_->setEnterRotateEnable(on);
}

void TVQMapView::setScrollEnabled(bool on) {
    isMoveEnabled_ = on;
    if (tapDectectView_) tapDectectView_->setEnterMoveEnable(on);
}

// --- conversions ---

CLLocationCoordinate2D TVQMapView::convertPointToCoordinate(ui::Point point, const ui::View* fromView) {
    if (!m_mapView) return {0, 0};
    // The point is first taken into this view's coordinates, then through the GL view to the plane
    // and on to degrees.
    return coordinateOfPlane(m_mapView->scrPtToGeoPoint(convertPointFrom(point, fromView)));
}

ui::Point TVQMapView::convertCoordinateToPoint(CLLocationCoordinate2D coordinate, const ui::View* toView) {
    if (!m_mapView) return {0, 0};
    // The GL view's point is converted as a point of this view, since the GL view is framed from
    // this view's origin.
    return convertPointTo(glPointOfCoordinate(coordinate), toView);
}

ui::Point TVQMapView::glPointOfCoordinate(CLLocationCoordinate2D coordinate) {
    // Callers must have a GL view, as convertCoordinateToPoint checks before calling.
    return m_mapView->geoPointToScrpt(planeOfCoordinate(coordinate));
}

QXPoint TVQMapView::planeOfListed(size_t index, const TVQAnnotation& model) {
    return listedPlanes_.at(index, model.coordinate(), planeOfCoordinate);
}

TVQMapRect TVQMapView::convertRectToMapRect(const ui::Rect& rect, const ui::View* fromView) {
    if (!m_mapView) return {0, 0, 0, 0};
    const ui::Rect own = convertRectFrom(rect, fromView);
    const QXPoint a = m_mapView->scrPtToGeoPoint(own.origin());
    const QXPoint b = m_mapView->scrPtToGeoPoint({own.maxX(), own.maxY()});
    // Only the top-left and bottom-right pixels are converted, and their plane values are
    // truncated to int.
    return EngineRectToMapRect(CVRect(int(a.x), int(a.y), int(b.x), int(b.y)));
}

ui::Rect TVQMapView::convertMapRectToRect(const TVQMapRect& mapRect, const ui::View* toView) {
    if (!m_mapView) return {0, 0, 0, 0};
    const CVRect plane = MapRectToEngineRect(mapRect);
    const CVRect bound = MapRectToEngineBound(mapRect);
    // Both the rect's plane corners and its engine bound go through the GL view, and the box
    // around all four screen points is returned.
    const QXPoint corners[4] = {{double(plane.left), double(plane.top)},
                                {double(plane.right), double(plane.bottom)},
                                {double(bound.left), double(bound.top)},
                                {double(bound.right), double(bound.bottom)}};
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < 4; ++i) {
        const ui::Point p = m_mapView->geoPointToScrpt(corners[i]);
        x0 = i == 0 ? p.x : std::min(x0, p.x);
        y0 = i == 0 ? p.y : std::min(y0, p.y);
        x1 = i == 0 ? p.x : std::max(x1, p.x);
        y1 = i == 0 ? p.y : std::max(y1, p.y);
    }
    const ui::Rect box{x0, y0, x1 - x0, y1 - y0};
    // A zero side is widened to 1 for the conversion and set back to 0 afterwards.
    if (box.width != 0 && box.height != 0) return convertRectTo(box, toView);
    ui::Rect converted = convertRectTo({box.x, box.y, box.width == 0 ? 1 : box.width, box.height == 0 ? 1 : box.height},
                                       toView);
    if (box.width == 0) converted.width = 0;
    if (box.height == 0) converted.height = 0;
    return converted;
}

TVQCoordinateRegion TVQMapView::convertRectToRegion(const ui::Rect& rect, const ui::View* fromView) {
    return RegionForMapRectCorners(convertRectToMapRect(rect, fromView));
}

ui::Rect TVQMapView::convertRegionToRect(const TVQCoordinateRegion& region, const ui::View* toView) {
    return convertMapRectToRect(MapRectForRegion(region), toView);
}

// --- scale bar ---

bool TVQMapView::showMapScaleBar() const { return scaleView_ && !scaleView_->isHidden(); }

void TVQMapView::setShowMapScaleBar(bool show) {
    if (!show) {
        hideScaleView();
        return;
    }
    if (!scaleView_ && m_mapView) {
        // The scale bar is placed 5 points from the left and 60 above the bottom, made hidden,
        // then shown by revealScaleView.
        scaleView_ = BaseMapScaleView::make({5, viewRect_.height - 60, 50, 20}, m_mapView);
        m_mapView->addSubview(scaleView_);
        hideScaleView();
    }
    revealScaleView();
}

void TVQMapView::hideScaleView() {
    if (!scaleView_) return;
    // The bar is hidden three ways: its own scale flag, zero opacity and the hidden flag;
    // revealScaleView undoes all three.
    scaleView_->setMapScaleShow(false);
    scaleView_->layer().setOpacity(0);
    scaleView_->setHidden(true);
}

void TVQMapView::revealScaleView() {
    if (!scaleView_) return;
    scaleView_->setMapScaleShow(true);
    scaleView_->layer().setOpacity(1);
    scaleView_->setHidden(false);
}

ui::Point TVQMapView::mapScaleBarPosition() const { return scaleView_ ? scaleView_->frame().origin() : ui::Point{0, 0}; }

void TVQMapView::setMapScaleBarPosition(ui::Point position) {
    if (!scaleView_) return;
    // The bar keeps its size; only its origin moves.
    scaleViewPositon_ = position;
    const ui::Size size = scaleView_->frame().size();
    scaleView_->setScaleFrame({position.x, position.y, size.width, size.height});
}

// --- overlays ---

const std::vector<std::shared_ptr<TVQOverlay>>& TVQMapView::overlays() const { return overlays_->overlays(); }
// Each overlay call forwards to the overlay helper, which keeps the list and its views.
void TVQMapView::addOverlay(const std::shared_ptr<TVQOverlay>& overlay) { overlays_->addOverlay(overlay); }
void TVQMapView::addOverlays(const std::vector<std::shared_ptr<TVQOverlay>>& overlays) {
    overlays_->addOverlays(overlays);
}
void TVQMapView::removeOverlay(const std::shared_ptr<TVQOverlay>& overlay) { overlays_->removeOverlay(overlay); }
void TVQMapView::removeOverlays(const std::vector<std::shared_ptr<TVQOverlay>>& overlays) {
    overlays_->removeOverlays(overlays);
}
void TVQMapView::insertOverlay(const std::shared_ptr<TVQOverlay>& overlay, size_t index) {
    overlays_->insertOverlay(overlay, index);
}
void TVQMapView::insertOverlayAbove(const std::shared_ptr<TVQOverlay>& overlay,
                                    const std::shared_ptr<TVQOverlay>& sibling) {
    overlays_->insertOverlayAbove(overlay, sibling);
}
void TVQMapView::insertOverlayBelow(const std::shared_ptr<TVQOverlay>& overlay,
                                    const std::shared_ptr<TVQOverlay>& sibling) {
    overlays_->insertOverlayBelow(overlay, sibling);
}
void TVQMapView::exchangeOverlayAtIndex(size_t index1, size_t index2) {
    overlays_->exchangeOverlayAtIndex(index1, index2);
}
std::shared_ptr<TVQOverlayView> TVQMapView::viewForOverlay(const std::shared_ptr<TVQOverlay>& overlay) const {
    return overlays_->viewForOverlay(overlay);
}

void TVQMapView::refresh() {
    // drawStop keeps the shared link running while a controller reports draw flag 1.
    if (m_mapView) m_mapView->setDrawFlag(1);
    auto& manager = QXMapViewManager::sharedInstance();
    manager.drawStart();
    // This resumes every listed view's controller, not just this view's.
    manager.OnResume();
}

// --- the GL view's reports ---

void TVQMapView::delegateRegionWillChangeAnimated(bool animated) {
    // The will-change is sent only on the first call of a move, and isMove_ then stays set until a
    // did-change.
    if (!isMove_) tell([&](TVQMapViewDelegate& d) { d.regionWillChangeAnimated(*this, animated); });
    isMove_ = true;
}

void TVQMapView::delegateRegionDidChangeAnimated(bool animated) {
    // The did-change is sent only while a move is under way, so unmatched did-changes are dropped.
    if (isMove_) tell([&](TVQMapViewDelegate& d) { d.regionDidChangeAnimated(*this, animated); });
    isMove_ = false;
}

// A touch counts as a tap until it moves.
void TVQMapView::onTouchMapBegan() { isSingleTapOnly_ = true; }

void TVQMapView::onTouchMapMoved() {
    isSingleTapOnly_ = false;
    if (!isMove_) {
        delegateRegionWillChangeAnimated(false);
        // Moving the map by touch also cancels the compass mode.
        userLocation_->moveToCancelCompass();
    }
    isMove_ = true;
}

void TVQMapView::onTouchMapEnd() {
    // A touch that never moved ends without a report.
    if (isMove_ && !isSingleTapOnly_) delegateRegionDidChangeAnimated(false);
}

void TVQMapView::onDoubleTouchMoved() {
    if (!isMove_) delegateRegionWillChangeAnimated(false);
    isMove_ = true;
}

void TVQMapView::onDoubleTouchEnd() {
    if (isMove_) delegateRegionDidChangeAnimated(false);
}

void TVQMapView::onSingleTapAtPoint(MapView& sender, ui::Point) {
    // Taps from another map view, or taps during a move, leave the callouts up.
    if (&sender == m_mapView.get() && !isMove_) clearPaopao();
}

void TVQMapView::onDoubleTapAtPoint(MapView& sender, ui::Point) {
    if (&sender != m_mapView.get() || isMove_) return;
    clearPaopao();
    // Only the will-change is sent here; the move is closed by a later report.
    delegateRegionWillChangeAnimated(true);
}

// Two-finger taps take the same path as double taps.
void TVQMapView::onTwoFingerTapAtPoint(MapView& sender, ui::Point point) { onDoubleTapAtPoint(sender, point); }

// true opens a move and false closes it; the pairing through isMove_ drops repeats.
void TVQMapView::animationStatus(bool status, bool animate) {
    if (status) delegateRegionWillChangeAnimated(animate);
    else delegateRegionDidChangeAnimated(animate);
}

void TVQMapView::delegateOnMapStatusDidChanged(MapView& sender) {
    if (&sender == m_mapView.get()) tell([&](TVQMapViewDelegate& d) { d.mapStatusDidChanged(*this); });
}

void TVQMapView::onClickMapMark(MapView& sender, const std::shared_ptr<QXGeoElement>& geo) {
    if (&sender != m_mapView.get() || !geo) return;
    // The label's plane point is turned into degrees for the delegate.
    const TVQMapPoi poi{geo->text, coordinateOfPlane(geo->pt)};
    tell([&](TVQMapViewDelegate& d) { d.onClickedMapPoi(*this, poi); });
}

void TVQMapView::onClickMapBlank(MapView& sender, ui::Point point) {
    if (&sender != m_mapView.get()) return;
    // The point is given in this view's coordinates.
    const CLLocationCoordinate2D coordinate = convertPointToCoordinate(point, this);
    tell([&](TVQMapViewDelegate& d) { d.onClickedMapBlank(*this, coordinate); });
}

// A double click is handled through the delegate only while one is set.
bool TVQMapView::isProcessDoubleClickSelf() { return delegate_.lock() != nullptr; }

void TVQMapView::onProcessDoubleClickSelf(ui::Point point) {
    const CLLocationCoordinate2D coordinate = convertPointToCoordinate(point, this);
    tell([&](TVQMapViewDelegate& d) { d.onDoubleClick(*this, coordinate); });
}

void TVQMapView::onLongTouchMapPress(ui::Point point) {
    const CLLocationCoordinate2D coordinate = convertPointToCoordinate(point, this);
    tell([&](TVQMapViewDelegate& d) { d.onLongClick(*this, coordinate); });
}

void TVQMapView::onDrawFrame() {
    // On each main-map paint notice, the annotation views, the location icon and the overlay views
    // are brought in line with the frame.
    checkAnnotationViews();
    // The location icon moves only while it is shown and a location is known.
    if (userLocation_->showsUserLocation() && userLocation_->userLocation()) userLocation_->updateLocationPosition(false);
    overlays_->checkOverlayViews();
}

}  // namespace sdk
