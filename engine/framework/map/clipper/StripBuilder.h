// Turns the inside spans of successive sub-beams into triangle strips. The result is cut
// into pieces monotone in y: a piece goes on for as long as the span above continues the
// span below (same left and right x at the shared height, positive width). Where a piece
// divides (the bottom of a hole or a reflex corner), a diagonal from its last corner
// separates the parts, so no point is added on its sides; where pieces join, the leftmost
// goes on and the others end. The corners of each piece are triangulated as they come
// with the stack method for monotone polygons: a piece of n corners gives n - 2
// triangles. Consecutive triangles that share an edge go into one strip.
#pragma once

#include <cstddef>
#include <vector>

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

    // Strips in the order they were started, each of three or more vertices.
    int StripCount() const { return int(strips_.size()); }
    int VertexCount(int strip) const { return strips_[std::size_t(strip)].count; }
    // Copies a strip's vertices, in order, to out.
    void CopyStrip(int strip, ClipVertex* out) const;

private:
    struct Point {
        double x, y;
        bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    };
    enum class Side { Left, Right };
    struct Corner {
        Point p;
        Side side;
    };
    struct OpenPiece {
        int leftEdge, rightEdge;
        double xl, xr, y;  // the rung at the top of the last sub-beam
        int stack;         // index into stacks_: the corners not yet closed off by triangles
        int strip;         // the strip its triangles go to, -1 before the first
        Point recent[3];   // that strip's last three vertices, oldest first
        Corner last;       // the highest corner so far: it sees the whole span above it
    };

    // The pieces [firstPiece, endPiece) of open_ and the spans [firstSpan, endSpan) that
    // meet them at height y, handled together.
    void Join(std::size_t firstPiece, std::size_t endPiece, std::size_t firstSpan, std::size_t endSpan,
              const std::vector<Span>& spans, double y);
    // One piece whose top holds several spans, or gaps: a diagonal from its last corner to
    // each end of them; the part beside its old corners goes on as the piece.
    void Divide(OpenPiece& piece, const Span* first, const Span* end, double y);
    // Several pieces under one span that starts where the first of them does: the first
    // goes on, its right side along their tops; the others end there.
    void Merge(std::size_t firstPiece, std::size_t endPiece, const Span& span, double y);
    OpenPiece NewPiece(int leftEdge, int rightEdge);
    void Start(const Span& span, double y);
    void Close(OpenPiece& piece);
    // One corner of the piece, in order of height (left before right at one height).
    void AddCorner(OpenPiece& piece, const Point& u, Side side);
    // The piece's last corner: every corner still waiting gets its triangle.
    void AddTop(OpenPiece& piece, const Point& u);
    void AddTriangle(OpenPiece& piece, const Point& a, const Point& b, const Point& c);
    void Push(OpenPiece& piece, const Point& p);

    // The vertices of all strips in one pool, each strip a chain through it.
    struct Node {
        ClipVertex vertex;
        int next;
    };
    struct Chain {
        int head = -1, tail = -1, count = 0;
    };
    std::vector<Node> nodes_;
    std::vector<Chain> strips_;
    std::vector<OpenPiece> open_;
    std::vector<OpenPiece> next_;
    // Corner stacks of the open pieces, reused through the free list.
    std::vector<std::vector<Corner>> stacks_;
    std::vector<int> freeStacks_;
    // Scratch of Divide.
    struct Stretch {
        double from, to;
        const Span* span;  // null for a gap
    };
    std::vector<Stretch> stretches_;
};

}  // namespace _tavin_framework::clipper
