// The engine's map status: what one map view shows (level, rotation, overlook, centre,
// offsets, the visible ground quadrangle and the window), with its street parameters.
#pragma once

#include <cstdint>

#include "framework/map/base/VGeometry.h"
#include "vi/com/util/spatial/ComplexPt.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

// Street-view parameters of a status. The panorama id is read and written from several
// threads and guarded by the record's own lock; the numbers are plain copies.
class StreetParam {
public:
    StreetParam();
    StreetParam(const StreetParam& other);
    StreetParam& operator=(const StreetParam& other);
    virtual ~StreetParam() = default;

    // A copy of the panorama id, taken under the lock.
    _tavin_vi::CVString GetPID() const;
    void SetPID(const _tavin_vi::CVString& id);

    float fParam = 0;
    // Non-zero in map mode 1: the status setter keeps a negative overlook from being applied.
    int nStreetFlag = 0;
    int nParam = 0;
    // Two words that take no part in equality; the pan setter clears the last one.
    uint32_t nWord1 = 0;
    uint32_t nWord2 = 0;

private:
    _tavin_vi::CVString panoramaId_;
    mutable _tavin_vi::CVMutex mutex_;
};

// Plain value, copied whole (the street parameters through their own copy). Angles are
// degrees; overlook is 0 (straight down) or negative; the centre is in plane units.
struct CMapStatus {
    float centerXoffset = 0;  // pixels, rightward from the view centre
    float centerYoffset = 0;  // pixels, upward
    int32_t nStatusWord = 0;  // copied, compared and handed to the camera; no view sets it
    float fLevel = 0;
    float fRotation = 0;      // [0, 360)
    float fOverlooking = 0;
    _tavin_vi::_VDPoint ptCenter = {0, 0};
    int64_t nStatusWord64 = 0;  // copied only
    // The plane points under the screen's lower-left, upper-left, lower-right and
    // upper-right corners; the view layer calls them lb, lt, rt, rb by position.
    tagQuadrangle mapRound;
    CVRect winRound;  // the view's window in pixels, left and top 0
    StreetParam streetParam;

    // Non-zero when both show the same map: centres and offsets within 1e-7, level,
    // overlook and rotation exactly equal, window, status word and corners equal, and the
    // street parameters' id, float and two ints equal.
    static int IsEqualMapBound(const CMapStatus& a, const CMapStatus& b);
};

}  // namespace _tavin_framework
