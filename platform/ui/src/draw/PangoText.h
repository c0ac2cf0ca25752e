// Pango layouts built the same way for measuring and for drawing, so a
// measured size is the size that gets drawn.
#pragma once

#include <pango/pangocairo.h>

#include <string_view>

#include "ui/Font.h"
#include "ui/TextMeasurer.h"

namespace ui::pango_text {

// Text metrics hinting off: sizes do not depend on the drawing scale.
void prepareContext(cairo_t* cr);

// The caller owns the returned layout (g_object_unref).
PangoLayout* makeLayout(cairo_t* cr, std::string_view utf8, const Font& font, const TextLayoutRequest& request,
                        TextAlignment alignment);

// Logical size of a layout in points.
Size layoutSize(PangoLayout* layout);

}  // namespace ui::pango_text
