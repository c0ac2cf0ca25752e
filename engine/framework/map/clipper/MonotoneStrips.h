// Triangle strips of polygons monotone in y, fed one corner at a time from the bottom up
// (the stack method): a piece of n corners gives n - 2 triangles and no added points.
// Consecutive triangles of a piece that share an edge go into one strip.
#pragma once

#include <cstddef>
#include <vector>

#include "framework/map/clipper/TristripClip.h"

namespace _tavin_framework::clipper {

// Reused from call to call (its storage stays allocated); Clear before each sweep.
class MonotoneStrips {
public:
    struct Point {
        double x, y;
        bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    };
    enum class Side { Left, Right };
    struct Corner {
        Point p;
        Side side;
    };
    void Clear();
    // A new piece (an index into the pieces kept here); AddTop ends it.
    int Open();
    // One corner of the piece, in order of height, left before right at one height; on a
    // side, corners at one height go left to right.
    void AddCorner(int piece, const Point& u, Side side);
    // The piece's last corner: every corner still waiting gets its triangle.
    void AddTop(int piece, const Point& u);
    // The piece's highest corner so far.
    const Corner& Last(int piece) const { return pieces_[std::size_t(piece)].last; }

    // Strips in the order they were started, each of three or more vertices.
    int StripCount() const { return int(strips_.size()); }
    int VertexCount(int strip) const { return strips_[std::size_t(strip)].count; }
    // Copies a strip's vertices, in order, to out.
    void CopyStrip(int strip, ClipVertex* out) const;

private:
    // What one open piece carries between its corners.
    struct Piece {
        std::vector<Corner> stack;  // the corners not yet closed off by triangles
        int strip;                  // the strip its triangles go to, -1 before the first
        Point recent[3];            // that strip's last three vertices, oldest first
        Corner last;                // the highest corner so far
    };

    void AddTriangle(Piece& piece, const Point& a, const Point& b, const Point& c);
    void Push(Piece& piece, const Point& p);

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
    // The pieces, reused through the free list (their stacks keep their storage).
    std::vector<Piece> pieces_;
    std::vector<int> freePieces_;
};

}  // namespace _tavin_framework::clipper
