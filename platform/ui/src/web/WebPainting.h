// Painting the boxes of a laid-out page with Cairo: backgrounds and images,
// borders, list bullets and the clip rectangles the page sets around them.
#pragma once

#include <cairo.h>

#include <litehtml/litehtml.h>

#include <vector>

namespace ui {
class Image;
}

namespace ui::web {

// The clips litehtml sets and removes around overflowing boxes; every
// painting call applies all of them.
class ClipStack {
public:
    void push(const litehtml::position& box, const litehtml::border_radiuses& radius, bool validX, bool validY);
    void pop();
    void apply(cairo_t* cr) const;

private:
    struct Clip {
        litehtml::position box;
        litehtml::border_radiuses radius;
    };
    std::vector<Clip> clips_;
};

void setSourceColor(cairo_t* cr, const litehtml::web_color& color);
// A box with rounded corners as the current path.
void roundedBoxPath(cairo_t* cr, const litehtml::position& box, const litehtml::border_radiuses& radius);

// The background colour, then the image (when it has arrived) at its place,
// size and repeat, inside the background's clip box.
void paintBackground(cairo_t* cr, const litehtml::background_paint& background, const Image* image);
void paintBorders(cairo_t* cr, const litehtml::borders& borders, const litehtml::position& box);
void paintListMarker(cairo_t* cr, const litehtml::list_marker& marker, const Image* image);

}  // namespace ui::web
