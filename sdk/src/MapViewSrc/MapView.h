// The view that shows one engine map: its GL surface, the gesture view over it and a
// container for overlay views; it draws a frame on each display-link tick, turns gestures
// into engine gesture messages, and tells its delegate what happened on the map.
#pragma once

#include <foundation/NotificationCenter.h>

#include <memory>
#include <vector>

#include "EAGLSrc/TavinMapEAGLView.h"
#include "GestureSrc/TapDetectingView.h"
#include "MapViewSrc/MapController.h"
#include "MapViewSrc/QXGeoElement.h"
#include "MapViewSrc/QXMapStatus.h"
#include "ui/View.h"

namespace sdk {

class MapView;

// What the map view tells its owner (the public map view). Every message is optional: the
// defaults do nothing. Points are in the map view's points.
class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    virtual void onTwoFingerTapAtPoint(MapView&, ui::Point) {}
    virtual void onDoubleTapAtPoint(MapView&, ui::Point) {}
    virtual void onSingleTapAtPoint(MapView&, ui::Point) {}
    virtual void onTouchMapBegan() {}
    virtual void onTouchMapMoved() {}
    virtual void onTouchMapEnd() {}
    virtual void onDoubleTouchBegan() {}
    virtual void onDoubleTouchMoved() {}
    virtual void onDoubleTouchEnd() {}
    virtual void onLongTouchMapPress(ui::Point) {}
    // A picked label or traffic event.
    virtual void onClickMapMark(MapView&, const std::shared_ptr<QXGeoElement>&) {}
    virtual void onClickMapBlank(MapView&, ui::Point) {}
    virtual void onClickStreetScape(const std::shared_ptr<QXStreetScapeEvent>&) {}
    // True: a double tap is first offered to onProcessDoubleClickSelf.
    virtual bool isProcessDoubleClickSelf() { return false; }
    virtual void onProcessDoubleClickSelf(ui::Point) {}
    virtual void animationStatus(bool status, bool animate) { (void)status, (void)animate; }
    // A frame was drawn: annotations and overlay views are placed now.
    virtual void onDrawFrame() {}
    virtual void delegateOnMapStatusDidChanged(MapView&) {}
    virtual void onHeatMapNeedClean(MapView&) {}
};

// Something drawn over the map with GL after each frame (the compass, the scale bar).
class MapViewOverlay {
public:
    virtual ~MapViewOverlay() = default;
    virtual bool isShow() const = 0;
    virtual void draw() = 0;
};

// Main thread only. Make it with create(): the gesture view holds it weakly. It leaves the
// view manager's list when deleted or destroyed.
class MapView : public ui::View, public TapDetectingViewDelegate, public TapDetectingMapView {
public:
    // The plane's extent: a double-tapped centre is held inside it.
    static constexpr double kPlaneMinX = -20037028.0, kPlaneMaxX = 20037320.0;
    static constexpr double kPlaneMinY = -15955043.0, kPlaneMaxY = 19454486.0;
    // The conversions' answer when there is no control.
    static constexpr double kNoConversion = 16777215.0;

    static std::shared_ptr<MapView> create(const ui::Rect& frame);
    explicit MapView(const ui::Rect& frame);  // use create()
    ~MapView() override;

    // Leaves the view manager's list (and so its frames).
    void deleteMapView();
    // The display link's call: draws a frame soon on the main loop, unless the application
    // is in the background or the view is not on screen.
    void drawFrame();
    // In a window, where the display link's frames are drawn: off it (its screen left or gone)
    // the view draws none, and the link does not run for it.
    bool isOnScreen() const { return superview() && window() && eaglmapview_; }

    // Status, through the controller.
    void setMapStatus(const QXMapStatus& status) { setMapStatus(status, false); }
    void setMapStatus(const QXMapStatus& status, bool animation);
    void setMapStatus(const QXMapStatus& status, bool animation, int animationMs);
    QXMapStatus getMapStatus() override;
    // The plane rectangle around the visible area.
    QXRect getMapBound();
    // Plane units per pixel: 2^(18 - level).
    double getZoomUnits();
    bool animationIsRunning() const;
    bool setMapTo2D();
    bool zoomIn();
    bool zoomOut();
    bool zoomToBound(const QXRect& rect, bool animation);
    // Held to [3, 19].
    void setMinZoomLevel(float level);
    void setMaxZoomLevel(float level);
    int minZoomLevel() const { return minZoomLevel_; }
    int maxZoomLevel() const { return maxZoomLevel_; }
    bool isCurrentMapMaxLevel() override;
    bool isCurrentMapMinLevel() override;
    void setDrawFlag(int64_t flag);
    bool showTraffic(bool on) { return controller_->showTraffic(on); }
    bool showSatellite(bool on) { return controller_->showSatellite(on); }
    bool showPreTraffic(bool on, int week, int hour) { return controller_->showPreTraffic(on, week, hour); }

    // A view point (times the integer retina scale) to the plane: (0, 0) when the camera
    // cannot say, (kNoConversion, kNoConversion) without a control.
    QXPoint scrPtToGeoPoint(ui::Point point) override;
    // A plane point to view points; (kNoConversion, kNoConversion) when it cannot be had.
    ui::Point geoPointToScrpt(QXPoint point);
    // A touch for the layers, in pixels.
    void mouseEvent(ui::Point point, int type);

    bool addOverLay(const std::shared_ptr<MapViewOverlay>& overlay);
    bool removeOverLay(const std::shared_ptr<MapViewOverlay>& overlay);

    void setDelegate(std::weak_ptr<MapViewDelegate> delegate) { delegate_ = std::move(delegate); }
    MapController* controller() const { return controller_.get(); }
    const std::shared_ptr<TavinMapEAGLView>& eaglMapView() const { return eaglmapview_; }
    const std::shared_ptr<TapDetectingView>& tapDectectView() const { return tapDectectView_; }
    const std::shared_ptr<ui::View>& viewContener() const { return viewContener_; }
    bool isMapLoadFinish() const { return isMapLoadFinish_; }
    bool isCurrentMapChange() const { return isCurrentMapChange_; }
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    // Frames drawn and shown since the view was made. The log counts them a second at a time
    // (debug level), from the first frame of a second; an idle map draws none.
    uint64_t framesDrawn() const { return framesDrawn_; }
    // Whether its GL context came (it is made on another thread; no frame is drawn before).
    bool hasContext() const { return context_ != nullptr; }

    // An engine message relayed by the view manager's observer.
    void onEngineMessage(const foundation::Notification& notification);

    // The gesture view's reports.
    void beginTouchPoint(TapDetectingView&, ui::Point point) override;
    void moveTouchPoint(TapDetectingView&, ui::Point point) override;
    void endTouchPoint(TapDetectingView&, ui::Point point) override;
    void flying(TapDetectingView&, ui::Point point, int speed) override;
    void gotSingleTapAtPoint(TapDetectingView&, ui::Point point) override;
    void gotDoubleTapAtPoint(TapDetectingView&, ui::Point point) override;
    void gotTwoFingerTapAtPoint(TapDetectingView&, ui::Point point) override;
    void gotLongPress(TapDetectingView&, ui::Point point) override;
    void doubleBeginTouchPoint(TapDetectingView&, ui::Point point) override;
    void doubleMoveTouchPoint(TapDetectingView&, ui::Point point) override;
    void doubleEndTouchPoint(TapDetectingView&, ui::Point point) override;
    void overlook(TapDetectingView&, int step) override;
    void roate(TapDetectingView&, int angle) override;
    void scale(TapDetectingView&, int scale) override;
    bool getControlMapStatus(_tavin_framework::CMapStatus& status) override;
    void setControlMapStatus(const _tavin_framework::CMapStatus& status) override;

protected:
    void boundsSizeDidChange(ui::Size oldSize) override;

private:
    // Asks for the view's GL context; frames are drawn once it came.
    void requestContext();
    void contextCame(std::shared_ptr<gpu::GlesContext> context, const std::string& whyNot);
    // The render block of one display-link tick.
    void renderFrame();
    void countFrame();
    // The view's status with its window set to this size in pixels, set at once.
    void setWindowPixels(int width, int height);
    int sendGesture(int msg, int lparam, ui::Point point);
    void handleClickEvent(ui::Point point);
    void handleClickBlankEvent(ui::Point point);
    template <class Call>
    void tell(Call call);

    std::shared_ptr<TavinMapEAGLView> eaglmapview_;
    std::shared_ptr<gpu::GlesContext> context_;
    std::unique_ptr<MapController> controller_;
    std::shared_ptr<TapDetectingView> tapDectectView_;
    std::shared_ptr<ui::View> viewContener_;
    std::vector<std::shared_ptr<MapViewOverlay>> overLayList_;
    std::weak_ptr<MapViewDelegate> delegate_;
    foundation::ObserverToken engineObserver_;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    bool isMapLoadFinish_ = false;
    bool isCurrentMapChange_ = false;
    int minZoomLevel_ = 3;
    int maxZoomLevel_ = 19;
    uint64_t framesDrawn_ = 0;
    int framesThisSecond_ = 0;
    foundation::Timer frameCountReport_;
};

}  // namespace sdk
