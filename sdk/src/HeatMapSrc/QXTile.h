// One coloured heat-map tile, and its hand-over to the engine's tile layer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "HeatMapSrc/TVQHeatMap.h"
#include "vi/vos/VBundle.h"

namespace sdk {

// Pixels as entries of the colour map they were coloured with, rows from the north edge,
// each row from west to east. Keeps its colour map alive; never changes once made, so it
// may be made on one thread and handed over on another.
class QXTile {
public:
    QXTile(int width, int height, std::shared_ptr<const QXColorMap> colorMap, std::vector<uint16_t> colorData);

    int width() const { return width_; }
    int height() const { return height_; }
    // The colour-map entry of pixel (u, v): column u from the west, row v from the north.
    int colorIndexAt(int u, int v) const { return colorData_[size_t(v) * size_t(width_) + size_t(u)]; }

    // Writes "image_width", "image_height" and "image_data": the handle of a block of
    // width x height premultiplied RGBA bytes from the engine allocator (CVMem), which
    // the receiving layer owns and frees with CVMem::Deallocate. False, and nothing
    // written, without pixels or memory.
    bool toBundle(_tavin_vi::CVBundle& reply) const;

private:
    int width_;
    int height_;
    std::shared_ptr<const QXColorMap> colorMap_;
    std::vector<uint16_t> colorData_;
};

}  // namespace sdk
