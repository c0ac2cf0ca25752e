#include "framework/map/clipper/StripBuilder.h"

#include <algorithm>
#include <cstddef>

namespace _tavin_framework::clipper {

namespace {

// Twice the signed area of (o, a, b): positive when b lies left of the line from o to a.
template <class P>
double Cross(const P& o, const P& a, const P& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

}  // namespace

void StripBuilder::Clear() {
    nodes_.clear();
    strips_.clear();
    open_.clear();
    next_.clear();
    freeStacks_.clear();
    for (int s = 0; s < int(stacks_.size()); ++s) freeStacks_.push_back(s);
}

void StripBuilder::CopyStrip(int strip, ClipVertex* out) const {
    for (int node = strips_[std::size_t(strip)].head; node >= 0; node = nodes_[std::size_t(node)].next)
        *out++ = nodes_[std::size_t(node)].vertex;
}

void StripBuilder::Push(OpenPiece& piece, const Point& p) {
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

void StripBuilder::AddTriangle(OpenPiece& piece, const Point& a, const Point& b, const Point& c) {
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
void StripBuilder::AddCorner(OpenPiece& piece, const Point& u, Side side) {
    piece.last = {u, side};
    std::vector<Corner>& stack = stacks_[std::size_t(piece.stack)];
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

void StripBuilder::AddTop(OpenPiece& piece, const Point& u) {
    std::vector<Corner>& stack = stacks_[std::size_t(piece.stack)];
    for (std::size_t i = 0; i + 1 < stack.size(); ++i) AddTriangle(piece, stack[i].p, stack[i + 1].p, u);
    stack.clear();
    freeStacks_.push_back(piece.stack);
}

StripBuilder::OpenPiece StripBuilder::NewPiece(int leftEdge, int rightEdge) {
    OpenPiece piece{leftEdge, rightEdge, 0, 0, 0, 0, -1, {}, {}};
    if (freeStacks_.empty()) {
        piece.stack = int(stacks_.size());
        stacks_.emplace_back();
    } else {
        piece.stack = freeStacks_.back();
        freeStacks_.pop_back();
    }
    return piece;
}

void StripBuilder::Start(const Span& span, double y) {
    OpenPiece piece = NewPiece(span.leftEdge, span.rightEdge);
    AddCorner(piece, {span.xlBottom, y}, Side::Left);
    if (span.xrBottom != span.xlBottom) AddCorner(piece, {span.xrBottom, y}, Side::Right);
    next_.push_back(piece);
}

void StripBuilder::Close(OpenPiece& piece) {
    if (piece.xl != piece.xr) AddCorner(piece, {piece.xl, piece.y}, Side::Left);
    AddTop(piece, {piece.xr, piece.y});
}

void StripBuilder::Divide(OpenPiece& piece, const Span* first, const Span* end, double y) {
    // The stretches of the piece's top, left to right: spans, and gaps (outside above).
    stretches_.clear();
    double at = piece.xl;
    for (const Span* s = first; s != end; ++s) {
        if (s->xlBottom > at) stretches_.push_back({at, s->xlBottom, nullptr});
        stretches_.push_back({s->xlBottom, s->xrBottom, s});
        at = s->xrBottom;
    }
    if (at < piece.xr) stretches_.push_back({at, piece.xr, nullptr});

    // The last corner lies on one side of the piece; the stretch at that side keeps the
    // piece's old corners, every other one starts at that corner.
    const Corner h = piece.last;
    const std::size_t kept = h.side == Side::Left ? stretches_.size() - 1 : 0;
    for (std::size_t k = 0; k < stretches_.size(); ++k) {
        const Stretch& s = stretches_[k];
        const bool alongLeft = k == 0, alongRight = k + 1 == stretches_.size();
        OpenPiece fresh;
        OpenPiece* part = &piece;
        if (k != kept) {
            fresh = NewPiece(s.span ? s.span->leftEdge : -1, s.span ? s.span->rightEdge : -1);
            AddCorner(fresh, h.p, h.side);
            part = &fresh;
        }
        // A side that follows the piece's own edge needs a corner only where the edge changes.
        if (!s.span) {
            AddCorner(*part, {s.from, y}, Side::Left);
            AddTop(*part, {s.to, y});
            continue;
        }
        if (!alongLeft || s.span->leftEdge != piece.leftEdge) AddCorner(*part, {s.from, y}, Side::Left);
        if (!alongRight || s.span->rightEdge != piece.rightEdge) AddCorner(*part, {s.to, y}, Side::Right);
        next_.push_back(*part);
    }
}

void StripBuilder::Merge(std::size_t firstPiece, std::size_t endPiece, const Span& span, double y) {
    OpenPiece& first = open_[firstPiece];
    if (span.leftEdge != first.leftEdge) AddCorner(first, {first.xl, y}, Side::Left);
    AddCorner(first, {first.xr, y}, Side::Right);
    for (std::size_t i = firstPiece + 1; i < endPiece; ++i) Close(open_[i]);
    AddCorner(first, {span.xrBottom, y}, Side::Right);
    next_.push_back(first);
}

void StripBuilder::Join(std::size_t firstPiece, std::size_t endPiece, std::size_t firstSpan, std::size_t endSpan,
                        const std::vector<Span>& spans, double y) {
    const std::size_t pieces = endPiece - firstPiece, count = endSpan - firstSpan;
    if (pieces == 1) {
        OpenPiece& piece = open_[firstPiece];
        if (count == 0) return Close(piece);
        const Span& span = spans[firstSpan];
        if (count == 1 && piece.xl == span.xlBottom && piece.xr == span.xrBottom && piece.xr > piece.xl) {
            // The same piece goes on: a corner only where a side changes edge.
            if (span.leftEdge != piece.leftEdge) AddCorner(piece, {piece.xl, y}, Side::Left);
            if (span.rightEdge != piece.rightEdge) AddCorner(piece, {piece.xr, y}, Side::Right);
            next_.push_back(piece);
            return;
        }
        if (piece.xr > piece.xl && span.xlBottom >= piece.xl && spans[endSpan - 1].xrBottom <= piece.xr)
            return Divide(piece, &spans[firstSpan], &spans[0] + endSpan, y);
    } else if (pieces > 1 && count == 1) {
        const Span& span = spans[firstSpan];
        if (open_[firstPiece].xl == span.xlBottom && open_[endPiece - 1].xr <= span.xrBottom)
            return Merge(firstPiece, endPiece, span, y);
    }
    // Anything else ends the pieces at this height and starts the spans afresh.
    for (std::size_t i = firstPiece; i < endPiece; ++i) Close(open_[i]);
    for (std::size_t j = firstSpan; j < endSpan; ++j) Start(spans[j], y);
}

void StripBuilder::AddSubBeam(double yBottom, double yTop, const std::vector<Span>& spans) {
    next_.clear();
    std::size_t i = 0, j = 0;
    while (i < open_.size() || j < spans.size()) {
        // A group of pieces and spans whose tops and bottoms overlap at yBottom (touching at
        // a point does not join them).
        std::size_t pieceEnd = i, spanEnd = j;
        double right = 0;
        for (bool first = true;; first = false) {
            const bool piece = pieceEnd < open_.size() &&
                               (spanEnd == spans.size() || open_[pieceEnd].xl <= spans[spanEnd].xlBottom);
            if (!piece && spanEnd == spans.size()) break;
            const double left = piece ? open_[pieceEnd].xl : spans[spanEnd].xlBottom;
            if (!first && !(left < right)) break;
            const double end = piece ? open_[pieceEnd++].xr : spans[spanEnd++].xrBottom;
            right = first ? end : std::max(right, end);
        }
        Join(i, pieceEnd, j, spanEnd, spans, yBottom);
        i = pieceEnd;
        j = spanEnd;
    }
    for (std::size_t k = 0; k < next_.size(); ++k) {
        // next_ lists the spans' pieces in span order: take over their tops.
        OpenPiece& piece = next_[k];
        piece.leftEdge = spans[k].leftEdge;
        piece.rightEdge = spans[k].rightEdge;
        piece.xl = spans[k].xlTop;
        piece.xr = spans[k].xrTop;
        piece.y = yTop;
    }
    open_.swap(next_);
}

void StripBuilder::Finish() {
    for (OpenPiece& piece : open_) Close(piece);
    open_.clear();
}

}  // namespace _tavin_framework::clipper
