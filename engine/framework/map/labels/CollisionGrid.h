// The collision grid of label placement: one byte per window pixel, 1 where a label (or
// an engine component that reserved room) has taken the pixel, and the box claims that
// labels make on it first come, first served.
#pragma once

#include <cstdint>

#include "framework/map/base/VGeometry.h"

namespace _tavin_framework {

// The grid as external markers see it: the cell of window pixel (x, y) is
// cells[y * stride + x]; stride is the window width + 1, rows the window height + 1.
struct tagCollisionGrid {
    uint8_t* cells = nullptr;
    uint32_t stride = 0;
    uint32_t rows = 0;
};

// One per POI layer, used only on the layer's data thread, so map views lay out at the
// same time without sharing it. Rectangles are window pixels, right and bottom edges
// outside.
class CCollisionGrid {
public:
    // Screens with a label area larger than this keep labels further apart.
    static constexpr int64_t kLargeAreaPixels = 786432;
    static constexpr int kLargeAreaMargin = 20;
    // Every claim marks this much room around its box.
    static constexpr int kMarkMargin = 4;

    CCollisionGrid() = default;
    ~CCollisionGrid();
    CCollisionGrid(const CCollisionGrid&) = delete;
    CCollisionGrid& operator=(const CCollisionGrid&) = delete;

    // Sized for a window of width x height pixels (cells made anew when the size changed)
    // and every cell freed. False when the cells cannot be had: the grid is then empty.
    bool Prepare(int width, int height);
    tagCollisionGrid& Record() { return grid_; }

    // The label area the claims below are held to.
    void SetArea(const CVRect& area);
    const CVRect& GetArea() const { return area_; }

    // Whether a box (pixel coordinates) lies whole within the window: a label reaching past
    // the window's edge would be drawn cut there.
    bool LiesWithinWindow(float left, float top, float right, float bottom) const;
    // A label box (pixel coordinates, truncated toward zero to whole pixels): on a large
    // label area it needs kLargeAreaMargin free pixels around it. Fails when it does not lie
    // whole within the window, nothing of it lies in the area or a cell of it is taken; else
    // marks it, grown by kMarkMargin, and writes the box as claimed (before any growing,
    // inside the area) to *claimed.
    bool ClaimBox(float left, float top, float right, float bottom, CVRect* claimed = nullptr);
    // A box that must be free after growing by margin on every side, and is marked grown
    // by twice that (the glyphs of a name along a road, which its caller holds whole within
    // the window glyph by glyph). Fails as ClaimBox does in the area and on taken cells.
    bool ClaimGrown(const CVRect& box, int margin, CVRect* claimed = nullptr);

    // True when no cell of the rectangle (clipped to the grid) is taken.
    bool IsFree(const CVRect& rect) const;
    // Takes every cell of the rectangle (clipped to the grid).
    void Mark(const CVRect& rect);

private:
    // rect clipped to the label area; false when nothing is left.
    bool ClipToArea(CVRect& rect) const;
    CVRect ClipToGrid(const CVRect& rect) const;

    tagCollisionGrid grid_;
    CVRect area_;
};

}  // namespace _tavin_framework
