// Douglas-Peucker thinning of point lists in place, over 16-bit and 32-bit coordinates.
#pragma once

#include <cstdint>

#include "vi/vos/VBuffer.h"

namespace _tavin_framework {

// Stateless; make one on the stack. The only memory used is the caller's scratch buffer
// (one keep flag a point), so nothing is allocated when it is large enough already.
// Pairs or triples are told apart by the byte length: length / stride == count means pairs.
// A length too short for count points of the inferred stride changes nothing.
class CBVDBLineSimplifier {
public:
    // points: signed 16-bit (x, y) pairs or (x, y, z) triples; z rides along. tolerance is a
    // squared distance: a point is dropped when every interior point of its span lies closer
    // than that (strictly). Count and length are rewritten in place. 1 when points were
    // removed, 0 when nothing changed (null points, empty length, < 3 points, tolerance < 1).
    int Simplify16(void* points, uint32_t& byteLength, uint16_t& pointCount, int32_t tolerance,
                   _tavin_vi::CVBuffer& scratch);
    // The same over signed 32-bit pairs or triples.
    int Simplify32(void* points, uint32_t& byteLength, uint16_t& pointCount, int32_t tolerance,
                   _tavin_vi::CVBuffer& scratch);

    // The thinning of Simplify16 without touching the points: marks in keep (pointCount
    // bytes, all written; 1 = kept) which points stay and returns how many, pointCount when
    // nothing would go.
    uint32_t Mark16(const void* points, uint32_t byteLength, uint16_t pointCount, int32_t tolerance, int8_t* keep);
    // Keeps only the points marked in keep (as Mark16 left it for the same points),
    // rewriting count and length.
    void Compact16(void* points, uint32_t& byteLength, uint16_t& pointCount, const int8_t* keep);

    // Squared distance from P to the segment AB (to A when A equals B), exact for any
    // 32-bit coordinates up to the final division.
    static double SegmentDistanceSquared(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by);
};

}  // namespace _tavin_framework
