/*
 * Implements the map control's life cycle, status and screen conversions. Construction creates the
 * locks and subscribes to data-ready messages; destruction unsubscribes, leaves the shared
 * registry of live controls and, for the last one, stops the shared data thread and releases the
 * shared components before releasing its own layers. Status and fit queries forward to free
 * functions given the control, and conversions run through the render camera relative to the
 * current centre. Frame requests go out as message 39, whose wparam is 0 on pause, 1 on resume and
 * mode change, and 4 on foreground.
 */
#include "framework/map/control/MapControl.h"

#include <GLES/gl.h>

#include "framework/map/control/MapControlShared.h"
#include "framework/map/control/ScopedLocks.h"
#include "framework/map/layer/BaseLayer.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVString;

}  // namespace

// The animator and render gate get the system clock too; SetTickClock later swaps all three
// together.
CVMapControl::CVMapControl() : clock_(&CVTickClock::System()), renderGate_(*this, CVTickClock::System()) {
    renderStatusLock_.Create();
    dataMutex_.Create();
    drawMutex_.Create();
    listMutex_.Create();
    screenshotLock_.Create();
    limitsLock_.Create();
    // Attached only after every lock exists; the destructor detaches it before anything else.
    _tavin_vi::CVMsg::AttachMsgObserver(kDataReadyMessage, this);
    animator_.SetMapControl(this);
    // The limits start at Reset(1), the same values SetMapMode(1) installs.
    limits_.Reset(1);
    SetLimitMode(1);
}

CVMapControl::~CVMapControl() {
    _tavin_vi::CVMsg::DetachMsgObserver(kDataReadyMessage, this);
    animator_.SetMapControl(nullptr);
    CMapControlShared& shared = CMapControlShared::Get();
    bool lastOne = false;
    {
        CMapControlShared::MainThreadHold hold;
        // RemoveLive reports whether this was the last live control; the data thread is stopped
        // only after the main-thread hold ends.
        shared.RemoveLive(this, &lastOne);
        if (shared.GetFirstControl() == this) shared.SetFirstControl(nullptr);
    }
    if (lastOne) {
        shared.StopDataThread();
        shared.ReleaseComponents();
    }
    {
        // All three mutexes are held so no data, draw or list pass sees a layer while it is
        // released or a shortcut pointer still aimed at it.
        CScopedLocks hold{&dataMutex_, &drawMutex_, &listMutex_};
        ForEachLayer([](CBaseLayer* layer) { layer->Release(); });
        layers_.RemoveAll();
        baseMap_ = poi_ = traffic_ = trafficEvent_ = heatMap_ = sdkHeatMap_ = nullptr;
    }
    ReleaseNetworkComponents();
    if (screenshot_) _tavin_vi::CVMem::Deallocate(screenshot_);
}

uint32_t CVMapControl::QueryInterface(const CVString& name, IVInterface** out) {
    if (!out || name.Compare(kInterfaceName) != 0) return _tavin_vi::kVComNoInterface;
    AddRef();
    *out = this;
    return _tavin_vi::kVComOk;
}

int CVMapControl::AddRef() { return ++references_; }

int CVMapControl::Release() {
    const int left = --references_;
    // left is a local, so returning it after the object deleted itself touches no member.
    if (left == 0) _tavin_vi::VDelete(this);
    return left;
}

void CVMapControl::SetTickClock(const CVTickClock& clock) {
    clock_ = &clock;
    animator_.SetTickClock(clock);
    renderGate_.SetTickClock(clock);
}

// --- Life cycle -----------------------------------------------------------------------

void CVMapControl::OnPause() {
    // exchange makes a repeated OnPause a no-op.
    if (paused_.exchange(1) == 1) return;
    animator_.Stop();
    // The latch is cleared only if the stop request was posted.
    if (PostMessage(39, 0, 0)) drawRequestLatch_.store(0);
    lastActivity_.store(kNoActivity);
}

int CVMapControl::OnResume() {
    paused_.store(0);
    lastActivity_.store(clock_->Now());
    CMapControlShared::Get().StartDataThread();
    const int posted = PostMessage(39, 1, 0);
    if (posted) drawRequestLatch_.store(1);
    dataChanged_.store(1);
    // Nothing guards a repeated resume; the data and animation flags are raised so the next frames
    // see data changed and layers animating.
    layersAnimating_.store(1);
    return posted;
}

void CVMapControl::OnForeground() {
    PostMessage(39, 4, 0);
    _tavin_vi::CVThreadControlMan::GetInstance()->Resume(1, 0);
}

int CVMapControl::SetMapMode(int mode) {
    animator_.Stop();
    // Only mode 1 is handled; any other mode just requests a frame and returns the mode already
    // set, so SetMapMode(2) from mode 1 returns 1.
    if (mode == 1) {
        mapMode_ = 1;
        MapStatusLimits limits;
        limits.Reset(1);
        SetMapStatusLimits(limits);
        // The saved view comes back where the map is now: centre, the word after it and
        // the window stay.
        CMapStatus restored = savedStatus_;
        restored.ptCenter = current_.ptCenter;
        restored.nStatusWord64 = current_.nStatusWord64;
        restored.winRound = current_.winRound;
        current_ = restored;
        MarkShown(baseMap_);
        MarkShown(poi_);
        pickedType_ = 0;
    }
    PostMessage(39, 1, 0);
    return mapMode_;
}

// --- Status -----------------------------------------------------------------------------

int CVMapControl::SetMapStatus(CMapStatus& status, int animationType, int animationMs) {
    // Qualified so the free function runs, not this overload again.
    return _tavin_framework::SetMapStatus(*this, status, animationType, animationMs);
}

void CVMapControl::SetMapStatus(const CMapStatus& status, int animate, int ms, int /*flag*/) {
    // The free function takes a non-const status, so a copy is passed; flag is unused.
    CMapStatus copy = status;
    SetMapStatus(copy, animate, ms);
}

CMapStatus CVMapControl::GetRenderMapStatus() {
    renderStatusLock_.Lock();
    CMapStatus copy = renderStatus_;
    renderStatusLock_.Unlock();
    return copy;
}

void CVMapControl::SetMapStatusLimits(const MapStatusLimits& limits) {
    limitsLock_.Lock();
    limits_ = limits;
    limitsLock_.Unlock();
}

MapStatusLimits CVMapControl::GetMapStatusLimits() {
    limitsLock_.Lock();
    const MapStatusLimits copy = limits_;
    limitsLock_.Unlock();
    return copy;
}

void CVMapControl::MoveByScreenPoints(uint64_t from, uint64_t to, int animation, int tag, int allControls) {
    // With allControls every live control moves by the same screen points under the main-thread
    // hold.
    if (!allControls) {
        _tavin_framework::MoveByScreenPoints(*this, from, to, animation, tag);
        return;
    }
    CMapControlShared& shared = CMapControlShared::Get();
    CMapControlShared::MainThreadHold hold;
    shared.ForEachLive([&](CVMapControl* control) {
        _tavin_framework::MoveByScreenPoints(*control, from, to, animation, tag);
    });
}

float CVMapControl::GetLevelToFitPoints(uint64_t p1, uint64_t p2) {
    return _tavin_framework::GetLevelToFitPoints(*this, p1, p2);
}

float CVMapControl::GetLevelToFitPointsF(uint64_t p1, uint64_t p2) {
    return _tavin_framework::GetLevelToFitPointsF(*this, p1, p2);
}

float CVMapControl::GetZoomToBound(uint64_t p1, uint64_t p2, int screenWidth, int screenHeight) {
    return _tavin_framework::GetZoomToBound(*this, p1, p2, screenWidth, screenHeight);
}

void CVMapControl::StartAnimation(const CMapStatus& from, const CMapStatus& to, int ms) {
    animator_.StartAnimation(from, to, unsigned(ms));
}

void CVMapControl::FlingAnimation(const CMapStatus& current, int animation, int tag, int mapMode, double fromX,
                                  double fromY, double toX, double toY) {
    animator_.StartFling(current, unsigned(animation), unsigned(tag), mapMode, fromX, fromY, toX, toY);
}

void CVMapControl::PostStatusChanged() { PostEngineMessage(41, 1, 0); }

void CVMapControl::PostEngineMessage(uint32_t id, int64_t wparam, int64_t lparam) {
    // The cast picks the IVMapbaseInterface base as the message's sender.
    _tavin_vi::CVMsg::PostMessage(id, wparam, lparam, static_cast<IVMapbaseInterface*>(this));
}

// --- Conversions through the render camera ----------------------------------------------

bool CVMapControl::UnprojectToPlane(float sx, float sy, float& x, float& y) {
    return camera_.UnprojectToPlane(sx, sy, x, y);
}

int CVMapControl::ScrPtToGeoPoint(uint64_t screenPoint, _tavin_vi::_VDPoint* out) {
    float x, y;
    if (!out || !camera_.UnprojectToPlane(float(PackedX(screenPoint)), float(PackedY(screenPoint)), x, y)) return 0;
    // The camera works relative to the centre, so the centre is added back: (5, -3) under a centre
    // of (1000, 2000) gives (1005, 1997).
    out->x = double(x) + current_.ptCenter.x;
    out->y = double(y) + current_.ptCenter.y;
    return 1;
}

int CVMapControl::GeoPointToScrPt(double x, double y, _tavin_vi::_VPointF3* out) {
    float sx, sy;
    // Subtracting the centre in double before narrowing to float keeps precision for points far
    // from the origin.
    if (!out || !camera_.ProjectToScreen(float(x - current_.ptCenter.x), float(y - current_.ptCenter.y), 0.0f, sx, sy))
        return 0;
    *out = {sx, sy, 0};
    return 1;
}

int CVMapControl::PlanePointToScreen(uint64_t planePoint, CVPoint* out) {
    // The centre truncated to whole plane units, as the points are.
    const CVPoint point(PackedX(planePoint), PackedY(planePoint));
    const CVPoint origin(int(current_.ptCenter.x), int(current_.ptCenter.y));
    // A null out or a failed projection gives 0.
    return out && camera_.ProjectToScreen(&point, 1, origin, out) ? 1 : 0;
}

void CVMapControl::ApplyCamera(const CMapStatus& /*status*/) { camera_.ApplyScreenSpace(); }

// glPopMatrix pops the stack of the current matrix mode, so that mode must be the one
// ApplyScreenSpace pushed in.
void CVMapControl::EndCamera() { glPopMatrix(); }

}  // namespace _tavin_framework
