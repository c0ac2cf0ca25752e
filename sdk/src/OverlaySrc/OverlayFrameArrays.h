// The vertex and index arrays the GL overlay views hand to GL during one frame's pass, kept
// until the next pass. The driver may still read a client array after the draw call returns:
// giving the memory of one draw's array to the next draw makes it wait for the first.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "vi/com/util/spatial/ComplexPt.h"

namespace sdk {

// One per map view; main thread only.
class OverlayFrameArrays {
public:
    // A new pass: the arrays of the last one go (its frame is finished by now).
    void startFrame() {
        vertices_.clear();
        indices_.clear();
    }
    // The array, kept at the same address until the next pass.
    const std::vector<_tavin_vi::_VPointF3>& keep(std::vector<_tavin_vi::_VPointF3>&& vertices) {
        return vertices_.emplace_back(std::move(vertices));
    }
    const std::vector<uint16_t>& keep(std::vector<uint16_t>&& indices) { return indices_.emplace_back(std::move(indices)); }

private:
    // Moving a vector keeps its elements where they are, so the outer vectors may grow.
    std::vector<std::vector<_tavin_vi::_VPointF3>> vertices_;
    std::vector<std::vector<uint16_t>> indices_;
};

}  // namespace sdk
