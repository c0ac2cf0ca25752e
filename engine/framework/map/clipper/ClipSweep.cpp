#include "framework/map/clipper/ClipSweep.h"

#include <algorithm>

namespace _tavin_framework::clipper {

// Whether a point inside the subject (bit 1) and/or the clip (bit 0) is in the result.
void ScanBeamSweep::SetOperation(ClipOperation operation) {
    for (int inside = 0; inside < 4; ++inside) {
        const bool s = inside & 2, c = inside & 1;
        switch (operation) {
        case ClipDifference: inResult_[inside] = s && !c; break;
        case ClipIntersection: inResult_[inside] = s && c; break;
        case ClipXor: inResult_[inside] = s != c; break;
        case ClipUnion: inResult_[inside] = s || c; break;
        }
    }
}

void ScanBeamSweep::Run(const BoundTable& table, ClipOperation operation, StripBuilder& strips) {
    table_ = &table;
    SetOperation(operation);
    strips_ = &strips;
    active_.clear();
    const std::vector<double>& beams = table.scanBeams;
    size_t nextMinimum = 0;
    for (size_t k = 0; k + 1 < beams.size(); ++k) {
        const double yb = beams[k];
        const double yt = beams[k + 1];
        InsertMinima(yb, nextMinimum);
        if (StartBeam(yb, yt)) {
            SweepPiece(yb, yt, true);  // no edge changes place: one piece, in order
            continue;
        }
        FindCrossings(yb, yt);
        double ya = yb;
        for (double cut : cuts_) {
            PlaceTops(cut);
            SweepPiece(ya, cut, false);
            ya = cut;
        }
        PlaceTops(yt);
        SweepPiece(ya, yt, false);
    }
    strips.Finish();
}

void ScanBeamSweep::InsertMinima(double yb, size_t& nextMinimum) {
    // The table is in x order at yb (the top of the last piece); new bounds go where
    // their bottom x belongs, after edges passing through the same point.
    for (; nextMinimum < table_->minima.size() && table_->minima[nextMinimum].y == yb; ++nextMinimum) {
        const LocalMinimum& m = table_->minima[nextMinimum];
        const auto at = std::upper_bound(active_.begin(), active_.end(), m.x,
                                         [](double x, const Active& a) { return x < a.xa; });
        const int first = table_->bounds[size_t(m.bound)].first;
        active_.insert(at, {table_->edges[size_t(first)], m.bound, first, m.x, m.x});
    }
}

bool ScanBeamSweep::StartBeam(double yb, double yt) {
    size_t kept = 0;
    bool inOrder = true;
    double lastTop = 0;
    for (Active a : active_) {
        // xa (the last piece's top x) stays right: an edge ending at yb hands over to the
        // next edge of its bound, which starts at that very point.
        if (a.e.yt <= yb) {
            const Bound& bound = table_->bounds[size_t(a.bound)];
            while (a.edge < bound.last && table_->edges[size_t(a.edge)].yt <= yb) ++a.edge;
            if (a.edge == bound.last) continue;
            a.e = table_->edges[size_t(a.edge)];
        }
        a.xc = XAt(a.e, yt);
        // The table is in order at yb; it stays so when it is at yt as well.
        if (kept > 0 && a.xc < lastTop) inOrder = false;
        lastTop = a.xc;
        active_[kept++] = a;
    }
    active_.resize(kept);
    return inOrder;
}

void ScanBeamSweep::PlaceTops(double y) {
    for (Active& a : active_) a.xc = XAt(a.e, y);
}

void ScanBeamSweep::FindCrossings(double yb, double yt) {
    cuts_.clear();
    // Bubble each edge from its place at the bottom into its place at the top: every
    // exchange of two edges is a crossing inside the beam. (Edges leaving one point in
    // the wrong order at the bottom exchange too, but cross only at yb, which is no cut.)
    const size_t n = active_.size();
    order_.resize(n);
    for (size_t i = 0; i < n; ++i) order_[i] = int(i);
    for (size_t i = 1; i < n; ++i) {
        for (size_t j = i; j > 0 && active_[size_t(order_[j - 1])].xc > active_[size_t(order_[j])].xc; --j) {
            const Active& a = active_[size_t(order_[j - 1])];
            const Active& b = active_[size_t(order_[j])];
            const double gapBottom = b.xa - a.xa;
            const double gapTop = b.xc - a.xc;
            const double y = yb + (yt - yb) * (gapBottom / (gapBottom - gapTop));
            if (y > yb && y < yt) cuts_.push_back(y);
            std::swap(order_[j - 1], order_[j]);
        }
    }
    std::sort(cuts_.begin(), cuts_.end());
    cuts_.erase(std::unique(cuts_.begin(), cuts_.end()), cuts_.end());
}

void ScanBeamSweep::SweepPiece(double ya, double yc, bool inOrder) {
    // No crossings inside the piece: its middle orders the edges. The table is already in
    // order at ya, so only edges meeting there (or crossing at ya) move.
    const size_t n = active_.size();
    for (size_t i = 1; i < n && !inOrder; ++i) {
        for (size_t j = i; j > 0; --j) {
            const Active& a = active_[j - 1];
            const Active& b = active_[j];
            const double ma = a.xa + a.xc, mb = b.xa + b.xc;
            if (ma < mb || (ma == mb && a.xa <= b.xa)) break;
            std::swap(active_[j - 1], active_[j]);
        }
    }
    spans_.clear();
    int inside = 0;  // bit 1 the subject, bit 0 the clip
    Span open{};
    for (Active& a : active_) {
        const bool before = inResult_[inside];
        inside ^= a.e.polygon == 0 ? 2 : 1;
        const bool after = inResult_[inside];
        if (!before && after) open = {a.edge, 0, a.xa, 0, a.xc, 0};
        if (before && !after && (open.xlBottom != a.xa || open.xlTop != a.xc)) {
            open.rightEdge = a.edge;
            open.xrBottom = a.xa;
            open.xrTop = a.xc;
            spans_.push_back(open);
        }
        a.xa = a.xc;  // the next piece starts where this one ends
    }
    strips_->AddSubBeam(ya, yc, spans_);
}

}  // namespace _tavin_framework::clipper
