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
    struct Active {
        int bound;
        int edge;
    };

    bool Inside(bool inSubject, bool inClip) const;
    // Moves bounds on to the edges that span [yb, ...) and drops finished ones.
    void AdvanceTo(double yb);
    // x of every active edge at ya and yc, and the identity order.
    void PlaceEdges(double ya, double yc);
    // Heights strictly inside (yb, yt) where two active edges cross, ascending.
    void FindCrossings(double yb, double yt);
    void SweepPiece(double ya, double yc);

    const BoundTable* table_ = nullptr;
    ClipOperation operation_ = ClipDifference;
    StripBuilder* strips_ = nullptr;

    std::vector<Active> active_;
    // Scratch of one beam, kept to save allocations.
    std::vector<int> order_;
    std::vector<double> xa_, xc_, cuts_;
    std::vector<Span> spans_;
};

}  // namespace _tavin_framework::clipper
