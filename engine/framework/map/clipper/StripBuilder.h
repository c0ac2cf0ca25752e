// Turns the inside spans of successive sub-beams into triangle strips. A strip follows
// one piece of the result upward for as long as the span above continues the span below
// (same left and right x at the shared height, positive width); it gets a vertex where
// its left or right side bends, alternating sides, with a point on the straight opposite
// side added when two bends in a row fall on the same side.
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
    // Closes every strip still open.
    void Finish();

    // Strips in the order they were started; some may hold fewer than three vertices.
    int StripCount() const { return int(strips_.size()); }
    int VertexCount(int strip) const { return strips_[std::size_t(strip)].count; }
    // Copies a strip's vertices, in order, to out.
    void CopyStrip(int strip, ClipVertex* out) const;

private:
    enum class Side { Left, Right, Both };
    struct OpenStrip {
        int strip;
        int leftEdge, rightEdge;
        double xl, xr, y;  // the rung at the top of the last sub-beam
        Side last;
    };

    void Push(OpenStrip& o, double x, double y);
    // Vertices for a rung where the left and/or right side bends.
    void EmitRung(OpenStrip& o, bool left, bool right, double xl, double xr, double y);
    void Start(const Span& span, double y);
    void Close(OpenStrip& o);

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
    std::vector<OpenStrip> open_;
    std::vector<OpenStrip> next_;
};

}  // namespace _tavin_framework::clipper
