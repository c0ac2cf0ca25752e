// Textured label quads gathered for one frame and drawn with the GL state set once and one
// draw call per texture: labels do not overlap, so labels may be drawn in any order, and
// only the pieces of one label (a shield's plate under its text) need theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace _tavin_framework {

// Render thread. Corners are (x, y, z) in the frame of the current model-view matrix when
// Draw runs.
class CLabelQuadBatch {
public:
    // Layers are drawn in order: plates and icons below texts.
    enum Layer { kUnder = 0, kOver = 1, kLayers = 2 };

    // A quad: corners top-left, top-right, bottom-right, bottom-left, and the texture
    // coordinates of the top-left and bottom-right corners.
    void Add(Layer layer, uint32_t texture, const float corners[12], float u0, float v0, float u1, float v1);
    // An upright quad of w x h centred at (x, y, z) (y up).
    void AddCentred(Layer layer, uint32_t texture, float x, float y, float z, float w, float h, float u1, float v1);
    bool IsEmpty() const { return groups_.empty(); }
    // Draws every quad, layer by layer and texture by texture, blended by source alpha at
    // full opacity, depth test off; then forgets them.
    void Draw();

private:
    struct Group {
        Layer layer;
        uint32_t texture;
        std::vector<float> xyz;
        std::vector<float> uv;
    };
    std::vector<Group> groups_;
    std::unordered_map<uint64_t, size_t> index_;
};

}  // namespace _tavin_framework
