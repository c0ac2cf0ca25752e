/*
 * Turns the raw touch stream into map gestures. touchesBegan records the start: for one finger,
 * the tap point, the long-press timer and the fling start; for two, the reference points, their
 * distance and the geo point under their centre. touchesMoved either drags one finger or
 * classifies a two-finger move once into scale, rotate or overlook and then keeps applying that
 * mode. touchesEnded reports a fling or an end first, then taps. resetParas clears the two-finger
 * state at each two-finger start and at each lift. A single tap is reported only after a delay
 * that any new touch cancels.
 */
#include "GestureSrc/TapDetectingView.h"

#include <chrono>
#include <cmath>

#include "DeviceSrc/QXSDKDeviceInfo.h"

namespace sdk {
namespace {

// The angle unit of the two-finger analysis: degrees with this rounded pi.
constexpr double kDegreesPerRadian = 180.0 / 3.1416;
// A turn of more than this many degrees from the touch-down line makes the first classified move a
// rotate.
constexpr double kRotateClassifyDegrees = 10.0;
// |s| >= 3001 means the finger distance changed by a factor of at least 2^0.3001, about 1.23.
constexpr int kScaleResolves = 3001;     // ten-thousandths of a level
// An overlook is allowed only while |s| <= 500, that is while the distance stays within 2^0.05,
// about 3.5 percent.
constexpr int kOverlookMaxScale = 500;
constexpr double kOverlookMaxDegrees = 1.0;
// An undecided move turns into a rotate once the turn reaches 26 degrees.
constexpr int kRotateResolves = 26;      // degrees
constexpr int kAnchoredRotateMax = 19;   // degrees
// A fling needs a speed above 1000 points per second and a travel of more than 20 points.
constexpr double kFlingMinSpeed = 1000.0;  // points per second
constexpr double kFlingMinDistance = 20.0;
// The overlook runs from 0 (flat) down to -45. An upward step that lands above -20 snaps the
// overlook back to flat.
constexpr float kOverlookFlattest = 0.0f;
constexpr float kOverlookSteepest = -45.0f;
constexpr float kOverlookSnapToFlat = -20.0f;

double distance(ui::Point a, ui::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
double angleOf(ui::Point from, ui::Point to) { return std::atan2(to.y - from.y, to.x - from.x); }
ui::Point midpoint(ui::Point a, ui::Point b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

// log2 of the ratio in ten-thousandths, truncated.
int scaleOf(double ratio) { return int(std::log(ratio) / 0.6931471805599453 * 10000.0); }

// The touches of the event that belong to this view.
size_t touchesFor(const ui::View* view, const ui::Event& event) {
    size_t count = 0;
    for (const auto& touch : event.allTouches)
        if (touch->view() == view) ++count;
    return count;
}

}  // namespace

TapDetectingView::TapDetectingView(const ui::Rect& frame) : ui::View(frame) {
    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(true);
}

TapDetectingView::~TapDetectingView() {
    destroyLongPressTimer();
    // Cancels the pending single-tap report, whose callback uses this view.
    singleTapTask_.cancel();
}

uint32_t TapDetectingView::tickCount() {
    const auto sinceEpoch = foundation::RunLoop::current().clock().wallTime().time_since_epoch();
    // Milliseconds since 1970 are cut to 32 bits. Unsigned differences such as the one in
    // endTouches still come out right across a wrap.
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

template <class Report>
void TapDetectingView::report(Report&& send) {
    // A message is dropped when the delegate no longer exists.
    if (auto delegate = delegate_.lock()) send(*delegate);
}

// --- touch down ---

void TapDetectingView::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    // Any new touch cancels a pending single-tap report, so a second tap is reported as a double
    // tap with no single tap before it.
    singleTapTask_.cancel();
    const size_t n = event.allTouches.size();
    // multipleTouches_ stays set until every finger has lifted. A third finger rules out the
    // two-finger tap for the whole sequence.
    if (n >= 2) multipleTouches_ = true;
    if (n >= 3) twoFingerTapIsPossible_ = false;
    if (n == 1 && !touches.empty()) {
        tapLocation_ = touches.front()->locationInView(this);
        initLongPressTimer();
        report([&](auto& d) { d.beginTouchPoint(*this, tapLocation_); });
        filingStart_ = tickCount();
        filingPointStart_ = tapLocation_;
    } else if (n == 2) {
        resetParas();
        firstPoint_ = event.allTouches[0]->locationInView(this);
        secondPoint_ = event.allTouches[1]->locationInView(this);
        const ui::Point centre{float(firstPoint_.x + (secondPoint_.x - firstPoint_.x) * 0.5),
                               float(firstPoint_.y + (secondPoint_.y - firstPoint_.y) * 0.5)};
        const int scale = QXSDKDeviceInfo::integerRetinaScale();
        // The centre's offset from the view's middle, in pixels: in a view 320 points wide at
        // scale 2, a centre at x = 200 gives (200 - 160) x 2 = 80.
        centerPointOffsetX_ = float(centre.x - frame().width * 0.5) * float(scale);
        centerPointOffsetY_ = float(centre.y - frame().height * 0.5) * float(scale);
        // This geo point is the anchor that scaleAroundTouchCentre and anchorOnTouchCentre keep
        // under the fingers.
        if (auto map = mapView_.lock()) twoPointCenterGeo_ = map->scrPtToGeoPoint(centre);
        length_ = distance(firstPoint_, secondPoint_);
        // The point reported is tapLocation_, the last one-finger location, not the fingers'
        // centre.
        report([&](auto& d) { d.doubleBeginTouchPoint(*this, tapLocation_); });
    }
    touching_ = true;
    lookOverCount_ = 0;
}

void TapDetectingView::initLongPressTimer() {
    destroyLongPressTimer();
    fireLongPressTimer_ = false;
    // The long press fires after one second unless a drag, a lift or a cancel invalidates the
    // timer first.
    longPressTimer_ = foundation::RunLoop::current().addTimer(kLongPressSeconds, [this] { handleLongPress(); });
}

void TapDetectingView::destroyLongPressTimer() { longPressTimer_.invalidate(); }

void TapDetectingView::handleLongPress() {
    // The flag stops the following lift from also reporting a normal press.
    fireLongPressTimer_ = true;
    report([&](auto& d) { d.gotLongPress(*this, tapLocation_); });
}

// --- moves ---

void TapDetectingView::touchesMoved(const ui::TouchSet& touches, const ui::Event& event) {
    isMove_ = true;
    const size_t n = event.allTouches.size();
    // A one-finger drag counts only in a sequence that never had two fingers.
    if (!multipleTouches_ && n == 1 && !touches.empty()) {
        tapLocation_ = touches.front()->locationInView(this);
        // A finger still pressing may wander a little before it counts as a drag.
        if (longPressTimer_.isValid() && distance(tapLocation_, filingPointStart_) < kMoveThreshold) return;
        // With moving disabled, the drag is dropped but the long-press timer keeps running.
        if (!enterMoveEnable_) return;
        report([&](auto& d) { d.moveTouchPoint(*this, tapLocation_); });
        // Once the timer is gone, the 5-point allowance no longer applies, so every later move is
        // reported.
        destroyLongPressTimer();
        return;
    }
    destroyLongPressTimer();
    if (n != 2) return;
    moveTwoFingers(event.allTouches[0]->locationInView(this), event.allTouches[1]->locationInView(this));
}

void TapDetectingView::moveTwoFingers(ui::Point p0, ui::Point p1) {
    isTwoFingerMove_ = true;
    // The two-finger tap is lost when the combined drift of both fingers passes 5 points. Drifts
    // of 3 and 4 give exactly 5, which still allows a tap.
    if (twoFingerTapIsPossible_ &&
        std::hypot(distance(firstPoint_, p0), distance(secondPoint_, p1)) > kMoveThreshold)
        twoFingerTapIsPossible_ = false;
    if (mode_ == kModeNone) {
        if (!classifyTwoFingerMove(p0, p1)) return;
        // A move that decides nothing does not count as a two-finger move, so it neither begins
        // nor ends a two-finger change.
        if (mode_ == kModeNone) {
            isTwoFingerMove_ = false;
            return;
        }
    }
    const bool follow = mode_ == kModeOverlook ? overlookByCentreTravel(p0, p1) : scaleOrRotate(p0, p1);
    // The references stay put after a refused or undecided step, so the next move is measured from
    // the same place.
    if (!follow || mode_ == kModeUndecided) return;
    // The next move is measured from here: a turn is reported step by step (a scale always
    // against the distance at touch-down).
    firstPoint_ = p0;
    secondPoint_ = p1;
}

bool TapDetectingView::classifyTwoFingerMove(ui::Point p0, ui::Point p1) {
    // A positive dy means that finger moved up.
    const double dy1 = firstPoint_.y - p0.y, dy2 = secondPoint_.y - p1.y;
    // Fingers moving vertically in opposite directions leave the choice to scaleOrRotate.
    if ((dy1 > 0 && dy2 < 0) || (dy1 < 0 && dy2 > 0)) {
        mode_ = kModeUndecided;  // fingers moving apart or together vertically
        return true;
    }
    // If either finger has no vertical travel, the mode stays none and the move is ignored.
    if (!((dy1 > 0 && dy2 > 0) || (dy1 < 0 && dy2 < 0))) return true;
    // Counts moves where both fingers go the same vertical way. An overlook needs at least two
    // such moves.
    ++lookOverCount_;
    if (length_ == 0) return false;  // both fingers began at one point
    const double ratio = distance(p0, p1) / length_;
    const double angle = std::fabs(angleOf(p0, p1) - angleOf(firstPoint_, secondPoint_)) * kDegreesPerRadian;
    if (angle > kRotateClassifyDegrees) {
        mode_ = kModeRotate;
        return true;
    }
    const bool mayOverlook = angle <= kOverlookMaxDegrees && lookOverCount_ >= 2;
    if (ratio <= 0) {
        if (mayOverlook) mode_ = kModeOverlook;
        return true;
    }
    // Example: fingers 100 points apart at touch-down, now 130, give log2(1.3) x 10000 = 3785,
    // which means scale. At 102 points apart the result is 285, which allows an overlook. Values
    // between 500 and 3001 decide nothing yet.
    const int s = scaleOf(ratio);
    if (std::abs(s) >= kScaleResolves) mode_ = kModeScale;
    else if (std::abs(s) <= kOverlookMaxScale && mayOverlook) mode_ = kModeOverlook;
    return true;
}

bool TapDetectingView::scaleOrRotate(ui::Point p0, ui::Point p1) {
    if (length_ == 0) {
        mode_ = kModeNone;
        return false;
    }
    // The ratio is always taken against the touch-down distance. The angle is taken against the
    // latest references.
    const double ratio = distance(p0, p1) / length_;
    const int s = ratio > 0 ? scaleOf(ratio) : 0;
    // The angle is truncated toward zero: a turn of 0.9 degrees reads as 0.
    const int d = int((angleOf(p0, p1) - angleOf(firstPoint_, secondPoint_)) * kDegreesPerRadian);
    // When both a scale and a turn are present, the scale is checked first.
    if (ratio > 0 && (mode_ == kModeScale || (mode_ == kModeUndecided && std::abs(s) >= kScaleResolves))) {
        if (!enableZoom_) {
            mode_ = kModeNone;
            return false;
        }
        auto map = mapView_.lock();
        // At the deepest level a spread is dropped, and at the shallowest level a pinch is
        // dropped. The mode stays set.
        if (map && ((ratio > 1.0 && map->isCurrentMapMaxLevel()) || (ratio <= 1.0 && map->isCurrentMapMinLevel())))
            return false;
        addRegionWillChangeCallback();
        // With anchoring on, the map is first pinned at the touch centre and then the scale is
        // reported. Otherwise the centre is corrected after the scale.
        if (enableChangeWithTouchPointCenter_) {
            anchorOnTouchCentre(0);
            report([&](auto& delegate) { delegate.scale(*this, s); });
        } else {
            scaleAroundTouchCentre(s);
        }
        // An undecided gesture that resolves stays a scale until the next resetParas.
        mode_ = kModeScale;
        return true;
    }
    if (d == 0) return true;
    if (mode_ == kModeRotate || (mode_ == kModeUndecided && std::abs(d) >= kRotateResolves)) {
        // With rotation off, the references stay where they are, so the turn keeps growing against
        // them.
        if (!enterRotateEnable_) return false;
        addRegionWillChangeCallback();
        // With anchoring on, the turn goes into the control's status directly and no roate is
        // reported.
        if (enableChangeWithTouchPointCenter_) anchorOnTouchCentre(d);
        else report([&](auto& delegate) { delegate.roate(*this, d); });
        mode_ = kModeRotate;
    }
    return true;
}

void TapDetectingView::scaleAroundTouchCentre(int scale) {
    auto map = mapView_.lock();
    _tavin_framework::CMapStatus before, after;
    const bool known = map && map->getControlMapStatus(before);
    report([&](auto& delegate) { delegate.scale(*this, scale); });
    // The centre is corrected only when the level actually changed.
    if (!known || !map->getControlMapStatus(after) || after.fLevel == before.fLevel) return;
    // The map zoomed about its centre: the centre moves along the line to the place under the
    // fingers, so that place stays under them (a wheel notch zooms around the pointer).
    const double shrink = std::exp2(double(before.fLevel) - double(after.fLevel));
    after.ptCenter.x = twoPointCenterGeo_.x - (twoPointCenterGeo_.x - before.ptCenter.x) * shrink;
    after.ptCenter.y = twoPointCenterGeo_.y - (twoPointCenterGeo_.y - before.ptCenter.y) * shrink;
    map->setControlMapStatus(after);
}

void TapDetectingView::anchorOnTouchCentre(int turn) {
    auto map = mapView_.lock();
    _tavin_framework::CMapStatus status;
    if (!map || !map->getControlMapStatus(status)) return;
    status.ptCenter = {twoPointCenterGeo_.x, twoPointCenterGeo_.y};
    status.centerXoffset = centerPointOffsetX_;
    status.centerYoffset = -centerPointOffsetY_;
    // Whole circles are dropped and the sign is kept: -370 becomes -10 and is applied. A turn of
    // 30 is left out, though the centre still moves.
    const int r = turn % 360;
    if (r != 0 && std::abs(r) <= kAnchoredRotateMax) {
        status.fRotation -= float(r);
        // The rotation is kept in [0, 360): 5 - 10 = -5 becomes 355.
        if (status.fRotation < 0) status.fRotation += 360;
        if (status.fRotation >= 360) status.fRotation -= 360;
    }
    map->setControlMapStatus(status);
}

bool TapDetectingView::overlookByCentreTravel(ui::Point p0, ui::Point p1) {
    if (!enterLookOverEnable_) return false;
    const ui::Point before = midpoint(firstPoint_, secondPoint_), after = midpoint(p0, p1);
    const double dy = before.y - after.y;  // upward travel is positive
    // The sign comes from the vertical direction and the size from the whole travel, sideways part
    // included. With the divide by 3, an upward travel of 30 points gives a step of +10 degrees.
    double step = std::fabs(dy) < 1e-05 ? 0 : std::copysign(distance(before, after), dy);
    step /= 3.0;
    auto map = mapView_.lock();
    const double current = map ? map->getMapStatus().fOverlooking : 0;
    const double next = current + step;
    // A move beyond either bound and still going outward is consumed with no report, and the
    // references still follow.
    if (current > kOverlookFlattest && next > kOverlookFlattest) return true;
    if (current < kOverlookSteepest && next < kOverlookSteepest) return true;
    // Example: at -15, a step of +3 lands on -12, which is above -20, so 15 is reported and the
    // overlook returns to exactly 0.
    if (step > 0 && next > kOverlookSnapToFlat) {
        report([&](auto& delegate) { delegate.overlook(*this, int(-current)); });
        addRegionWillChangeCallback();
    } else if (step != current) {
        report([&](auto& delegate) { delegate.overlook(*this, int(step)); });
        addRegionWillChangeCallback();
    }
    return true;
}

void TapDetectingView::addRegionWillChangeCallback() {
    // Reported at most once per two-finger change, and only after a move counted as two-finger.
    if (!isTwoFingerMove_ || isAlreadyCallregionWillChange_) return;
    report([&](auto& d) { d.doubleMoveTouchPoint(*this, tapLocation_); });
    isAlreadyCallregionWillChange_ = true;
}

void TapDetectingView::resetParas() {
    mode_ = kModeNone;
    length_ = 0;
    // Clearing filingStart_ keeps a later lift from being read as the end of a one-finger drag or
    // fling.
    filingStart_ = 0;
    lookOverCount_ = 0;
    centerPointOffsetX_ = 0;
    centerPointOffsetY_ = 0;
}

// --- lifts ---

void TapDetectingView::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    isMove_ = false;
    destroyLongPressTimer();
    if (touches.empty()) return;
    // In a one-finger sequence, a lift is handled only when every touch of this view in the event
    // ends.
    if (!multipleTouches_ && touches.size() != touchesFor(this, event)) return;
    endTouches(touches, event);

    const size_t e = touches.size(), n = event.allTouches.size();
    if (multipleTouches_ && twoFingerTapIsPossible_) {
        // Both fingers lift together, each a single tap, and their midpoint is reported.
        if (e == 2 && e == n) {
            if (touches[0]->tapCount() == 1 && touches[1]->tapCount() == 1) {
                tapLocation_ = midpoint(touches[0]->locationInView(this), touches[1]->locationInView(this));
                handleTwoFingerTap();
            }
        } else if (e == 1 && e != n) {
            // The first finger lifts and its point is kept. A finger that was itself a repeated
            // tap rules out the two-finger tap.
            if (touches[0]->tapCount() == 1) tapLocation_ = touches[0]->locationInView(this);
            else twoFingerTapIsPossible_ = false;
        } else if (e == 1 && touches[0]->tapCount() == 1) {
            // The second finger lifts, and the tap is reported at the midpoint of the two lift
            // points.
            tapLocation_ = midpoint(tapLocation_, touches[0]->locationInView(this));
            handleTwoFingerTap();
        }
    } else if (!multipleTouches_) {
        tapLocation_ = touches.front()->locationInView(this);
        switch (touches.front()->tapCount()) {
            case 1:
                // Reported after 0.35 s unless the next touchesBegan cancels it.
                singleTapTask_ = foundation::RunLoop::current().postDelayed(kSingleTapDelaySeconds, [this] {
                    report([&](auto& d) { d.gotSingleTapAtPoint(*this, tapLocation_); });
                });
                break;
            case 2:
                if (!enableZoomWithTap_) {
                    // The sequence is left open, as it always was: only the two-finger
                    // state is reset.
                    resetParas();
                    return;
                }
                report([&](auto& d) { d.gotDoubleTapAtPoint(*this, tapLocation_); });
                break;
            default:
                // A tap count of 0 (a touch held or moved) is a normal press, unless the long
                // press already fired.
                if (!fireLongPressTimer_) report([&](auto& d) { d.gotNormalPress(*this, tapLocation_); });
        }
    }
    // Only when every touch in the event ends does the sequence close and its flags reset.
    if (e == n) {
        twoFingerTapIsPossible_ = true;
        multipleTouches_ = false;
        touching_ = false;
        lastTouchingTime_ = int32_t(tickCount());
    }
    // Runs after every lift, partial ones too, so the next two-finger start begins clean.
    resetParas();
}

// The end reports before the taps: a fling or the end of a one-finger move, or the end of a
// two-finger change.
void TapDetectingView::endTouches(const ui::TouchSet& touches, const ui::Event&) {
    // filingStart_ is nonzero only after a one-finger touchesBegan with no two-finger start since.
    if (!multipleTouches_ && filingStart_ != 0) {
        tapLocation_ = touches.front()->locationInView(this);
        const uint32_t dt = tickCount() - filingStart_;
        const double travelled = distance(tapLocation_, filingPointStart_);
        // Example: 300 points in 200 ms is 1500 points per second, a fling. At retina scale 2 the
        // reported speed is 3000.
        const double speed = dt > 0 ? travelled * 1000.0 / dt : 0;
        if (speed > kFlingMinSpeed && travelled > kFlingMinDistance) {
            const double retina = QXSDKDeviceInfo::retinaScreenScale();
            speed_ = retina > 1.0 ? int(speed * retina) : int(speed);
            handleFiling();
            return;
        }
        report([&](auto& d) { d.endTouchPoint(*this, tapLocation_); });
        return;
    }
    // When both fingers lift together after a real two-finger change, the end is reported only if
    // the begin was.
    if (touches.size() == 2 && !twoFingerTapIsPossible_) {
        if (isTwoFingerMove_ && isAlreadyCallregionWillChange_)
            report([&](auto& d) { d.doubleEndTouchPoint(*this, tapLocation_); });
        isAlreadyCallregionWillChange_ = false;
    } else if (!isTwoFingerMove_ || twoFingerTapIsPossible_) {
        report([&](auto& d) { d.endTouchPoint(*this, tapLocation_); });
    } else if (isSecondFingerEnd_ && isAlreadyCallregionWillChange_) {
        report([&](auto& d) { d.doubleEndTouchPoint(*this, tapLocation_); });
        isTwoFingerMove_ = false;
        isSecondFingerEnd_ = false;
        isAlreadyCallregionWillChange_ = false;
    } else {
        isSecondFingerEnd_ = true;
    }
}

void TapDetectingView::handleFiling() {
    if (!enterMoveEnable_) return;
    // The fling point is clamped so it never lies above the view's top edge.
    if (tapLocation_.y < 0) tapLocation_.y = 0;
    report([&](auto& d) { d.flying(*this, tapLocation_, speed_); });
}

void TapDetectingView::handleTwoFingerTap() {
    // The same switch that governs the double tap governs the two-finger tap.
    if (!enableZoomWithTap_) {
        resetParas();
        return;
    }
    report([&](auto& d) { d.gotTwoFingerTapAtPoint(*this, tapLocation_); });
}

void TapDetectingView::touchesCancelled(const ui::TouchSet&, const ui::Event&) {
    // A cancel leaves touching_ and the two-finger mode as they are, and it leaves a pending
    // single tap pending.
    twoFingerTapIsPossible_ = true;
    multipleTouches_ = false;
    isMove_ = false;
    // A finger taken away by the system must not report a long press later.
    destroyLongPressTimer();
}

}  // namespace sdk
