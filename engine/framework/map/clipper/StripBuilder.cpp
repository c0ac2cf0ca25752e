#include "framework/map/clipper/StripBuilder.h"

#include <algorithm>

namespace _tavin_framework::clipper {

namespace {

constexpr std::size_t kGap = ~std::size_t(0);  // a stretch of a top with nothing above it

}  // namespace

void StripBuilder::Clear() {
    strips_.Clear();
    open_.clear();
    next_.clear();
}

StripBuilder::OpenPiece StripBuilder::NewPiece() { return {-1, -1, 0, 0, 0, false, strips_.Open()}; }

void StripBuilder::Keep(const OpenPiece& piece, const Span& span, bool pairedWithNext) {
    next_.push_back({span.leftEdge, span.rightEdge, span.xlTop, span.xrTop, yTop_, pairedWithNext, piece.corners});
}

void StripBuilder::Start(const Span& span, double y) {
    OpenPiece piece = NewPiece();
    strips_.AddCorner(piece.corners, {span.xlBottom, y}, Side::Left);
    if (span.xrBottom != span.xlBottom) strips_.AddCorner(piece.corners, {span.xrBottom, y}, Side::Right);
    Keep(piece, span);
}

void StripBuilder::Close(const Unit& unit) {
    const OpenPiece& top = unit.Top();
    const Point left{top.xl, top.y}, right{top.xr, top.y};
    if (!unit.right) {
        if (top.xl != top.xr) strips_.AddCorner(unit.left->corners, left, Side::Left);
        strips_.AddTop(unit.left->corners, right);
        return;
    }
    // A pair's diagonal ends at the left end of the top.
    strips_.AddTop(unit.left->corners, left);
    if (top.xl != top.xr) strips_.AddCorner(unit.right->corners, left, Side::Left);
    strips_.AddTop(unit.right->corners, right);
}

StripBuilder::OpenPiece* StripBuilder::Resolve(const Unit& unit, bool leftCorner, bool rightCorner, const Point& left,
                                               const Point& right) {
    if (!unit.right) {
        if (leftCorner) strips_.AddCorner(unit.left->corners, left, Side::Left);
        if (rightCorner) strips_.AddCorner(unit.left->corners, right, Side::Right);
        return unit.left;
    }
    // The first corner above a join ends its diagonal: the piece on the far side of it ends.
    if (leftCorner) {
        strips_.AddTop(unit.left->corners, left);
        strips_.AddCorner(unit.right->corners, left, Side::Left);
        if (rightCorner) strips_.AddCorner(unit.right->corners, right, Side::Right);
        return unit.right;
    }
    if (rightCorner) {
        strips_.AddTop(unit.right->corners, right);
        strips_.AddCorner(unit.left->corners, right, Side::Right);
        return unit.left;
    }
    return nullptr;
}

void StripBuilder::GoOn(const OpenPiece& piece, const Span& span, double y) {
    if (span.leftEdge != piece.leftEdge) strips_.AddCorner(piece.corners, {piece.xl, y}, Side::Left);
    if (span.rightEdge != piece.rightEdge) strips_.AddCorner(piece.corners, {piece.xr, y}, Side::Right);
    Keep(piece, span);
}

void StripBuilder::Divide(const Unit& unit, std::size_t firstSpan, std::size_t endSpan,
                          const std::vector<Span>& spans, double y) {
    const OpenPiece& top = unit.Top();
    stretches_.clear();
    double at = top.xl;
    for (std::size_t j = firstSpan; j < endSpan; ++j) {
        if (spans[j].xlBottom > at) stretches_.push_back({at, spans[j].xlBottom, kGap});
        stretches_.push_back({spans[j].xlBottom, spans[j].xrBottom, j});
        at = spans[j].xrBottom;
    }
    if (at < top.xr) stretches_.push_back({at, top.xr, kGap});

    // Every diagonal starts at the last corner below the top (a join's corner for a pair).
    // The pieces keep their old corners in the stretches at their sides: a pair both, a
    // single piece the one on the far side from that corner.
    const MonotoneStrips::Corner from = strips_.Last(unit.left->corners);
    OpenPiece* leftKeeper = unit.right || from.side == Side::Right ? unit.left : nullptr;
    OpenPiece* rightKeeper = unit.right ? unit.right : from.side == Side::Left ? unit.left : nullptr;
    for (std::size_t k = 0; k < stretches_.size(); ++k) {
        const Stretch& s = stretches_[k];
        const bool first = k == 0, last = k + 1 == stretches_.size();
        OpenPiece* part = first && leftKeeper ? leftKeeper : last && rightKeeper ? rightKeeper : nullptr;
        OpenPiece fresh;
        if (!part) {
            fresh = NewPiece();
            strips_.AddCorner(fresh.corners, from.p, from.side);
            part = &fresh;
        }
        if (s.span == kGap) {
            strips_.AddCorner(part->corners, {s.from, y}, Side::Left);
            strips_.AddTop(part->corners, {s.to, y});
            continue;
        }
        // A side along the unit's own edge needs a corner only where the edge changes.
        const Span& span = spans[s.span];
        if (!first || span.leftEdge != top.leftEdge) strips_.AddCorner(part->corners, {s.from, y}, Side::Left);
        if (!last || span.rightEdge != top.rightEdge) strips_.AddCorner(part->corners, {s.to, y}, Side::Right);
        Keep(*part, span);
    }
}

void StripBuilder::Merge(const std::vector<Unit>& units, const Span& joined, double y) {
    const OpenPiece& first = units.front().Top();
    const OpenPiece& last = units.back().Top();
    // The first unit's right side ends at the join, and so does the last unit's left side;
    // the units between end there.
    OpenPiece* left = Resolve(units.front(), joined.leftEdge != first.leftEdge, true, {first.xl, y}, {first.xr, y});
    for (std::size_t u = 1; u + 1 < units.size(); ++u) Close(units[u]);
    const bool widens = last.xr < joined.xrBottom;
    OpenPiece* right =
        Resolve(units.back(), true, widens || joined.rightEdge != last.rightEdge, {last.xl, y}, {last.xr, y});
    if (widens) strips_.AddCorner(right->corners, {joined.xrBottom, y}, Side::Right);
    // The left piece's right side runs along the tops to the join (ends of crossing edges
    // may differ by a rounding: then the first one stands for both).
    if (last.xl > first.xr) strips_.AddCorner(left->corners, {last.xl, y}, Side::Right);
    Keep(*left, joined, true);
    Keep(*right, joined);
}

void StripBuilder::Join(std::size_t firstPiece, std::size_t endPiece, std::size_t firstSpan, std::size_t endSpan,
                        const std::vector<Span>& spans, double y) {
    const std::size_t count = endSpan - firstSpan;
    const bool oneUnit = endPiece - firstPiece == 1 || (endPiece - firstPiece == 2 && open_[firstPiece].pairedWithNext);
    if (oneUnit) {
        const Unit unit{&open_[firstPiece], open_[firstPiece].pairedWithNext ? &open_[firstPiece + 1] : nullptr};
        const OpenPiece& top = unit.Top();
        if (count == 0) return Close(unit);
        const Span& span = spans[firstSpan];
        if (count == 1 && top.xl == span.xlBottom && top.xr == span.xrBottom && top.xr > top.xl) {
            // The same span goes on: corners only where a side changes edge.
            OpenPiece* single = Resolve(unit, span.leftEdge != top.leftEdge, span.rightEdge != top.rightEdge,
                                        {top.xl, y}, {top.xr, y});
            if (single) return Keep(*single, span);
            Keep(*unit.left, span, true);
            Keep(*unit.right, span);
            return;
        }
        if (top.xr > top.xl && span.xlBottom >= top.xl && spans[endSpan - 1].xrBottom <= top.xr)
            return Divide(unit, firstSpan, endSpan, spans, y);
    }
    units_.clear();
    for (std::size_t i = firstPiece; i < endPiece; ++i) {
        OpenPiece* right = open_[i].pairedWithNext ? &open_[i + 1] : nullptr;
        units_.push_back({&open_[i], right});
        if (right) ++i;
    }
    if (units_.size() > 1 && count == 1) {
        const Span& span = spans[firstSpan];
        if (units_.front().Top().xl == span.xlBottom && units_.back().Top().xr <= span.xrBottom &&
            span.xrBottom > span.xlBottom)
            return Merge(units_, span, y);
    }
    // Anything else ends the pieces at this height and starts the spans afresh.
    for (const Unit& unit : units_) Close(unit);
    for (std::size_t j = firstSpan; j < endSpan; ++j) Start(spans[j], y);
}

void StripBuilder::AddSubBeam(double yBottom, double yTop, const std::vector<Span>& spans) {
    next_.clear();
    yTop_ = yTop;
    std::size_t i = 0, j = 0;
    while (i < open_.size() || j < spans.size()) {
        // Most pieces just go on, alone in their span: no need to gather a group.
        if (i < open_.size() && j < spans.size()) {
            OpenPiece& piece = open_[i];
            const Span& span = spans[j];
            if (!piece.pairedWithNext && piece.xl == span.xlBottom && piece.xr == span.xrBottom &&
                piece.xr > piece.xl && (i + 1 == open_.size() || open_[i + 1].xl >= piece.xr) &&
                (j + 1 == spans.size() || spans[j + 1].xlBottom >= piece.xr)) {
                GoOn(piece, span, yBottom);
                ++i;
                ++j;
                continue;
            }
        }
        // A group of pieces and spans whose tops and bottoms overlap at yBottom (touching at
        // a point does not join them); the two pieces of a pair go together.
        std::size_t pieceEnd = i, spanEnd = j;
        double right = 0;
        for (bool first = true;; first = false) {
            const bool partner = pieceEnd > i && open_[pieceEnd - 1].pairedWithNext;
            const bool piece = partner || (pieceEnd < open_.size() && (spanEnd == spans.size() ||
                                                                       open_[pieceEnd].xl <= spans[spanEnd].xlBottom));
            if (!piece && spanEnd == spans.size()) break;
            const double left = piece ? open_[pieceEnd].xl : spans[spanEnd].xlBottom;
            if (!first && !partner && !(left < right)) break;
            const double end = piece ? open_[pieceEnd++].xr : spans[spanEnd++].xrBottom;
            right = first ? end : std::max(right, end);
        }
        Join(i, pieceEnd, j, spanEnd, spans, yBottom);
        i = pieceEnd;
        j = spanEnd;
    }
    open_.swap(next_);
}

void StripBuilder::Finish() {
    for (std::size_t i = 0; i < open_.size(); ++i) {
        OpenPiece* right = open_[i].pairedWithNext ? &open_[i + 1] : nullptr;
        Close({&open_[i], right});
        if (right) ++i;
    }
    open_.clear();
}

}  // namespace _tavin_framework::clipper
