/*
 * Collects strips and fans of one colour into one vertex list and one index list, then draws them
 * with a single indexed call. Each add first passes fits, which checks the 16-bit limit. makeRoom
 * then flushes on a colour change or overflow and returns the base index. draw hands both vectors
 * to the frame arrays.
 */
#include "OverlaySrc/OverlayLineBatch.h"

namespace sdk {
namespace {

// Indices are 16 bits wide.
constexpr size_t kMaxVertices = 65536;

}  // namespace

void OverlayLineBatch::stopGathering() {
    draw();
    gathering_ = false;
}

bool OverlayLineBatch::fits(size_t count) {
    if (count <= kMaxVertices) return true;
    draw();
    return false;
}

uint16_t OverlayLineBatch::makeRoom(const ui::Color& colour, size_t count) {
    // Kept triangles are drawn before the colour changes, so they keep their own colour. With
    // 65000 vertices kept, a 600-vertex strip makes 65600, which exceeds the limit and flushes
    // first.
    if (!(colour_ == colour) || vertices_.size() + count > kMaxVertices) {
        draw();
        colour_ = colour;
    }
    return uint16_t(vertices_.size());
}

bool OverlayLineBatch::addStrip(const ui::Color& colour, const std::vector<_VPointF3>& strip) {
    if (!fits(strip.size())) return false;
    const uint16_t first = makeRoom(colour, strip.size());
    vertices_.insert(vertices_.end(), strip.begin(), strip.end());
    // Every other triangle of a strip turns the other way round: its first two corners swap.
    for (size_t i = 0; i + 2 < strip.size(); ++i) {
        // For strip vertices 0 to 3, i=0 gives 0,1,2 and i=1 gives 2,1,3, so both triangles wind
        // alike.
        const bool odd = i % 2 == 1;
        indices_.insert(indices_.end(), {uint16_t(first + i + (odd ? 1 : 0)), uint16_t(first + i + (odd ? 0 : 1)),
                                         uint16_t(first + i + 2)});
    }
    return true;
}

bool OverlayLineBatch::addFan(const ui::Color& colour, const std::vector<_VPointF3>& fan, const _VPointF3& centre) {
    if (!fits(fan.size())) return false;
    const uint16_t first = makeRoom(colour, fan.size());
    for (const _VPointF3& v : fan) vertices_.push_back({centre.x + v.x, centre.y + v.y, centre.z + v.z});
    for (size_t i = 1; i + 1 < fan.size(); ++i)
        indices_.insert(indices_.end(), {first, uint16_t(first + i), uint16_t(first + i + 1)});
    return true;
}

void OverlayLineBatch::draw() {
    if (frame_ && !indices_.empty()) {
        // The frame arrays keep these vectors at a fixed address until the next pass, while the
        // driver may still read them.
        const _VPointF3* vertices = arrays_.keep(std::move(vertices_)).data();
        const auto& indices = arrays_.keep(std::move(indices_));
        frame_->drawWith(colour_, vertices, [&] {
            glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        });
        vertices_ = arrays_.emptyVertices();
        indices_ = arrays_.emptyIndices();
        return;
    }
    vertices_.clear();
    indices_.clear();
}

}  // namespace sdk
