#include "framework/map/clipper/ClipSweep.h"

#include <algorithm>

namespace _tavin_framework::clipper {

bool ScanBeamSweep::Inside(bool inSubject, bool inClip) const {
    switch (operation_) {
    case ClipDifference:
        return inSubject && !inClip;
    case ClipIntersection:
        return inSubject && inClip;
    case ClipXor:
        return inSubject != inClip;
    case ClipUnion:
        return inSubject || inClip;
    }
    return false;
}

void ScanBeamSweep::Run(const BoundTable& table, ClipOperation operation, StripBuilder& strips) {
    table_ = &table;
    operation_ = operation;
    strips_ = &strips;
    active_.clear();
    const std::vector<double>& beams = table.scanBeams;
    size_t nextMinimum = 0;
    for (size_t k = 0; k + 1 < beams.size(); ++k) {
        const double yb = beams[k];
        const double yt = beams[k + 1];
        AdvanceTo(yb);
        for (; nextMinimum < table_->minima.size() && table_->minima[nextMinimum].y == yb; ++nextMinimum) {
            const int bound = table_->minima[nextMinimum].bound;
            active_.push_back({bound, table_->bounds[size_t(bound)].first});
        }
        FindCrossings(yb, yt);
        double ya = yb;
        for (double cut : cuts_) {
            SweepPiece(ya, cut);
            ya = cut;
        }
        SweepPiece(ya, yt);
    }
    strips_->Finish();
}

void ScanBeamSweep::AdvanceTo(double yb) {
    size_t kept = 0;
    for (Active a : active_) {
        const Bound& bound = table_->bounds[size_t(a.bound)];
        while (a.edge < bound.last && table_->edges[size_t(a.edge)].yt <= yb) ++a.edge;
        if (a.edge < bound.last) active_[kept++] = a;
    }
    active_.resize(kept);
}

void ScanBeamSweep::PlaceEdges(double ya, double yc) {
    const size_t n = active_.size();
    xa_.resize(n);
    xc_.resize(n);
    order_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Edge& e = table_->edges[size_t(active_[i].edge)];
        xa_[i] = XAt(e, ya);
        xc_[i] = XAt(e, yc);
        order_[i] = int(i);
    }
}

void ScanBeamSweep::FindCrossings(double yb, double yt) {
    cuts_.clear();
    PlaceEdges(yb, yt);
    const size_t n = active_.size();
    // Order at the bottom (edges from one point by where they go), then bubble each edge
    // into its place at the top: every exchange is a crossing inside the beam.
    std::sort(order_.begin(), order_.end(), [&](int a, int b) {
        return xa_[size_t(a)] != xa_[size_t(b)] ? xa_[size_t(a)] < xa_[size_t(b)] : xc_[size_t(a)] < xc_[size_t(b)];
    });
    for (size_t i = 1; i < n; ++i) {
        for (size_t j = i; j > 0 && xc_[size_t(order_[j - 1])] > xc_[size_t(order_[j])]; --j) {
            const size_t a = size_t(order_[j - 1]), b = size_t(order_[j]);
            const double gapBottom = xa_[b] - xa_[a];
            const double gapTop = xc_[b] - xc_[a];
            const double s = gapBottom / (gapBottom - gapTop);
            const double y = yb + (yt - yb) * s;
            if (y > yb && y < yt) cuts_.push_back(y);
            std::swap(order_[j - 1], order_[j]);
        }
    }
    std::sort(cuts_.begin(), cuts_.end());
    cuts_.erase(std::unique(cuts_.begin(), cuts_.end()), cuts_.end());
}

void ScanBeamSweep::SweepPiece(double ya, double yc) {
    PlaceEdges(ya, yc);
    const size_t n = active_.size();
    // No crossings inside the piece: the middle orders the edges.
    std::sort(order_.begin(), order_.end(), [&](int a, int b) {
        const double ma = xa_[size_t(a)] + xc_[size_t(a)], mb = xa_[size_t(b)] + xc_[size_t(b)];
        return ma != mb ? ma < mb : xa_[size_t(a)] < xa_[size_t(b)];
    });
    spans_.clear();
    bool in[2] = {false, false};
    size_t left = 0;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = size_t(order_[k]);
        const Edge& e = table_->edges[size_t(active_[i].edge)];
        const bool before = Inside(in[0], in[1]);
        in[e.polygon] = !in[e.polygon];
        const bool after = Inside(in[0], in[1]);
        if (!before && after) left = i;
        if (before && !after && (xa_[left] != xa_[i] || xc_[left] != xc_[i]))
            spans_.push_back({active_[left].edge, active_[i].edge, xa_[left], xa_[i], xc_[left], xc_[i]});
    }
    strips_->AddSubBeam(ya, yc, spans_);
}

}  // namespace _tavin_framework::clipper
