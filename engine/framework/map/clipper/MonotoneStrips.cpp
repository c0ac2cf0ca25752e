#include "framework/map/clipper/MonotoneStrips.h"

namespace _tavin_framework::clipper {

namespace {

// Twice the signed area of (o, a, b): positive when b lies left of the line from o to a.
template <class P>
double Cross(const P& o, const P& a, const P& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

}  // namespace

void MonotoneStrips::Clear() {
    nodes_.clear();
    strips_.clear();
    freePieces_.clear();
    for (int p = 0; p < int(pieces_.size()); ++p) freePieces_.push_back(p);
}

int MonotoneStrips::Open() {
    int index;
    if (freePieces_.empty()) {
        index = int(pieces_.size());
        pieces_.emplace_back();
    } else {
        index = freePieces_.back();
        freePieces_.pop_back();
    }
    Piece& piece = pieces_[std::size_t(index)];
    piece.stack.clear();
    piece.strip = -1;
    return index;
}

void MonotoneStrips::CopyStrip(int strip, ClipVertex* out) const {
    for (int node = strips_[std::size_t(strip)].head; node >= 0; node = nodes_[std::size_t(node)].next)
        *out++ = nodes_[std::size_t(node)].vertex;
}

void MonotoneStrips::Push(Piece& piece, const Point& p) {
    Chain& chain = strips_[std::size_t(piece.strip)];
    const int node = int(nodes_.size());
    nodes_.push_back({{float(p.x), float(p.y)}, -1});
    if (chain.tail >= 0)
        nodes_[std::size_t(chain.tail)].next = node;
    else
        chain.head = node;
    chain.tail = node;
    ++chain.count;
    piece.recent[0] = piece.recent[1];
    piece.recent[1] = piece.recent[2];
    piece.recent[2] = p;
}

void MonotoneStrips::AddTriangle(Piece& piece, const Point& a, const Point& b, const Point& c) {
    if (Cross(a, b, c) == 0) return;  // no area to draw
    const Point* corners[3] = {&a, &b, &c};
    // The corner of (a, b, c) other than p and q, when both are corners of it.
    auto third = [&](const Point& p, const Point& q) -> const Point* {
        int shared = 0;
        const Point* other = nullptr;
        for (const Point* t : corners) {
            if (*t == p || *t == q)
                ++shared;
            else
                other = t;
        }
        return shared == 2 ? other : nullptr;
    };
    if (piece.strip >= 0) {
        if (const Point* d = third(piece.recent[1], piece.recent[2])) return Push(piece, *d);
        // A strip of one triangle may still be turned so that the shared edge comes last.
        Chain& chain = strips_[std::size_t(piece.strip)];
        for (int other = 1; chain.count == 3 && other < 3; ++other) {
            const Point* d = third(piece.recent[0], piece.recent[other]);
            if (!d) continue;
            const Point turned[3] = {piece.recent[3 - other], piece.recent[0], piece.recent[other]};
            for (int k = 0, node = chain.head; k < 3; ++k, node = nodes_[std::size_t(node)].next) {
                nodes_[std::size_t(node)].vertex = {float(turned[k].x), float(turned[k].y)};
                piece.recent[k] = turned[k];
            }
            return Push(piece, *d);
        }
    }
    piece.strip = int(strips_.size());
    strips_.emplace_back();
    Push(piece, a);
    Push(piece, b);
    Push(piece, c);
}

// The stack holds a chain of corners whose triangles wait for a later corner: reflex
// ones on one side, with at most its first corner on the other side.
void MonotoneStrips::AddCorner(int index, const Point& u, Side side) {
    Piece& piece = pieces_[std::size_t(index)];
    piece.last = {u, side};
    std::vector<Corner>& stack = piece.stack;
    if (stack.size() < 2) {
        stack.push_back({u, side});
        return;
    }
    if (side != stack.back().side) {
        // The whole waiting chain faces u across the piece.
        for (std::size_t i = 0; i + 1 < stack.size(); ++i) AddTriangle(piece, stack[i].p, stack[i + 1].p, u);
        const Corner last = stack.back();
        stack.clear();
        stack.push_back(last);
        stack.push_back({u, side});
        return;
    }
    // The same side: cut off corners while they bulge outward (the piece's inside lies
    // right of its left side and left of its right side, going up).
    Corner last = stack.back();
    stack.pop_back();
    while (!stack.empty()) {
        const double turn = Cross(stack.back().p, u, last.p);
        if (side == Side::Left ? turn <= 0 : turn >= 0) break;
        AddTriangle(piece, stack.back().p, last.p, u);
        last = stack.back();
        stack.pop_back();
    }
    stack.push_back(last);
    stack.push_back({u, side});
}

void MonotoneStrips::AddTop(int index, const Point& u) {
    Piece& piece = pieces_[std::size_t(index)];
    std::vector<Corner>& stack = piece.stack;
    for (std::size_t i = 0; i + 1 < stack.size(); ++i) AddTriangle(piece, stack[i].p, stack[i + 1].p, u);
    stack.clear();
    freePieces_.push_back(index);
}

}  // namespace _tavin_framework::clipper
