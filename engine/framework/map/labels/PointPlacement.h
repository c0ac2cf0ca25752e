// Where a point label's icon and text go around its anchor, and their claim on the
// collision grid: the asked side of the icon first, then the others in turn.
#pragma once

#include <cstdint>

#include "framework/map/labels/CollisionGrid.h"
#include "framework/map/labels/PoiData.h"

namespace _tavin_framework {

// A point label's icon and text in logical pixels (a missing one has hasIcon or hasText
// false), and whether its icon is a shield's plate drawn around the text.
struct tagPointLabelSizes {
    bool hasIcon = false;
    bool hasText = false;
    float iconWidth = 0, iconHeight = 0;
    float textWidth = 0, textHeight = 0;
    tagShieldInsets shield;

    bool IsShield() const { return hasIcon && hasText && shield.shield; }
};

// A window rectangle in pixels, y downward.
struct tagLabelRect {
    float left = 0, top = 0, right = 0, bottom = 0;

    tagLabelRect Union(const tagLabelRect& other) const;
};

// The boxes of a label drawn with scale s at the anchor. The text sits beside the icon
// on the given side (0 below, 1 right, 2 above, 3 left, 4 and a label without icon
// centred), half the icon's larger side away from the anchor: where it is drawn.
tagLabelRect IconBox(float x, float y, float s, const tagPointLabelSizes& sizes);
tagLabelRect TextBox(float x, float y, float s, const tagPointLabelSizes& sizes, uint32_t direction);
// A shield: its plate, the text with the plate's borders around it, centred.
tagLabelRect ShieldBox(float x, float y, float s, const tagPointLabelSizes& sizes);

// Claims the label's boxes at the anchor. With icon and text: directions 0-3 claim the
// icon and the text on that side and, when that fails, go on as 5; 4 claims the icon
// with the text centred on it; 5 tries the sides 0, 2, 1, 3 and writes the first that
// fits to direction; 6 and above place nothing. A shield claims its plate; a text or an
// icon alone claims itself centred. False when not placed (nothing claimed); claimed gets
// the box taken.
bool PlacePointLabel(CCollisionGrid& grid, float x, float y, float s, const tagPointLabelSizes& sizes,
                     uint32_t& direction, CVRect* claimed);

}  // namespace _tavin_framework
