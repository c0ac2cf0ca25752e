/*
 * Keeps one byte per window pixel and lets label boxes claim free pixels in the order they ask.
 * Prepare sizes and zeroes the cells, and SetArea fixes the label area; both must run before any
 * claim. ClaimBox and ClaimGrown clip each box to that area, test it with IsFree, then Mark a
 * grown copy, so every later claim sees the room taken by earlier ones. IsFree and Mark clip to
 * the grid themselves, so a rectangle lying wholly off the grid reads as free and marks nothing.
 */
#include "framework/map/labels/CollisionGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vi/vos/VMem.h"

namespace _tavin_framework {

namespace {

// Truncated toward zero and held inside the int range (a far-off projection may give any
// float).
int WholePixel(float v) {
    // NaN fails both comparisons and lands on the low bound. The bounds keep the later conversion
    // to int defined.
    if (!(v > -2.0e9f)) return -2000000000;
    if (!(v < 2.0e9f)) return 2000000000;
    return int(std::trunc(v));
}

// Works on a copy, so the caller's rectangle stays as passed.
CVRect Grown(const CVRect& rect, int by) {
    CVRect grown = rect;
    grown.InflateRect(by, by);
    return grown;
}

}  // namespace

// The cells come from CVMem, so they go back through CVMem::Deallocate.
CCollisionGrid::~CCollisionGrid() {
    if (grid_.cells) _tavin_vi::CVMem::Deallocate(grid_.cells);
}

bool CCollisionGrid::Prepare(int width, int height) {
    // Gives one more column and row than the window: a 100 x 50 window gives stride 101 and rows
    // 51, which is 5151 bytes. A negative size counts as zero and gives a 1 x 1 grid.
    const int64_t stride = int64_t(std::max(width, 0)) + 1;
    const int64_t rows = int64_t(std::max(height, 0)) + 1;
    // Reallocates only when the size changed or an earlier allocation left no cells; otherwise the
    // same block is only cleared.
    if (stride != grid_.stride || rows != grid_.rows || !grid_.cells) {
        if (grid_.cells) _tavin_vi::CVMem::Deallocate(grid_.cells);
        // Resets first, so that after any failure below the grid has null cells and zero sizes,
        // and every query treats it as empty.
        grid_ = {};
        const int64_t bytes = stride * rows;
        // Allocate takes a 32-bit size, so a larger grid is refused rather than truncated.
        if (bytes > int64_t(UINT32_MAX)) return false;
        grid_.cells = static_cast<uint8_t*>(_tavin_vi::CVMem::Allocate(uint32_t(bytes), V_FILE_LINE));
        if (!grid_.cells) return false;
        grid_.stride = uint32_t(stride);
        grid_.rows = uint32_t(rows);
    }
    // Runs on every call, so each prepare frees all cells even when the size is unchanged.
    std::memset(grid_.cells, 0, size_t(grid_.stride) * grid_.rows);
    return true;
}

void CCollisionGrid::SetArea(const CVRect& area) { area_ = area; }

// Clamps to columns [0, stride) and rows [0, rows). The result may be empty or inverted, and
// callers check for that.
CVRect CCollisionGrid::ClipToGrid(const CVRect& rect) const {
    return {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, int(grid_.stride)),
            std::min(rect.bottom, int(grid_.rows))};
}

// Changes rect in place, even when false is returned.
bool CCollisionGrid::ClipToArea(CVRect& rect) const {
    rect = {std::max(rect.left, area_.left), std::max(rect.top, area_.top), std::min(rect.right, area_.right),
            std::min(rect.bottom, area_.bottom)};
    return rect.left < rect.right && rect.top < rect.bottom;
}

bool CCollisionGrid::IsFree(const CVRect& rect) const {
    const CVRect r = ClipToGrid(rect);
    // When there are no cells, or no columns remain after clipping, the rectangle reads as free.
    if (!grid_.cells || r.left >= r.right) return true;
    const size_t width = size_t(r.right - r.left);
    for (int y = r.top; y < r.bottom; ++y)
        if (std::memchr(grid_.cells + size_t(y) * grid_.stride + size_t(r.left), 1, width)) return false;
    return true;
}

void CCollisionGrid::Mark(const CVRect& rect) {
    const CVRect r = ClipToGrid(rect);
    if (!grid_.cells || r.left >= r.right) return;
    const size_t width = size_t(r.right - r.left);
    for (int y = r.top; y < r.bottom; ++y) std::memset(grid_.cells + size_t(y) * grid_.stride + size_t(r.left), 1, width);
}

// Tests cells first, because with zero stride or rows the unsigned stride - 1 would wrap.
bool CCollisionGrid::LiesWithinWindow(float left, float top, float right, float bottom) const {
    // The grid has a column and a row more than the window.
    return grid_.cells && left >= 0 && top >= 0 && right <= float(grid_.stride - 1) &&
           bottom <= float(grid_.rows - 1);
}

// The corners may come in either order; min and max put them in order before the window test and
// the truncation.
bool CCollisionGrid::ClaimBox(float left, float top, float right, float bottom, CVRect* claimed) {
    if (!LiesWithinWindow(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)))
        return false;
    CVRect box(WholePixel(std::min(left, right)), WholePixel(std::min(top, bottom)), WholePixel(std::max(left, right)),
               WholePixel(std::max(top, bottom)));
    // The area in pixels chooses the margin. An area of 1200 x 800 has 960000 pixels, more than
    // kLargeAreaPixels, so the box is tested grown by kLargeAreaMargin.
    const int64_t areaPixels = int64_t(area_.right - area_.left) * int64_t(area_.bottom - area_.top);
    CVRect tested = areaPixels > kLargeAreaPixels ? Grown(box, kLargeAreaMargin) : box;
    if (!ClipToArea(tested) || !IsFree(tested)) return false;
    // Grows from the tested box, so on a large area the mark covers that margin plus kMarkMargin.
    CVRect marked = Grown(tested, kMarkMargin);
    if (ClipToArea(marked)) Mark(marked);
    if (claimed) {
        // Reports the box before any margin, clipped to the area. When that clip is empty, the
        // tested box is reported instead.
        CVRect inside = box;
        *claimed = ClipToArea(inside) ? inside : tested;
    }
    return true;
}

bool CCollisionGrid::ClaimGrown(const CVRect& box, int margin, CVRect* claimed) {
    // Marking grows the tested box by margin again, so the mark reaches twice margin past the box
    // before clipping. Unlike ClaimBox, this reports the grown tested box.
    CVRect tested = Grown(box, margin);
    if (!ClipToArea(tested) || !IsFree(tested)) return false;
    CVRect marked = Grown(tested, margin);
    if (ClipToArea(marked)) Mark(marked);
    if (claimed) *claimed = tested;
    return true;
}

}  // namespace _tavin_framework
