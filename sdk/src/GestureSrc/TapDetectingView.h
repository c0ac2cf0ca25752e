// The transparent view over the GL map view that turns the raw touch stream into map
// gestures: one-finger begin, move, end, fling, taps, long and normal presses, two-finger
// begin and end, the two-finger tap, and pinch, rotate and overlook, each reported to its
// delegate.
#pragma once

#include <foundation/RunLoop.h>

#include <cstdint>
#include <memory>

#include "MapViewSrc/QXMapStatus.h"
#include "ui/View.h"

namespace sdk {

class TapDetectingView;

// What the gesture view reports (the GL map view implements it). Every message is optional:
// the defaults do nothing. Points are in the gesture view's points.
class TapDetectingViewDelegate {
public:
    virtual ~TapDetectingViewDelegate() = default;
    virtual void beginTouchPoint(TapDetectingView&, ui::Point) {}
    virtual void moveTouchPoint(TapDetectingView&, ui::Point) {}
    virtual void endTouchPoint(TapDetectingView&, ui::Point) {}
    // speed in points per second, times the retina scale when that is above 1.
    virtual void flying(TapDetectingView&, ui::Point, int speed) { (void)speed; }
    virtual void gotSingleTapAtPoint(TapDetectingView&, ui::Point) {}
    virtual void gotDoubleTapAtPoint(TapDetectingView&, ui::Point) {}
    virtual void gotTwoFingerTapAtPoint(TapDetectingView&, ui::Point) {}
    virtual void gotNormalPress(TapDetectingView&, ui::Point) {}
    virtual void gotLongPress(TapDetectingView&, ui::Point) {}
    virtual void doubleBeginTouchPoint(TapDetectingView&, ui::Point) {}
    virtual void doubleMoveTouchPoint(TapDetectingView&, ui::Point) {}
    virtual void doubleEndTouchPoint(TapDetectingView&, ui::Point) {}
    // Degrees to add to the overlook.
    virtual void overlook(TapDetectingView&, int step) { (void)step; }
    // Degrees turned since the last report (name spelt so).
    virtual void roate(TapDetectingView&, int angle) { (void)angle; }
    // Ten-thousandths of a level: log2 of the fingers' distance over their distance at
    // touch-down, so each report holds the whole pinch so far.
    virtual void scale(TapDetectingView&, int scale) { (void)scale; }
};

// What the gesture view asks of the GL map view under it.
class TapDetectingMapView {
public:
    virtual ~TapDetectingMapView() = default;
    // The plane point under a point of the view.
    virtual QXPoint scrPtToGeoPoint(ui::Point point) = 0;
    virtual QXMapStatus getMapStatus() = 0;
    virtual bool isCurrentMapMaxLevel() = 0;
    virtual bool isCurrentMapMinLevel() = 0;
    // The engine control's status, for changes anchored on the fingers' centre; false
    // without a control.
    virtual bool getControlMapStatus(_tavin_framework::CMapStatus& status) = 0;
    // Sets it at once (no animation, 300 ms).
    virtual void setControlMapStatus(const _tavin_framework::CMapStatus& status) = 0;
};

// Main thread; time is the run loop's clock. The delegate and the map view are held weakly.
// Two touches are paired with the two reference points in the order the event lists them.
class TapDetectingView : public ui::View {
public:
    // Two-finger modes.
    enum Mode { kModeNone = 0, kModeScale = 1, kModeRotate = 2, kModeOverlook = 3, kModeUndecided = 4 };
    static constexpr double kLongPressSeconds = 1.0;
    static constexpr double kSingleTapDelaySeconds = 0.35;
    static constexpr double kMoveThreshold = 5.0;  // points

    explicit TapDetectingView(const ui::Rect& frame = {});
    ~TapDetectingView() override;

    void setDelegate(std::weak_ptr<TapDetectingViewDelegate> delegate) { delegate_ = std::move(delegate); }
    void setMapView(std::weak_ptr<TapDetectingMapView> mapView) { mapView_ = std::move(mapView); }

    // Switches of the public map view.
    bool enableZoom() const { return enableZoom_; }
    void setEnableZoom(bool on) { enableZoom_ = on; }
    bool enableZoomWithTap() const { return enableZoomWithTap_; }
    void setEnableZoomWithTap(bool on) { enableZoomWithTap_ = on; }
    bool enterLookOverEnable() const { return enterLookOverEnable_; }
    void setEnterLookOverEnable(bool on) { enterLookOverEnable_ = on; }
    bool enterRotateEnable() const { return enterRotateEnable_; }
    void setEnterRotateEnable(bool on) { enterRotateEnable_ = on; }
    bool enterMoveEnable() const { return enterMoveEnable_; }
    void setEnterMoveEnable(bool on) { enterMoveEnable_ = on; }
    // Pinches and turns keep the map point under the fingers' centre where it is.
    bool enableChangeWithTouchPointCenter() const { return enableChangeWithTouchPointCenter_; }
    void setEnableChangeWithTouchPointCenter(bool on) { enableChangeWithTouchPointCenter_ = on; }

    bool touching() const { return touching_; }
    int32_t lastTouchingTime() const { return lastTouchingTime_; }
    bool isMove() const { return isMove_; }
    bool isTwoFingerMove() const { return isTwoFingerMove_; }
    bool isSecondFingerEnd() const { return isSecondFingerEnd_; }
    int mode() const { return mode_; }
    bool hasLongPressTimer() const { return longPressTimer_.isValid(); }

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    // Ends the sequence's tap and move state and stops a pending long press.
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    // The milliseconds of the time of day, 32 bits, from the run loop's clock.
    static uint32_t tickCount();

    void initLongPressTimer();
    void destroyLongPressTimer();
    void handleLongPress();
    void addRegionWillChangeCallback();
    void resetParas();

    void moveTwoFingers(ui::Point p0, ui::Point p1);
    // Sets the mode from a first two-finger move; false when the analysis stops there.
    bool classifyTwoFingerMove(ui::Point p0, ui::Point p1);
    // Scale, rotate or undecided; false when the move stops before the references follow.
    bool scaleOrRotate(ui::Point p0, ui::Point p1);
    bool overlookByCentreTravel(ui::Point p0, ui::Point p1);
    // Moves the control's status centre to the fingers' centre; a turn of up to 19 degrees
    // (after dropping whole circles) is applied too, a larger one is left out.
    void anchorOnTouchCentre(int turn);
    // Reports a scale step, then moves the centre so the place under the fingers stays there.
    void scaleAroundTouchCentre(int scale);
    void endTouches(const ui::TouchSet& touches, const ui::Event& event);

    void handleFiling();
    void handleTwoFingerTap();
    template <class Report>
    void report(Report&& send);

    std::weak_ptr<TapDetectingViewDelegate> delegate_;
    std::weak_ptr<TapDetectingMapView> mapView_;
    foundation::Timer longPressTimer_;
    foundation::TaskToken singleTapTask_;
    bool fireLongPressTimer_ = false;
    ui::Point tapLocation_;
    bool multipleTouches_ = false;
    bool twoFingerTapIsPossible_ = true;
    bool touching_ = false;
    int32_t lastTouchingTime_ = 0;
    ui::Point firstPoint_;
    ui::Point secondPoint_;
    float centerPointOffsetX_ = 0;
    float centerPointOffsetY_ = 0;
    QXPoint twoPointCenterGeo_;
    double length_ = 0;
    int mode_ = kModeNone;
    int lookOverCount_ = 0;
    bool enterLookOverEnable_ = true;
    bool enterRotateEnable_ = true;
    uint32_t filingStart_ = 0;
    ui::Point filingPointStart_;
    int speed_ = 0;
    bool isAlreadyCallregionWillChange_ = false;
    bool enableChangeWithTouchPointCenter_ = false;
    bool isMove_ = false;
    bool enableZoom_ = true;
    bool enableZoomWithTap_ = true;
    bool isTwoFingerMove_ = false;
    bool isSecondFingerEnd_ = false;
    bool enterMoveEnable_ = true;
};

}  // namespace sdk
