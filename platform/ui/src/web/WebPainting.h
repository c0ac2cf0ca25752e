// Painting the boxes of a laid-out page with Cairo: text, backgrounds and images, borders, list
// bullets and the clip rectangles the page sets around them.
#pragma once

#include <cairo.h>

#include <litehtml/litehtml.h>

#include <string_view>

namespace ui {
class Image;
}

namespace ui::web {

class WebFont;


void setSourceColor(cairo_t* cr, const litehtml::web_color& color);
// A box with rounded corners as the current path.
void roundedBoxPath(cairo_t* cr, const litehtml::position& box, const litehtml::border_radiuses& radius);

// The background colour, then the image (when it has arrived) at its place,
// size and repeat, inside the background's clip box.
void paintBackground(cairo_t* cr, const litehtml::background_paint& background, const Image* image);
void paintBorders(cairo_t* cr, const litehtml::borders& borders, const litehtml::position& box);
// A bullet (numbers come as text), or the picture that stands for it once it has come.
void paintListMarker(cairo_t* cr, litehtml::list_style_type type, const litehtml::web_color& color,
                     const litehtml::position& box, const Image* image);
// A word on the line box `box` (its baseline the font's descent above the bottom), with the lines
// its decoration (litehtml's font_decoration bits) draws through it.
void paintText(cairo_t* cr, WebFont& font, unsigned decoration, std::string_view text, const litehtml::web_color& color,
               const litehtml::position& box);

}  // namespace ui::web
