/*
 * Converts a map status between the view layer's record, held in doubles, and the engine's record,
 * held in floats and ints. The view-to-engine direction starts from the engine's current status,
 * so engine fields that have no view counterpart carry over. The reverse direction builds a new
 * view status.
 */
#include "MapViewSrc/QXMapStatus.h"

namespace sdk {

using _tavin_framework::CMapStatus;
using _tavin_framework::CVPoint;

namespace {

// Widens an engine point's coordinates to doubles for the corners of the view's quadrangle.
QXPoint Widen(const CVPoint& p) { return {double(p.x), double(p.y)}; }

}  // namespace

CMapStatus MapStatusToEngine(const QXMapStatus& status, const CMapStatus& current) {
    CMapStatus engine = current;
    engine.ptCenter = {status.ptCenter.x, status.ptCenter.y};
    engine.centerXoffset = float(status.centerXoffset);
    engine.centerYoffset = float(status.centerYoffset);
    engine.fRotation = float(status.fRotation);
    engine.fOverlooking = float(status.fOverlooking);
    engine.fLevel = float(status.fLevel);
    // The narrowing casts truncate: a window edge of 99.9 becomes 99, and an offset of 12.7
    // becomes 12.7f.
    engine.winRound = {int(status.winRound.left), int(status.winRound.top), int(status.winRound.right),
                       int(status.winRound.bottom)};
    return engine;
}

QXMapStatus MapStatusFromEngine(const CMapStatus& status) {
    QXMapStatus view;
    view.fLevel = status.fLevel;
    view.fRotation = status.fRotation;
    view.fOverlooking = status.fOverlooking;
    view.centerXoffset = status.centerXoffset;
    view.centerYoffset = status.centerYoffset;
    view.ptCenter = {status.ptCenter.x, status.ptCenter.y};
    const auto& q = status.mapRound;
    view.mapRound = {Widen(q.p0), Widen(q.p1), Widen(q.p2), Widen(q.p3)};
    view.winRound = {status.winRound.left, status.winRound.right, status.winRound.top, status.winRound.bottom};
    return view;
}

}  // namespace sdk
