/*
 * Thins a polyline in place by the Douglas-Peucker rule. Mark flags the points to keep by
 * splitting spans at the point farthest from their chord. Compact then slides the kept points down
 * and rewrites the byte and point counts. Points are 16- or 32-bit pairs or triples read at a
 * fixed stride. The tolerance is compared against squared distance, and Simplify reports 1 only
 * when a point was dropped.
 */
#include "framework/data/tools/BVDBLineSimplifier.h"

#include <cstring>

namespace _tavin_framework {
namespace {

// Squared distances from points to one segment AB. Products of coordinate differences:
// 16-bit points fit 64-bit integers exactly, 32-bit points need 128 bits (differences reach
// 2^32, their products 2^64).
template <class Wide>
class Segment {
public:
    Segment(int32_t ax, int32_t ay, int32_t bx, int32_t by)
        : ax_(ax), ay_(ay), bx_(bx), by_(by), abx_(Wide(bx) - ax), aby_(Wide(by) - ay), d_(abx_ * abx_ + aby_ * aby_) {}

    double DistanceSquared(int32_t px, int32_t py) const {
        const Wide apx = Wide(px) - ax_, apy = Wide(py) - ay_;
        const Wide pa = apx * apx + apy * apy;
        // When the chord's ends coincide, the distance is to that single point.
        if (d_ == 0) return double(pa);
        // t is the projection of P on the chord as a fraction of its length; outside 0..1 the
        // nearest point of the segment is one of its ends.
        const double t = double(apx * abx_ + apy * aby_) / double(d_);
        if (t > 1 || t < 0) {
            const Wide bpx = Wide(px) - bx_, bpy = Wide(py) - by_;
            const Wide pb = bpx * bpx + bpy * bpy;
            return double(pa < pb ? pa : pb);
        }
        const double c = double(-abx_ * apy + aby_ * apx);  // (A - B) x (P - A)
        // The perpendicular distance squared is the cross product squared over the squared length:
        // for A (0,0), B (10,0) and P (5,3), c is -30 and the result is 900 / 100 = 9.
        return c * c / double(d_);
    }

private:
    Wide ax_, ay_, bx_, by_, abx_, aby_, d_;
};

// Truncated toward zero like the 32-bit original, but kept in 64 bits so a long span
// cannot wrap into a negative distance.
int64_t Truncated(double distance) {
    // Values at or beyond the int64 range, and NaN, map to INT64_MAX, which always exceeds any
    // tolerance and so forces a split.
    if (!(distance < 9.2e18)) return INT64_MAX;
    return distance < 0 ? 0 : int64_t(distance);
}

template <class Coord, class Wide>
class PointList {
public:
    PointList(const uint8_t* base, uint32_t stride) : base_(base), stride_(stride) {}
    int32_t X(uint32_t i) const { return Read(i, 0); }
    int32_t Y(uint32_t i) const { return Read(i, 1); }

private:
    int32_t Read(uint32_t i, uint32_t axis) const {
        Coord v;
        // memcpy is used because base plus stride need not keep Coord alignment; the third
        // coordinate of a triple is never read.
        std::memcpy(&v, base_ + size_t(i) * stride_ + axis * sizeof(Coord), sizeof v);
        return int32_t(v);
    }
    const uint8_t* base_;
    uint32_t stride_;
};

// Bytes a point: pairs when the length holds count of them, triples otherwise; 0 when the
// length is too short for count points of that stride.
template <class Coord>
uint32_t StrideOf(uint32_t byteLength, uint32_t count) {
    // Example with int16_t and 3 points: 12 bytes give stride 4; 18 bytes give 6; 10 bytes give 6,
    // but 18 > 10, so the result is 0.
    const uint32_t stride = byteLength / (2 * sizeof(Coord)) == count ? 2 * sizeof(Coord) : 3 * sizeof(Coord);
    return uint64_t(count) * stride > byteLength ? 0 : stride;
}

template <class Coord, class Wide>
uint32_t Mark(const void* points, uint32_t byteLength, uint16_t pointCount, int32_t tolerance, int8_t* keep) {
    const uint32_t count = pointCount;
    // Every point starts kept, so each early return below leaves keep all ones and returns count,
    // meaning nothing is dropped.
    if (count > 0) std::memset(keep, 1, count);
    if (!points || byteLength == 0 || count < 3 || tolerance < 1) return count;
    const uint32_t stride = StrideOf<Coord>(byteLength, count);
    if (stride == 0) return count;
    const PointList<Coord, Wide> list(static_cast<const uint8_t*>(points), stride);

    // The span steps without recursion: split spans go on a stack, the larger half waits
    // and the smaller is worked on, so the stack never holds more than log2(count) spans.
    struct Span {
        uint32_t first, last;
    };
    Span pending[40];
    int depth = 0;
    uint32_t kept = count;
    Span span{0, count - 1};
    for (;;) {
        // A span with no interior point has nothing to drop and moves on to the next pending span.
        if (span.first + 1 < span.last) {
            int64_t maximum = -1;
            uint32_t at = span.first;
            const Segment<Wide> chord(list.X(span.first), list.Y(span.first), list.X(span.last), list.Y(span.last));
            for (uint32_t i = span.first + 1; i < span.last; ++i) {
                const int64_t d = Truncated(chord.DistanceSquared(list.X(i), list.Y(i)));
                if (d > maximum) {
                    maximum = d;
                    at = i;
                }
            }
            // Every interior point lies within tolerance of the chord, so all of them go while the
            // two ends stay kept.
            if (maximum < tolerance) {
                std::memset(keep + span.first + 1, 0, span.last - span.first - 1);
                kept -= span.last - span.first - 1;
            } else {
                const Span left{span.first, at}, right{at, span.last};
                const bool leftSmaller = at - span.first <= span.last - at;
                pending[depth++] = leftSmaller ? right : left;
                span = leftSmaller ? left : right;
                continue;
            }
        }
        if (depth == 0) break;
        span = pending[--depth];
    }
    return kept;
}

template <class Coord>
void Compact(void* points, uint32_t& byteLength, uint16_t& pointCount, const int8_t* keep) {
    const uint32_t count = pointCount;
    const uint32_t stride = StrideOf<Coord>(byteLength, count);
    if (!points || stride == 0) return;
    auto* bytes = static_cast<uint8_t*>(points);
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!keep[i]) continue;
        // written never exceeds i, so memmove only copies downward, including when the ranges
        // overlap.
        if (written != i) std::memmove(bytes + size_t(written) * stride, bytes + size_t(i) * stride, stride);
        ++written;
    }
    pointCount = uint16_t(written);
    byteLength = written * stride;
}

template <class Coord, class Wide>
int Simplify(void* points, uint32_t& byteLength, uint16_t& pointCount, int32_t tolerance,
             _tavin_vi::CVBuffer& scratch) {
    if (!points || pointCount < 3 || tolerance < 1) return 0;
    // The scratch buffer holds one keep flag per point; if it gives no memory, the call returns 0
    // without marking.
    auto* keep = reinterpret_cast<int8_t*>(scratch.GetBuffer(pointCount));
    // A kept count equal to pointCount means nothing was dropped, so the points and lengths stay
    // untouched.
    if (!keep || Mark<Coord, Wide>(points, byteLength, pointCount, tolerance, keep) == pointCount) return 0;
    Compact<Coord>(points, byteLength, pointCount, keep);
    return 1;
}

}  // namespace

int CBVDBLineSimplifier::Simplify16(void* points, uint32_t& byteLength, uint16_t& pointCount, int32_t tolerance,
                                    _tavin_vi::CVBuffer& scratch) {
    return Simplify<int16_t, int64_t>(points, byteLength, pointCount, tolerance, scratch);
}

int CBVDBLineSimplifier::Simplify32(void* points, uint32_t& byteLength, uint16_t& pointCount, int32_t tolerance,
                                    _tavin_vi::CVBuffer& scratch) {
    return Simplify<int32_t, __int128>(points, byteLength, pointCount, tolerance, scratch);
}

uint32_t CBVDBLineSimplifier::Mark16(const void* points, uint32_t byteLength, uint16_t pointCount, int32_t tolerance,
                                     int8_t* keep) {
    return Mark<int16_t, int64_t>(points, byteLength, pointCount, tolerance, keep);
}

void CBVDBLineSimplifier::Compact16(void* points, uint32_t& byteLength, uint16_t& pointCount, const int8_t* keep) {
    Compact<int16_t>(points, byteLength, pointCount, keep);
}

double CBVDBLineSimplifier::SegmentDistanceSquared(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx,
                                                   int32_t by) {
    // The 128-bit arithmetic keeps the products of any 32-bit coordinates exact until the final
    // conversion to double.
    return Segment<__int128>(ax, ay, bx, by).DistanceSquared(px, py);
}

}  // namespace _tavin_framework
