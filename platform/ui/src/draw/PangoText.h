// Pango layouts built the same way for measuring and for drawing, so a
// measured size is the size that gets drawn.
#pragma once

#include <pango/pangocairo.h>

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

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

// The caret at a position of the layout's text, in points from the layout's top left (width 0).
Rect caretRect(PangoLayout* layout, TextPosition position);
// The position nearest to a point of the layout (TextMeasurer::positionAt).
TextPosition positionAt(PangoLayout* layout, Point point);
// The layout's lines, in points from its top.
std::vector<TextLine> lines(PangoLayout* layout);

// Where a caret may stand in a text, in UTF-16 units from its start, ascending from 0 to its
// length: between user-perceived characters, so that an emoji of two units, one of several joined
// or a letter with its accents is passed, and deleted, as one. Ill-formed bytes count as U+FFFD.
std::vector<size_t> caretStops(std::string_view utf8);
// The caret stops about `location` (UTF-16 units), at least the one before it and the one after,
// counted from the start of the whole text: those a key at that location meets, found without
// reading the whole of a long text.
std::vector<size_t> caretStopsAround(std::string_view utf8, size_t location);
// The word that holds the character at `location` (the last one past the end), or the run of
// spaces or punctuation between two words there, as [start, end) in UTF-16 units.
std::pair<size_t, size_t> wordAround(std::string_view utf8, size_t location);

}  // namespace ui::pango_text
