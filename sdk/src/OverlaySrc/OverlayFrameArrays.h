// The vertex and index arrays the GL overlay views hand to GL during one frame's pass, kept
// until the next pass. The driver may still read a client array after the draw call returns:
// giving the memory of one draw's array to the next draw makes it wait for the first. A pass's
// arrays serve again, emptied, in the pass after: thousands of lines a frame fill the same
// memory each frame instead of asking the system for fresh pages.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "vi/com/util/spatial/ComplexPt.h"

namespace sdk {

// One per map view; main thread only.
class OverlayFrameArrays {
public:
    // A new pass: the arrays of the last one are free to fill again (its frame is finished by now).
    void startFrame() {
        recycle(vertices_, spareVertices_);
        recycle(indices_, spareIndices_);
    }
    // An empty array to fill and keep, with the room a spare one had.
    std::vector<_tavin_vi::_VPointF3> emptyVertices() { return takeSpare(spareVertices_); }
    std::vector<uint16_t> emptyIndices() { return takeSpare(spareIndices_); }
    // The array, kept at the same address until the next pass.
    const std::vector<_tavin_vi::_VPointF3>& keep(std::vector<_tavin_vi::_VPointF3>&& vertices) {
        return vertices_.emplace_back(std::move(vertices));
    }
    const std::vector<uint16_t>& keep(std::vector<uint16_t>&& indices) { return indices_.emplace_back(std::move(indices)); }
    // Arrays held for the pass to come: at most what the last pass kept.
    size_t spareArrays() const { return spareVertices_.size() + spareIndices_.size(); }

private:
    template <class T>
    static void recycle(std::vector<std::vector<T>>& kept, std::vector<std::vector<T>>& spares) {
        spares.clear();   // what the last pass did not take again is let go
        for (auto& array : kept)
            if (array.capacity() > 0) spares.push_back(std::move(array));
        kept.clear();
    }
    template <class T>
    static std::vector<T> takeSpare(std::vector<std::vector<T>>& spares) {
        if (spares.empty()) return {};
        std::vector<T> array = std::move(spares.back());
        spares.pop_back();
        array.clear();
        return array;
    }

    // Moving a vector keeps its elements where they are, so the outer vectors may grow.
    std::vector<std::vector<_tavin_vi::_VPointF3>> vertices_;
    std::vector<std::vector<uint16_t>> indices_;
    std::vector<std::vector<_tavin_vi::_VPointF3>> spareVertices_;
    std::vector<std::vector<uint16_t>> spareIndices_;
};

}  // namespace sdk
