/*
 * Turns the GL view's gesture messages into calls on the engine's map control. dispatch unpacks
 * the point from wparam and scales it to pixels for messages that carry a point. It keeps touch
 * state across calls. Touch down records the down and move points and arms panning, and each move
 * pans from the last move point. Touch up disarms panning and, for a tap, picks objects into
 * m_PaopaoAtt. A fling moves from the down point at a capped speed. Overlook, rotate and scale
 * edit a copy of the map status and set it back without animation.
 */
#include "MapViewSrc/CMapGesture.h"

#include <algorithm>
#include <cmath>

#include "DeviceSrc/QXSDKDeviceInfo.h"
#include "framework/map/status/MapStatusSetter.h"
#include "vi/com/util/spatial/ComplexPt.h"
#include "vi/vos/vbase/VTime.h"

namespace sdk {

using _tavin_framework::CMapStatus;
using _tavin_framework::CVPoint;
using _tavin_framework::PackPoint;
using _tavin_vi::CVBundle;
using _tavin_vi::CVString;

namespace {

constexpr int kSetWithoutAnimation = 0;
constexpr int kStatusMs = 300;
constexpr int kMaxRotateStep = 19;  // degrees; a larger step between two reports is ignored
constexpr int kPanTag = 300;
constexpr int kFlingTag = 1000;

// Packs a point into the single integer form the control's move call takes.
uint64_t Packed(const CVPoint& p) { return PackPoint(p.x, p.y); }

// An unsigned 32-bit time from a number of the pick bundle, held to the range.
uint32_t TimeOf(const CVBundle& bundle, const char* key) {
    const double value = bundle.GetDouble(CVString(key));
    // Zero, negative and NaN all give 0, since !(value > 0) is true for NaN. Values at or above
    // 2^32 - 1 saturate to the maximum.
    if (!(value > 0)) return 0;
    return value >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(value);
}

// The first point of the first part of a geometry's text form; false when it has none.
bool FirstPointOf(const CVString& text, CVPoint& point) {
    _tavin_vi::CComplexPt geometry;
    // Unparsable text, no parts, or an empty first part returns false and leaves point untouched.
    if (!geometry.FromString(text) || geometry.GetPartSize() < 1 || geometry.GetPartPtCount(0) < 1)
        return false;
    const _tavin_vi::_VPoint first = geometry.GetPartPt(0, 0);
    point = CVPoint(first.x, first.y);
    return true;
}

tag_PaoPaoAttribute EntryOf(const CVBundle& element) {
    tag_PaoPaoAttribute entry;
    // Each string field is set only when its key is present; numeric fields take whatever the
    // bundle getters return.
    if (const CVString* uid = element.GetString(CVString("ud"))) entry.uid = *uid;
    entry.kind = element.GetInt(CVString("ty"));
    if (const CVString* text = element.GetString(CVString("tx"))) entry.text = *text;
    entry.offsetValue = element.GetInt(CVString("of"));
    entry.index = element.GetInt(CVString("in"));
    entry.direction = element.GetInt(CVString("dir"));
    if (const CVString* geo = element.GetString(CVString("geo"))) FirstPointOf(*geo, entry.point);
    // Kinds 20 and 22 carry extra fields: a move direction for 20, and an event start, end and
    // detail for 22.
    if (entry.kind == 20) entry.moveDirection = element.GetFloat(CVString("MoveDir"));
    if (entry.kind == 22) {
        entry.eventStart = TimeOf(element, "iest");
        entry.eventEnd = TimeOf(element, "ieend");
        if (const CVString* detail = element.GetString(CVString("iedetail"))) entry.eventDetail = *detail;
    }
    return entry;
}

}  // namespace

bool CMapGesture::IsGestureMessage(int msg) {
    return msg == kOverlook || msg == kMove || msg == kTouchDown || msg == kTouchUp || msg == kFling ||
           msg == kRotateOrScale;
}

CVPoint CMapGesture::PointOf(int msg, int wparam) {
    const uint32_t packed = uint32_t(wparam);
    // The low 16 bits are x and the high 16 bits are y, so wparam 0x00C80064 gives (100, 200).
    int x = int(packed & 0xFFFF), y = int(packed >> 16);
    const double retina = QXSDKDeviceInfo::retinaScreenScale();
    // Overlook, rotate and scale use wparam as an amount rather than a point, so only these four
    // messages are scaled. A scale of 2.0 turns (100, 200) into (200, 400); a scale of 1.5
    // multiplies by 1.
    if (retina > 1.0 && (msg == kMove || msg == kTouchDown || msg == kTouchUp || msg == kFling)) {
        const int s = int(retina);
        x *= s;
        y *= s;
    }
    return CVPoint(x, y);
}

void CMapGesture::SetStatus(CMapStatus& status) {
    m_mapControl->SetMapStatus(status, kSetWithoutAnimation, kStatusMs);
}

int CMapGesture::dispatch(int msg, int lparam, int wparam) {
    // Without a control every message is ignored and returns 0.
    if (!m_mapControl) return 0;
    const CVPoint p = PointOf(msg, wparam);
    switch (msg) {
        case kTouchDown:
            if (lparam != 0) return 0;
            m_LastDownTime = _tavin_vi::V_GetTickCount();
            m_ptDown = m_ptMove = p;
            // Arms panning. Setting m_level to -1 makes the next scale message start a new pinch
            // from the current level.
            m_bMouseDown = 1;
            m_level = -1.0f;
            return 0;
        case kMove:
            if (lparam != 0) return 0;
            m_LastDownTime = 0;
            if (m_bMouseDown == 1) {
                // Pans by the step since the previous move point, so successive moves add up
                // instead of restarting from the down point.
                m_mapControl->MoveByScreenPoints(Packed(m_ptMove), Packed(p), 0, kPanTag, 0);
                m_ptMove = p;
            }
            return 0;
        case kTouchUp:
            if (lparam != 0 && lparam != 1) return 0;
            m_bMouseDown = 0;
            m_level = -1.0f;
            // lparam 1 is a tap and returns Pick's result; lparam 0 only ends the touch.
            return lparam == 1 ? Pick(p) : 0;
        case kFling: {
            // The speed is capped at kMaxFlingSpeed. A negative lparam converts to a huge unsigned
            // value and is capped as well.
            const unsigned speed = std::min(unsigned(lparam), kMaxFlingSpeed);
            // The fling runs from where the touch went down, not from the last move point.
            m_mapControl->MoveByScreenPoints(Packed(m_ptDown), Packed(p), int(speed), kFlingTag, 0);
            m_ptMove = p;
            return 0;
        }
        case kOverlook: {
            if (lparam != 0) return 0;
            CMapStatus status = m_mapControl->GetMapStatus();
            // wparam is added to the current overlook as it stands.
            status.fOverlooking += float(wparam);
            SetStatus(status);
            return 0;
        }
        case kRotateOrScale: {
            CMapStatus status = m_mapControl->GetMapStatus();
            if (lparam == 1) {
                // Steps larger than 19 either way are dropped after reducing modulo 360: 370
                // becomes 10 and is applied, while 25 is ignored.
                const int d = wparam % 360;
                if (std::abs(d) > kMaxRotateStep) return 0;
                status.fRotation -= float(d);
                // Keeps rotation within [0, 360): 5 minus 10 gives -5, which wraps to 355.
                if (status.fRotation < 0) status.fRotation += 360;
                if (status.fRotation >= 360) status.fRotation -= 360;
                SetStatus(status);
            } else if (lparam == 3) {
                // The pinch's base level is captured once, so wparam is the total change since the
                // pinch began, in ten-thousandths of a level. Base 12 with wparam 15000 gives
                // 13.5, then clamped to the zoom range.
                if (m_level < 0) m_level = status.fLevel;
                float level = float(m_level + wparam / 10000.0);
                if (level > float(m_maxZoomLevel)) level = float(m_maxZoomLevel);
                else if (level < float(m_minZoomLevel)) level = float(m_minZoomLevel);
                status.fLevel = level;
                SetStatus(status);
            }
            return 0;
        }
        default: return 0;
    }
}

int CMapGesture::Pick(const CVPoint& point) {
    const float level = m_mapControl->GetMapStatus().fLevel;
    // The radius doubles for each level below 18: at level 16 with scale 2 it is 2 * 15 * 4 = 120.
    const float radius = float(QXSDKDeviceInfo::retinaScreenScale() * kPickRadiusPoints) * float(std::exp2(18.0 - level));
    CVBundle result;
    // A failed pick, or a result without a "dataset" array, returns 0 and keeps the previous list.
    if (!m_mapControl->PickObjectsAtPoint(_tavin_framework::kAllLayers, &point, result, int(radius))) return 0;
    const auto* dataset = result.GetBundleArray(CVString("dataset"));
    if (!dataset) return 0;
    // The list is cleared only once a dataset exists, then refilled in dataset order.
    m_PaopaoAtt.SetSize(0);
    for (int i = 0; i < dataset->GetSize(); ++i) {
        tag_PaoPaoAttribute entry = EntryOf((*dataset)[i]);
        m_PaopaoAtt.Add(entry);
    }
    return 1;
}

}  // namespace sdk
