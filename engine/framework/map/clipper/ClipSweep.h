// The scan-beam sweep: bounds enter the active edge table at their local minima and
// leave at their tops; each beam is cut at the crossings of its edges, and every piece
// is walked left to right with the subject's and the clip's inside parity to find the
// spans inside the result.
#pragma once

#include <vector>

#include "framework/map/clipper/ClipBounds.h"
#include "framework/map/clipper/StripBuilder.h"

namespace _tavin_framework::clipper {

// Holds only scratch storage, reused from run to run.
class ScanBeamSweep {
public:
    // Sweeps the table bottom to top and hands the spans inside (subject op clip) to strips.
    void Run(const BoundTable& table, ClipOperation operation, StripBuilder& strips);

private:
    // One entry of the active edge table, kept in x order; xa and xc are the edge's x at
    // the bottom and top of the piece being swept (xa carried over from the piece below).
    struct Active {
        Edge e;  // a copy of the current edge: the sweep reads it on every piece
        int bound;
        int edge;
        double xa, xc;
    };

    void SetOperation(ClipOperation operation);
    // Puts the bounds that start at yb into the table where they belong.
    void InsertMinima(double yb, size_t& nextMinimum);
    // Moves bounds on to the edges that span [yb, yt], drops finished ones and places
    // every edge at yt. True when the edges keep their order over the whole beam.
    bool StartBeam(double yb, double yt);
    // x of every active edge at the top y of the next piece.
    void PlaceTops(double y);
    // Heights strictly inside (yb, yt) where two active edges cross, ascending, into cuts_.
    void FindCrossings(double yb, double yt);
    // Orders the placed edges of the piece [ya, yc] (nothing to do when inOrder) and
    // hands its spans to the strips.
    void SweepPiece(double ya, double yc, bool inOrder);

    const BoundTable* table_ = nullptr;
    bool inResult_[4] = {};
    StripBuilder* strips_ = nullptr;

    std::vector<Active> active_;
    // Scratch of one beam, kept to save allocations.
    std::vector<int> order_;
    std::vector<double> cuts_;
    std::vector<Span> spans_;
};

}  // namespace _tavin_framework::clipper
