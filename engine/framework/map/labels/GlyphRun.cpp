/*
 * Places a road name glyph by glyph along a polyline of plane points. SlideGlyphsAlongRun walks
 * candidate starts along the run. For each start it calls TraceAlongRun to cut a path exactly as
 * long as the name, then FitGlyphsAlongTrace, which refuses traces that bend too sharply and
 * otherwise spreads the glyph centres and angles along the path. The result then goes to the
 * caller's accept test. PlanUprightGlyphs is separate: it works on projected window points and
 * chooses the character order and turn so the name reads upright.
 */
#include "framework/map/labels/GlyphRun.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace _tavin_framework {

namespace {

// A stretch shorter than this has no length, both for the first-stretch test and when spreading
// glyphs.
constexpr double kTinyLength = 0.00001;

double Distance(const tagPlanePoint& a, const tagPlanePoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }

bool Same(const tagPlanePoint& a, const tagPlanePoint& b) { return a.x == b.x && a.y == b.y; }

// The first point after index that differs from it; count when none does.
int NextDistinct(const tagPlanePoint* run, int count, int index) {
    int next = index + 1;
    while (next < count && Same(run[next], run[index])) ++next;
    return next;
}

// Degrees counter-clockwise from the x axis, in [0, 360).
double DirectionDegrees(double dx, double dy, double length) {
    // acos covers only [0, pi], so a negative dy mirrors the angle into (pi, 2 pi): dx 0 and dy -1
    // give 270 degrees. The clamp keeps rounding from pushing dx / length past 1.
    double angle = std::acos(std::clamp(dx / length, -1.0, 1.0));
    if (dy < 0) angle = 2 * std::numbers::pi - angle;
    return angle * 180.0 / std::numbers::pi;
}

// The angle at a joint between the reversed incoming stretch and the outgoing one, in
// degrees within [0, 180]: 180 for a straight road.
double JointDegrees(const tagPlanePoint& before, const tagPlanePoint& joint, const tagPlanePoint& after) {
    const double ax = before.x - joint.x, ay = before.y - joint.y;
    const double bx = after.x - joint.x, by = after.y - joint.y;
    // atan2 of the cross and dot products of the two vectors from the joint gives the angle
    // between them, and fabs drops the side of the turn. Opposite vectors give 180, and a
    // right-angle turn gives 90.
    return std::fabs(std::atan2(ax * by - ay * bx, ax * bx + ay * by)) * 180.0 / std::numbers::pi;
}

}  // namespace

bool TraceAlongRun(const tagPlanePoint* run, int count, tagPlanePoint start, int next, double length,
                   std::vector<tagPlanePoint>& trace) {
    // Rebuilds the trace from scratch, with start always as its first point.
    trace.clear();
    trace.push_back(start);
    tagPlanePoint at = start;
    double left = length;
    while (next < count) {
        const tagPlanePoint& to = run[next];
        const double d = Distance(at, to);
        if (d >= left) {
            // t is the part of this segment still needed. d is zero only when nothing is left, and
            // then the point itself is used.
            const double t = d > 0 ? left / d : 0;
            trace.push_back({at.x + (to.x - at.x) * t, at.y + (to.y - at.y) * t});
            return true;
        }
        left -= d;
        // Walks past repeated points without adding a duplicate to the trace.
        if (d > 0) trace.push_back(to);
        at = to;
        ++next;
    }
    return false;
}

bool FitGlyphsAlongTrace(const std::vector<tagPlanePoint>& trace, int glyphs, double advance, tagGlyphRun& out) {
    out.offsetX.clear();
    out.offsetY.clear();
    out.angles.clear();
    if (trace.size() < 2 || glyphs < 1) return false;
    // Tests only the first stretch here; the loop below skips later stretches with no length.
    if (Distance(trace[0], trace[1]) < kTinyLength) return false;
    // With kMaxGlyphBendDegrees at 15, any joint under 165 degrees refuses the whole trace.
    for (size_t j = 1; j + 1 < trace.size(); ++j)
        if (JointDegrees(trace[j - 1], trace[j], trace[j + 1]) < 180.0 - kMaxGlyphBendDegrees) return false;

    out.originX = int32_t(std::trunc(trace[0].x));
    out.originY = int32_t(std::trunc(trace[0].y));
    double before = 0;  // trace length before the current stretch
    int glyph = 0;
    for (size_t j = 0; j + 1 < trace.size() && glyph < glyphs; ++j) {
        const tagPlanePoint& a = trace[j];
        const tagPlanePoint& b = trace[j + 1];
        const double length = Distance(a, b);
        if (length < kTinyLength) continue;
        const double ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
        const float angle = float(DirectionDegrees(b.x - a.x, b.y - a.y, length));
        // A glyph belongs to this stretch while its rounded distance stays within half an advance
        // past the stretch's end. With advance 10 and a first stretch 24 long, end is round(5 +
        // 24) = 29: glyphs at 10 and 20 fit here, and the one at 30 waits for the next stretch.
        const double end = std::round(advance / 2 + before + length);
        for (; glyph < glyphs && std::round((glyph + 1) * advance) <= end; ++glyph) {
            // Measures along from this stretch's start. It may pass b by up to half an advance,
            // which places the centre on the stretch's line beyond b.
            const double along = (glyph + 1) * advance - before;
            // Offsets from the truncated origin, so that origin + offset is the centre.
            out.offsetX.push_back(float(a.x + ux * along - double(out.originX)));
            out.offsetY.push_back(float(a.y + uy * along - double(out.originY)));
            out.angles.push_back(angle);
        }
        before += length;
    }
    // Fails when the trace ran out before every glyph was placed.
    return glyph == glyphs;
}

bool SlideGlyphsAlongRun(const tagPlanePoint* run, int count, int glyphs, double advance,
                         const std::function<bool(const tagGlyphRun&)>& accept, tagGlyphRun& placed) {
    // !(advance > 0) also refuses NaN.
    if (count < 2 || glyphs < 1 || !(advance > 0)) return false;
    const double length = advance * glyphs;
    // An advance of 7.8 gives step 7; an advance of 0.5 gives step 1.
    const double step = std::max(1.0, std::trunc(advance));
    std::vector<tagPlanePoint> trace;
    int segment = 0;
    double offset = 0;
    while (segment < count - 1) {
        const int next = NextDistinct(run, count, segment);
        // Only repeats of the current point remain, so no start further on exists.
        if (next >= count) return false;
        const double segmentLength = Distance(run[segment], run[next]);
        // A start beyond the segment's end moves on to the next segment, a step into it.
        if (offset > segmentLength) {
            segment = next;
            offset = step;
            continue;
        }
        // segmentLength is non-zero because NextDistinct skipped repeats, and t lies in [0, 1]
        // here.
        const double t = offset / segmentLength;
        const tagPlanePoint start{run[segment].x + (run[next].x - run[segment].x) * t,
                                  run[segment].y + (run[next].y - run[segment].y) * t};
        // A trace that runs off the end of the road means every later start would too, so the
        // slide stops.
        if (!TraceAlongRun(run, count, start, next, length, trace)) return false;
        // accept sees placed as this start filled it. After a refusal, the next start overwrites
        // it.
        if (FitGlyphsAlongTrace(trace, glyphs, advance, placed) && accept(placed)) return true;
        offset += step;
    }
    return false;
}

void PlanUprightGlyphs(float firstX, float firstY, float lastX, float lastY, const float* angles, int count,
                       tagGlyphPlacement* out) {
    // Steep when the vertical span is larger. From (0, 30) to (10, 0) is steep with lastY <
    // firstY, so it is reversed.
    const bool steep = std::fabs(lastY - firstY) > std::fabs(lastX - firstX);
    const bool reversed = steep ? lastY < firstY : lastX < firstX;
    for (int position = 0; position < count; ++position) {
        // When reversed, positions run over the characters backward: with count 4, positions 0 to
        // 3 show characters 3, 2, 1, 0.
        out[position].character = reversed ? count - 1 - position : position;
        // Keeps the angle of the position, not of the character drawn there.
        out[position].degrees = angles[position] + (steep ? 90.0f : 0.0f);
        out[position].turned = reversed;
    }
}

}  // namespace _tavin_framework
