// Turns the inside spans of successive sub-beams into triangle strips. The result is cut
// into pieces monotone in y, each triangulated as its corners come (MonotoneStrips), with
// diagonals between real corners only, so no point is added on a side:
// - a piece goes on for as long as the span above continues the span below (same left and
//   right x at the shared height, positive width);
// - where a piece divides (the bottom of a hole, a reflex corner), a diagonal from its last
//   corner, which sees the whole span above it, separates the parts;
// - where pieces join (the top of a hole), the leftmost and the rightmost go on side by
//   side in the joined span until its next corner, which ends the diagonal from the join.
#pragma once

#include <cstddef>
#include <vector>

#include "framework/map/clipper/MonotoneStrips.h"
#include "framework/map/clipper/TristripClip.h"

namespace _tavin_framework::clipper {

// One inside stretch of a sub-beam between two edges (indices into the bound table).
struct Span {
    int leftEdge;
    int rightEdge;
    double xlBottom, xrBottom;
    double xlTop, xrTop;
};

// Reused from call to call (its storage stays allocated); Clear before each sweep.
class StripBuilder {
public:
    void Clear();
    // The spans of the sub-beam [yBottom, yTop], left to right. yBottom is the top of
    // the sub-beam before (or the first height).
    void AddSubBeam(double yBottom, double yTop, const std::vector<Span>& spans);
    // Closes every piece still open.
    void Finish();

    int StripCount() const { return strips_.StripCount(); }
    int VertexCount(int strip) const { return strips_.VertexCount(strip); }
    void CopyStrip(int strip, ClipVertex* out) const { strips_.CopyStrip(strip, out); }

private:
    using Point = MonotoneStrips::Point;
    using Side = MonotoneStrips::Side;

    struct OpenPiece {
        int leftEdge, rightEdge;
        double xl, xr, y;  // the rung at the top of the last sub-beam
        // It shares its span with the next piece: this one lies left of the diagonal from
        // its last corner (the join), the next one right of it.
        bool pairedWithNext;
        int corners;       // its piece in strips_
    };
    // A piece, or the two pieces of one span after a join.
    struct Unit {
        OpenPiece* left;
        OpenPiece* right;  // null for a single piece
        const OpenPiece& Top() const { return *left; }
    };

    // The pieces [firstPiece, endPiece) of open_ and the spans [firstSpan, endSpan) that
    // meet them at height y, handled together.
    void Join(std::size_t firstPiece, std::size_t endPiece, std::size_t firstSpan, std::size_t endSpan,
              const std::vector<Span>& spans, double y);
    // A unit whose top holds several spans, or gaps: a diagonal from its last corner to each
    // end of them; the parts beside its pieces' old corners go on as those pieces.
    void Divide(const Unit& unit, std::size_t firstSpan, std::size_t endSpan, const std::vector<Span>& spans,
                double y);
    // Several units under one span that starts where the first does.
    void Merge(const std::vector<Unit>& units, const Span& joined, double y);
    // A single piece going on in the span that continues its top: corners where a side
    // changes edge.
    void GoOn(const OpenPiece& piece, const Span& span, double y);
    // Corners at the ends of a unit's top (a side changing edge or ending); a pair becomes
    // the one piece left beside them. Null when there are none and a pair stays a pair.
    OpenPiece* Resolve(const Unit& unit, bool leftCorner, bool rightCorner, const Point& left, const Point& right);
    // The piece goes on in the span: it takes over the span's edges and top.
    void Keep(const OpenPiece& piece, const Span& span, bool pairedWithNext = false);
    // A piece of no span yet: Keep gives it one.
    OpenPiece NewPiece();
    void Start(const Span& span, double y);
    void Close(const Unit& unit);

    MonotoneStrips strips_;
    double yTop_ = 0;  // of the sub-beam being added
    std::vector<OpenPiece> open_;
    std::vector<OpenPiece> next_;
    std::vector<Unit> units_;  // scratch of Join
    // Scratch of Divide: the stretches of a top, spans (index) or gaps (none).
    struct Stretch {
        double from, to;
        std::size_t span;
    };
    std::vector<Stretch> stretches_;
};

}  // namespace _tavin_framework::clipper
