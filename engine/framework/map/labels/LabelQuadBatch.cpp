/*
 * Gathers quads into groups per layer and texture, each a flat triangle list, and draws them with
 * fixed-function GL client arrays. Add finds or creates the group and appends six vertices. Draw
 * walks layers in order, then groups in the order they were first added.
 */
#include "framework/map/labels/LabelQuadBatch.h"

#include <GLES/gl.h>

namespace _tavin_framework {

void CLabelQuadBatch::Add(Layer layer, uint32_t texture, const float corners[12], float u0, float v0, float u1,
                          float v1) {
    // Quads without a texture make no group and are never drawn.
    if (texture == 0) return;
    // Layer in the high 32 bits, texture in the low; the map holds the group's position in
    // groups_, which only grows until Draw.
    const uint64_t key = uint64_t(layer) << 32 | texture;
    auto found = index_.find(key);
    if (found == index_.end()) {
        found = index_.emplace(key, groups_.size()).first;
        groups_.push_back({layer, texture, {}, {}});
    }
    Group& group = groups_[found->second];
    const float uv[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
    // Two triangles: corners 0 1 2 and 0 2 3.
    for (int corner : {0, 1, 2, 0, 2, 3}) {
        group.xyz.insert(group.xyz.end(), corners + 3 * corner, corners + 3 * corner + 3);
        group.uv.insert(group.uv.end(), uv + 2 * corner, uv + 2 * corner + 2);
    }
}

void CLabelQuadBatch::AddCentred(Layer layer, uint32_t texture, float x, float y, float z, float w, float h,
                                 float u1, float v1) {
    // y grows upwards, so the top edge is y + h/2.
    const float l = x - w / 2, r = x + w / 2, t = y + h / 2, b = y - h / 2;
    const float corners[12] = {l, t, z, r, t, z, r, b, z, l, b, z};
    Add(layer, texture, corners, 0, 0, u1, v1);
}

void CLabelQuadBatch::Draw() {
    if (groups_.empty()) return;
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    for (int layer = 0; layer < kLayers; ++layer) {
        for (const Group& group : groups_) {
            if (group.layer != layer) continue;
            glBindTexture(GL_TEXTURE_2D, group.texture);
            glVertexPointer(3, GL_FLOAT, 0, group.xyz.data());
            glTexCoordPointer(2, GL_FLOAT, 0, group.uv.data());
            // Six vertices per quad, three floats each.
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(group.xyz.size() / 3));
        }
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    groups_.clear();
    // Both are cleared together: the map's positions point into groups_.
    index_.clear();
}

}  // namespace _tavin_framework
