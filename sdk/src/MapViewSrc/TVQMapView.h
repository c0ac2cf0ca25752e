// The map view an application embeds: map type, region and status with their limits,
// gesture switches, conversions between the view, map rects and coordinates, the logo and
// the scale bar, the snapshot, the annotations with their views and callouts, the
// overlays (their list and views live in TVQMapViewOverlays) and the user heat map. It owns one GL map view that
// does the engine work and tells the application through TVQMapViewDelegate.
#pragma once

#include <foundation/NotificationCenter.h>
#include <foundation/SlicedRelease.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "AnnotationSrc/TVQActionPaopaoView.h"
#include "AnnotationSrc/TVQAnnotation.h"
#include "HeatMapSrc/QXHeatMapOverlay.h"
#include "MapViewSrc/ListedPlanes.h"
#include "MapViewSrc/MapView.h"
#include "MapViewSrc/ModelViewMap.h"
#include "MapViewSrc/TVQMapValues.h"
#include "MapViewSrc/TVQMapViewDelegate.h"
#include "ui/ImageView.h"

namespace sdk {

class BaseMapScaleView;
class CompassOverlay;
class GroundOverlay;
class QXUserLocationDisplay;
class TVQAnnotationView;
class TVQGroundOverlay;
class TVQMapViewOverlays;
class TVQUserLocation;

using TVQMapPoint = _tavin_framework::SDKMapPoint;
using TVQMapRect = _tavin_framework::SDKMapRect;
using TVQCoordinateSpan = _tavin_framework::SDKCoordinateSpan;
using TVQCoordinateRegion = _tavin_framework::SDKCoordinateRegion;

// Map types: which of traffic and satellite are shown (any other value: neither).
enum TVQMapType : uint64_t {
    TVQMapTypeStandard = 1,
    TVQMapTypeTrafficOn = 2,
    TVQMapTypeSatellite = 4,
    TVQMapTypeTrafficAndSatellite = 8,
};

// Posted on the SDK's centre: draw annotations and overlays of the map view that is the
// sender now (TVQMapView::updateMap).
inline constexpr const char* kTVQNotificationMainMapPaint = "TVQNotificationMainMapPaint";

// Main thread only. Make it with create() (the GL map view holds it weakly as its
// delegate). Without a GL view (after uninitMapView) getters answer zero values and setters
// leave the engine alone.
class TVQMapView : public ui::View,
                   public MapViewDelegate,
                   public TVQActionPaopaoViewDelegate,
                   private QXHeatMapLayerHost {
public:
    // The engine's level range.
    static constexpr float kMinLevel = 3.0f, kMaxLevel = 19.0f;
    static constexpr double kNoCenterPixel = -100000.0;

    // An empty frame becomes (0, 0, 2, 2).
    static std::shared_ptr<TVQMapView> create(const ui::Rect& frame);
    explicit TVQMapView(const ui::Rect& frame);  // use create()
    ~TVQMapView() override;

    void setDelegate(std::weak_ptr<TVQMapViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<TVQMapViewDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<MapView>& glMapView() const { return m_mapView; }

    // --- life and layout ---
    bool adjustMapWindowWithFrame(const ui::Rect& frame);
    void deviceOrientationChange();
    // The application's controller calls these as it appears and disappears.
    void viewWillAppear();
    void viewWillDisappear();
    // The map as shown: the frame with the views over it (annotations, callouts, overlays).
    ui::ImagePtr takeSnapshot();
    // The archived form: "MapRect" (four doubles of visibleMapRect) and "MapType".
    struct Archive {
        TVQMapRect mapRect{};
        int mapType = 0;
    };
    Archive encodeWithCoder() const;

    // --- map type, region and status ---
    uint64_t mapType() const { return mapType_; }
    void setMapType(uint64_t type);
    TVQCoordinateRegion region();
    void setRegion(const TVQCoordinateRegion& region) { setRegion(region, false); }
    void setRegion(const TVQCoordinateRegion& region, bool animated);
    TVQCoordinateRegion regionThatFits(const TVQCoordinateRegion& region);
    TVQMapRect visibleMapRect();
    void setVisibleMapRect(const TVQMapRect& rect) { setVisibleMapRect(rect, false); }
    void setVisibleMapRect(const TVQMapRect& rect, bool animated);
    void setVisibleMapRect(const TVQMapRect& rect, ui::EdgeInsets padding, bool animated);
    TVQMapRect mapRectThatFits(const TVQMapRect& rect) { return mapRectThatFits(rect, {}); }
    TVQMapRect mapRectThatFits(const TVQMapRect& rect, ui::EdgeInsets padding);
    CLLocationCoordinate2D centerCoordinate();
    void setCenterCoordinate(CLLocationCoordinate2D coordinate) { setCenterCoordinate(coordinate, false); }
    void setCenterCoordinate(CLLocationCoordinate2D coordinate, bool animated);
    float zoomLevel();
    void setZoomLevel(float level);
    float minZoomLevel() const { return minZoomLevel_; }
    float maxZoomLevel() const { return maxZoomLevel_; }
    // The range only narrows: a value outside the current range is refused.
    void setMinZoomLevel(float level);
    void setMaxZoomLevel(float level);
    int rotation();
    void setRotation(int rotation);
    int overlooking();
    void setOverlooking(int overlooking);  // outside [-45, 0]: ignored
    bool zoomIn();
    bool zoomOut();
    TVQMapStatus getMapStatus();
    void setMapStatus(TVQMapStatus& status) { setMapStatus(status, false); }
    void setMapStatus(TVQMapStatus& status, bool animation) { setMapStatus(status, animation, 300); }
    // Unset fields (kTVQMapStatusUnset) and fields that are no finite number keep the current
    // value; the rotation written back to `status` is the one applied, in [0, 360).
    void setMapStatus(TVQMapStatus& status, bool animation, int animationMs);
    QXMapStatus getIntenalMapStatus();
    void setMapCenterToScreenPt(ui::Point point);
    bool isChangeWithTouchPointCenterEnabled() const { return isChangeWithTouchPointCenterEnabled_; }
    void setChangeWithTouchPointCenterEnabled(bool enabled);

    // --- gesture switches ---
    bool isZoomEnabled() const { return isZoomEnabled_; }
    void setZoomEnabled(bool on);
    bool isZoomEnabledWithTap() const { return isZoomEnabledWithTap_; }
    void setZoomEnabledWithTap(bool on);
    bool isOverlookEnabled() const { return isOverlookEnabled_; }
    void setOverlookEnabled(bool on);
    bool isRotateEnabled() const { return isRotateEnabled_; }
    void setRotateEnabled(bool on);
    bool isScrollEnabled() const { return isMoveEnabled_; }
    void setScrollEnabled(bool on);

    // --- conversions (`view` null: the window) ---
    CLLocationCoordinate2D convertPointToCoordinate(ui::Point point, const ui::View* fromView);
    ui::Point convertCoordinateToPoint(CLLocationCoordinate2D coordinate, const ui::View* toView);
    TVQMapRect convertRectToMapRect(const ui::Rect& rect, const ui::View* fromView);
    ui::Rect convertMapRectToRect(const TVQMapRect& mapRect, const ui::View* toView);
    TVQCoordinateRegion convertRectToRegion(const ui::Rect& rect, const ui::View* fromView);
    ui::Rect convertRegionToRect(const TVQCoordinateRegion& region, const ui::View* toView);

    // --- scale bar ---
    bool showMapScaleBar() const;
    void setShowMapScaleBar(bool show);
    ui::Point mapScaleBarPosition() const;
    void setMapScaleBarPosition(ui::Point position);
    const std::shared_ptr<BaseMapScaleView>& scaleView() const { return scaleView_; }

    // --- annotations (TVQMapViewAnnotations.cpp) ---
    const std::vector<std::shared_ptr<TVQAnnotation>>& annotations() const { return annotations_; }
    void addAnnotation(const std::shared_ptr<TVQAnnotation>& annotation);
    void addAnnotations(const std::vector<std::shared_ptr<TVQAnnotation>>& annotations);
    void removeAnnotation(const std::shared_ptr<TVQAnnotation>& annotation);
    void removeAnnotations(const std::vector<std::shared_ptr<TVQAnnotation>>& annotations);
    std::shared_ptr<TVQAnnotationView> viewForAnnotation(const std::shared_ptr<TVQAnnotation>& annotation) const;
    // The view parked under the identifier, once; null when none is.
    std::shared_ptr<TVQAnnotationView> dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier);
    void selectAnnotation(const std::shared_ptr<TVQAnnotation>& annotation, bool animated);
    void deselectAnnotation(const std::shared_ptr<TVQAnnotation>& annotation, bool animated);
    bool isSelectedAnnotationViewFront() const { return isSelectedAnnotationViewFront_; }
    void setIsSelectedAnnotationViewFront(bool front) { isSelectedAnnotationViewFront_ = front; }
    bool isPaoPaoViewShow() const { return isPaoPaoViewShow_; }
    // Deselects the first selected view (its callout goes).
    void clearPaopao();
    // Places every annotation's view at its coordinate: the per-frame pass. On a still map it
    // walks on after the views the pass before placed, while they stand as it placed them.
    void checkAnnotationViews();
    // How many models the last pass walked.
    size_t annotationsWalkedLastPass() const { return annotationsWalked_; }
    // Asks for annotations and overlays to be laid out now (through the SDK's centre).
    void updateMap();
    // The view's frame for a screen point of its model (the map's rotation and tilt apply to
    // enabled-3D views).
    void setAnnotationViewFrame(TVQAnnotationView& view, ui::Point center);
    // The model's point in the GL view; true when it lies inside it.
    bool isAnnotationViewInScreen(const TVQAnnotation& annotation, ui::Point& center);
    void selectAnnotationView(TVQAnnotationView& view, bool needClear, bool needNotify);
    void deselectAnnotationView(TVQAnnotationView& view);
    // The end of a drag: the model takes the coordinate under the view.
    void updateAnnotationCoordinate(TVQAnnotationView& view);
    // Stores a view for the model and puts it on the GL view itself.
    void addAnnotationView(const std::shared_ptr<TVQAnnotation>& annotation,
                           const std::shared_ptr<TVQAnnotationView>& view);
    // How long a pin dropped to y falls on a map `mapHeight` high; 0: it is not animated.
    static double pinDropDuration(double y, double mapHeight);

    // --- overlays (their list and views: TVQMapViewOverlays) ---
    const std::vector<std::shared_ptr<TVQOverlay>>& overlays() const;
    void addOverlay(const std::shared_ptr<TVQOverlay>& overlay);
    void addOverlays(const std::vector<std::shared_ptr<TVQOverlay>>& overlays);
    void removeOverlay(const std::shared_ptr<TVQOverlay>& overlay);
    void removeOverlays(const std::vector<std::shared_ptr<TVQOverlay>>& overlays);
    void insertOverlay(const std::shared_ptr<TVQOverlay>& overlay, size_t index);
    void insertOverlayAbove(const std::shared_ptr<TVQOverlay>& overlay, const std::shared_ptr<TVQOverlay>& sibling);
    void insertOverlayBelow(const std::shared_ptr<TVQOverlay>& overlay, const std::shared_ptr<TVQOverlay>& sibling);
    void exchangeOverlayAtIndex(size_t index1, size_t index2);
    std::shared_ptr<TVQOverlayView> viewForOverlay(const std::shared_ptr<TVQOverlay>& overlay) const;
    TVQMapViewOverlays& overlayViews() { return *overlays_; }
    // The parent of overlay views drawn by the view layer.
    const std::shared_ptr<ui::View>& viewContainer() const { return viewContainer_; }
    // After a change of the overlays: the GL view draws again.
    void refresh();

    // --- user location, compass and ground images (LocationSrc/TVQMapViewLocation.cpp) ---
    // A fix from the application (null: only the fix object is made).
    void updateLocationData(const TVQUserLocation* fix);
    bool showsUserLocation() const;
    void setShowsUserLocation(bool shows);
    // 0 none, 1 follow, 2 follow with heading.
    int userTrackingMode() const;
    void setUserTrackingMode(int mode);
    void updateLocationViewWithParam(const TVQLocationViewDisplayParam* param);
    bool isUserLocationVisible();
    QXUserLocationDisplay& userLocationDisplay() { return *userLocation_; }
    ui::Point compassPosition() const;
    void setCompassPosition(ui::Point position);
    const std::shared_ptr<CompassOverlay>& compassOverlay() const { return compassLay_; }
    // A ground image to the map and back; false when the engine did not take it.
    bool addGround(const std::shared_ptr<TVQGroundOverlay>& overlay);
    bool removeGround(const std::shared_ptr<TVQGroundOverlay>& overlay);
    // --- heat map (TVQMapViewHeatMap.cpp) ---
    // The heat map's check (checkHeatMapInputValid: the caller's nodes are filtered); when it
    // passes, the copy on the plane becomes the heat-map service's data.
    bool checkInputValid(TVQHeatMap& heatMap);
    // Draws the heat map over the map once its nodes are indexed; nothing when it is refused.
    void addHeatMap(TVQHeatMap& heatMap);
    // Hides the heat map and drops its data and the engine's tiles.
    void removeHeatMap();
    // Null without a GL view.
    QXHeatMapOverlay* heatMapOverlay() const { return heatMapOverlay_.get(); }

    // --- the GL view's reports (MapViewDelegate) ---
    void onTouchMapBegan() override;
    void onTouchMapMoved() override;
    void onTouchMapEnd() override;
    void onDoubleTouchMoved() override;
    void onDoubleTouchEnd() override;
    void onSingleTapAtPoint(MapView&, ui::Point) override;
    void onDoubleTapAtPoint(MapView&, ui::Point) override;
    void onTwoFingerTapAtPoint(MapView&, ui::Point) override;
    void animationStatus(bool status, bool animate) override;
    void delegateOnMapStatusDidChanged(MapView&) override;
    void onClickMapMark(MapView&, const std::shared_ptr<QXGeoElement>& geo) override;
    void onClickMapBlank(MapView&, ui::Point point) override;
    bool isProcessDoubleClickSelf() override;
    void onProcessDoubleClickSelf(ui::Point point) override;
    void onLongTouchMapPress(ui::Point point) override;
    void onDrawFrame() override;
    // The engine's tile layer holds too many textures (message 999).
    void onHeatMapNeedClean(MapView&) override;
    // The callout of the selected view was tapped.
    void onMoreButtonClicked() override;

    void didMoveToWindow() override;

protected:
    void boundsSizeDidChange(ui::Size oldSize) override;

private:
    void initSubView();
    void initMapView();
    void uninitMapView();
    void initLogoIcon();
    void placeLogo();
    void initMapControlSetting();
    void registerNotification();
    void unRegisterNotification();
    void delegateRegionWillChangeAnimated(bool animated);
    void delegateRegionDidChangeAnimated(bool animated);
    template <class Call>
    void tell(Call call) {
        if (auto delegate = delegate_.lock()) call(*delegate);
    }
    TVQAnnotationView* cachedViewAt(const void* address) const;
    // The control's rotation and overlook (degrees), zero without one.
    struct TurnAndTilt {
        float rotation, overlook;
    };
    TurnAndTilt mapTurnAndTilt() const;
    void placeAnnotationView(TVQAnnotationView& view, ui::Point center, TurnAndTilt turn);
    // The GL view's point of a coordinate (there must be a GL view).
    ui::Point glPointOfCoordinate(CLLocationCoordinate2D coordinate);
    // The plane point of the model at `index` of the frame pass's walk (kept: ListedPlanes).
    QXPoint planeOfListed(size_t index, const TVQAnnotation& model);
    void hideScaleView();
    void revealScaleView();
    std::shared_ptr<TVQAnnotationView> makeAnnotationView(const std::shared_ptr<TVQAnnotation>& annotation);
    void playDropAnimation(TVQAnnotationView& view);
    // The heat-map service announced a ready index or tile: the layer is shown and redrawn.
    void updateHeatMapLayer();
    // The heat-map overlay's view of the GL view's map control (nothing without one).
    intptr_t AddLayer(void* hook, int updateFlags, int refreshMs, const _tavin_vi::CVString& name) override;
    void SetLayerVisible(intptr_t layer, int show) override;
    void UpdateLayer(intptr_t layer) override;
    void ClearSDKHeatMap() override;

    std::weak_ptr<TVQMapViewDelegate> delegate_;
    std::shared_ptr<MapView> m_mapView;
    uint64_t staticMapType_ = TVQMapTypeStandard;
    uint64_t mapType_ = TVQMapTypeStandard;
    bool isZoomEnabled_ = false;
    bool isZoomEnabledWithTap_ = false;
    bool isOverlookEnabled_ = false;
    bool isRotateEnabled_ = false;
    bool isMoveEnabled_ = false;
    bool isChangeWithTouchPointCenterEnabled_ = false;
    QXMapStatus status_;
    ui::Rect viewRect_;
    std::shared_ptr<ui::ImageView> logoView_;
    std::shared_ptr<BaseMapScaleView> scaleView_;
    ui::Point scaleViewPositon_{0, 0};
    bool isMove_ = false;
    bool isSingleTapOnly_ = false;
    std::shared_ptr<TapDetectingView> tapDectectView_;
    std::shared_ptr<ui::View> viewContainer_;
    bool isPaoPaoViewShow_ = false;
    double mCenterPixelX_ = kNoCenterPixel;
    double mCenterPixelY_ = kNoCenterPixel;
    bool isCenterPtReverted_ = false;
    float minZoomLevel_ = kMinLevel;
    float maxZoomLevel_ = kMaxLevel;
    std::vector<foundation::ObserverToken> observers_;
    // The models taken off the map and the views dropped, freed over the next display refreshes;
    // what the map still holds when it goes is handed over too, and freed after it. Declared
    // before the lists and overlays_ that hand it what they drop, so it outlives them.
    foundation::SlicedRelease letGo_;

    // Annotations. Views are keyed by the model's identity, so two models never share one.
    std::vector<std::shared_ptr<TVQAnnotation>> annotations_;
    uint64_t annotationListChanges_ = 0;   // models added or taken away, ever
    uint64_t annotationListRewrites_ = 0;  // models taken away, ever
    ListedPlanes listedPlanes_;   // of the frame pass's walk
    // What a frame pass placed the views by, and how many models from the first it walked then.
    // On a map that held still since, its list only grown and no view placed changed (nor
    // the models' places), those views stand where the next pass would place them: it walks on
    // after them. Thousands of pins were placed anew at every frame of a still map that
    // brought a few more (a footprint map placing forty thousand places a slice at a time).
    struct PlacingInputs {
        QXMapStatus status;
        ui::Point origin, xAxis, yAxis;
        double scale = 0;
        uint64_t listRewrites = 0, viewChanges = 0, viewPlacingChanges = 0;
        bool operator==(const PlacingInputs&) const = default;
    };
    struct PlacedLead {
        PlacingInputs inputs;
        size_t count = 0;
    };
    std::optional<PlacedLead> placedLead_;
    size_t annotationsWalked_ = 0;
    // How many models from the first the last pass placed that stand as it placed them, for a pass made by `now`.
    size_t placedLeadStanding(const PlacingInputs& now) const;
    ModelViewMap<TVQAnnotation, TVQAnnotationView> annotationViews_;
    std::unordered_map<std::string, std::shared_ptr<TVQAnnotationView>> reuseAnnotationViews_;
    bool isSelectedAnnotationViewFront_ = false;

    std::unique_ptr<TVQMapViewOverlays> overlays_;

    // The user location keeps its icon in the annotation-view cache.
    friend class QXUserLocationDisplay;
    std::unique_ptr<QXUserLocationDisplay> userLocation_;
    std::shared_ptr<CompassOverlay> compassLay_;
    std::unique_ptr<GroundOverlay> groundOverlay_;
    // Compass and ground layer go before the GL view they work on.
    void releaseLocationParts();
    void showCompass(bool show);
    // Made with the GL view, through this view as its layer host.
    std::unique_ptr<QXHeatMapOverlay> heatMapOverlay_;
};

}  // namespace sdk
