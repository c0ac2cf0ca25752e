// The runs a builder's geometry makes in one key list: one run while 16-bit indices can
// reach every vertex of the set, a new run (and key) from the vertex where they no longer
// could. Strip and array geometry has no indices and always stays one run.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/map/basemap/GridDrawObj.h"

namespace _tavin_framework {

class CIndexRuns {
public:
    // A run begins at start (an index, or a vertex for unindexed geometry) and its indices
    // count from vertexBase.
    CIndexRuns(int start, int vertexBase, bool indexed) : start_(start), base_(vertexBase), indexed_(indexed) {}

    int VertexBase() const { return base_; }
    // Whether a piece of `more` vertices appended at vertex vertexCount keeps every index
    // of the current run below 65536.
    bool Fits(int vertexCount, int more) const {
        return !indexed_ || int64_t(vertexCount) + more - base_ <= kIndexRunVertices;
    }
    // Makes room for a piece: closes the current run at end and starts the next at
    // vertexCount when the piece does not fit. False when it would not fit even then.
    bool MakeRoom(int vertexCount, int more, int end) {
        if (Fits(vertexCount, more)) return true;
        StartNew(vertexCount, end);
        return Fits(vertexCount, more);
    }
    // Closes the current run at end; the next one begins there, counting from vertexCount.
    void StartNew(int vertexCount, int end) {
        Close(end);
        start_ = end;
        base_ = vertexCount;
    }
    // Closes the last run at end. The runs that are not empty, in order.
    const std::vector<tagDrawKey>& Finish(int end) {
        Close(end);
        return runs_;
    }

private:
    void Close(int end) {
        if (end <= start_) return;
        tagDrawKey run;
        run.start = uint32_t(start_);
        run.count = uint32_t(end - start_);
        run.vertexBase = uint32_t(base_);
        runs_.push_back(run);
    }

    int start_;
    int base_;
    bool indexed_;
    std::vector<tagDrawKey> runs_;
};

// Adds to list one key per run: the prototype's colour, names and values with the run's
// start, count and vertex base. The number of keys added.
int AddRunKeys(_tavin_vi::CVArray<tagDrawKey>& list, const tagDrawKey& prototype, const std::vector<tagDrawKey>& runs);

}  // namespace _tavin_framework
