/*
 * Computes the window boxes of point labels in float pixels at a given scale and claims them on
 * the collision grid. PlacePointLabel chooses the shape by the sizes: a shield plate, text alone,
 * an icon alone, or an icon with text on a side. For an icon with text, a fixed side is tried
 * first and then the four sides in turn, and the side that fits is written back to direction.
 */
#include "framework/map/labels/PointPlacement.h"

#include <algorithm>

namespace _tavin_framework {

namespace {

// Box centred on (x, y).
tagLabelRect Centred(float x, float y, float width, float height) {
    return {x - width / 2, y - height / 2, x + width / 2, y + height / 2};
}

bool Claim(CCollisionGrid& grid, const tagLabelRect& r, CVRect* claimed) {
    return grid.ClaimBox(r.left, r.top, r.right, r.bottom, claimed);
}

}  // namespace

// Smallest box covering both.
tagLabelRect tagLabelRect::Union(const tagLabelRect& other) const {
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
}

tagLabelRect IconBox(float x, float y, float s, const tagPointLabelSizes& sizes) {
    return Centred(x, y, s * sizes.iconWidth, s * sizes.iconHeight);
}

tagLabelRect TextBox(float x, float y, float s, const tagPointLabelSizes& sizes, uint32_t direction) {
    const float w = s * sizes.textWidth, h = s * sizes.textHeight;
    // Drawing keeps the text half the icon's larger side from the anchor; the box must be
    // where the text is drawn.
    const float g = sizes.hasIcon ? s * std::max(sizes.iconWidth, sizes.iconHeight) / 2 : 0;
    // Text without an icon is centred on the anchor.
    if (!sizes.hasIcon) return Centred(x, y, w, h);
    switch (direction) {
        case kLabelTextBelow: return {x - w / 2, y + g, x + w / 2, y + g + h};
        case kLabelTextRight: return {x + g, y - h / 2, x + g + w, y + h / 2};
        case kLabelTextAbove: return {x - w / 2, y - g - h, x + w / 2, y - g};
        case kLabelTextLeft: return {x - g - w, y - h / 2, x - g, y + h / 2};
        default: return Centred(x, y, w, h);
    }
}

// Example: text 50 wide and icon 30 wide with insets left 10 and right 20 give 50 + 10 + (30 - 20)
// = 70, times s.
tagLabelRect ShieldBox(float x, float y, float s, const tagPointLabelSizes& sizes) {
    const tagShieldInsets& i = sizes.shield;
    const float width = sizes.textWidth + float(i.left) + (sizes.iconWidth - float(i.right));
    const float height = sizes.textHeight + float(i.top) + (sizes.iconHeight - float(i.bottom));
    return Centred(x, y, s * width, s * height);
}

bool PlacePointLabel(CCollisionGrid& grid, float x, float y, float s, const tagPointLabelSizes& sizes,
                     uint32_t& direction, CVRect* claimed) {
    // A shield is checked first and claims one plate box regardless of direction.
    if (sizes.IsShield()) return Claim(grid, ShieldBox(x, y, s, sizes), claimed);
    if (sizes.hasText && !sizes.hasIcon) return Claim(grid, TextBox(x, y, s, sizes, kLabelTextCentred), claimed);
    if (sizes.hasIcon && !sizes.hasText) return Claim(grid, IconBox(x, y, s, sizes), claimed);
    // Neither icon nor text: nothing to place.
    if (!sizes.hasIcon) return false;

    const tagLabelRect icon = IconBox(x, y, s, sizes);
    auto claimSide = [&](uint32_t side) { return Claim(grid, icon.Union(TextBox(x, y, s, sizes, side)), claimed); };
    // A failed fixed side falls through to the loop below. Example: right fails, so below, above,
    // right again and left are tried, and the first that fits replaces direction.
    if (direction <= kLabelTextLeft && claimSide(direction)) return true;
    // Centred text may reach past its icon: both are drawn, both are claimed.
    if (direction == kLabelTextCentred) return claimSide(kLabelTextCentred);
    // kLabelNoDirection and other values above automatic place nothing.
    if (direction > kLabelTextAutomatic) return false;
    // Sides are tried in the order below, above, right, left.
    for (uint32_t side : {kLabelTextBelow, kLabelTextAbove, kLabelTextRight, kLabelTextLeft}) {
        if (!claimSide(side)) continue;
        direction = side;
        return true;
    }
    return false;
}

}  // namespace _tavin_framework
