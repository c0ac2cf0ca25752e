// The wide lines of consecutive plain polyline views of one colour, gathered during the overlay
// pass and drawn as one indexed triangle list: each line's strip and caps as the triangles their
// own draw calls would have drawn, in the same order, so the frame comes out the same with a
// fraction of the driver's work when thousands of lines are in sight.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "OverlaySrc/OverlayFrame.h"
#include "OverlaySrc/OverlayFrameArrays.h"

namespace sdk {

// One per map view, beside its frame arrays; main thread only.
class OverlayLineBatch {
public:
    explicit OverlayLineBatch(OverlayFrameArrays& arrays) : arrays_(arrays) {}

    // A pass begins: its lines are drawn in the frame of the map's status now.
    void beginPass(const QXMapStatus& status) { frame_.emplace(status); }
    // While gathering (within a pass), lines are kept; stopping draws what was kept.
    void startGathering() { gathering_ = frame_.has_value(); }
    void stopGathering();
    bool isGathering() const { return gathering_; }
    // The pass's frame, while gathering.
    const OverlayFrame& frame() const { return *frame_; }

    // A line's triangle strip, and a cap's triangle fan around its centre, in the frame's plane.
    // A line of another colour draws those kept before it first. False, with what was kept
    // drawn, for a shape too long to be kept: the caller draws it at once.
    bool addStrip(const ui::Color& colour, const std::vector<_VPointF3>& strip);
    bool addFan(const ui::Color& colour, const std::vector<_VPointF3>& fan, const _VPointF3& centre);

private:
    // Whether a shape of `count` vertices can be kept; when not, what was kept is drawn.
    bool fits(size_t count);
    // The index of the first of `count` vertices to come in this colour.
    uint16_t makeRoom(const ui::Color& colour, size_t count);
    void draw();

    OverlayFrameArrays& arrays_;
    bool gathering_ = false;
    std::optional<OverlayFrame> frame_;
    ui::Color colour_;
    std::vector<_VPointF3> vertices_;
    std::vector<uint16_t> indices_;
};

}  // namespace sdk
