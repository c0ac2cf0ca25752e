// The application's image resources drawn with Cairo: icons, buttons, fields, bars and
// backgrounds. Each drawing fills a box of w x h points at the origin of the context.
#pragma once

#include <cairo.h>

namespace imagegen {

struct Rgb {
    double r, g, b;   // 0-1
};
Rgb rgb255(int r, int g, int b);

// Fills and shapes
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);
void verticalGradient(cairo_t* cr, double h, Rgb top, Rgb bottom);
void button(cairo_t* cr, double w, double h, Rgb face, bool pressed);
void textField(cairo_t* cr, double w, double h);
void bar(cairo_t* cr, double w, double h, Rgb face);
void panel(cairo_t* cr, double w, double h, Rgb face, double radius, bool roundTop, bool roundBottom);

// Line icons in a colour, centred in their box
void backChevron(cairo_t* cr, double w, double h, Rgb colour);
void magnifier(cairo_t* cr, double w, double h, Rgb colour);
void menuLines(cairo_t* cr, double w, double h, Rgb colour);
void contentsList(cairo_t* cr, double w, double h, Rgb colour);
void heart(cairo_t* cr, double w, double h, Rgb colour, bool filled);
void speechBubble(cairo_t* cr, double w, double h, Rgb colour);
void calendar(cairo_t* cr, double w, double h, Rgb colour);
void funnel(cairo_t* cr, double w, double h, Rgb colour);
void person(cairo_t* cr, double w, double h, Rgb colour);
void cross(cairo_t* cr, double w, double h, Rgb colour);
void eye(cairo_t* cr, double w, double h, Rgb colour);
void paperPlane(cairo_t* cr, double w, double h, Rgb colour);
void star(cairo_t* cr, double w, double h, Rgb colour);

// Marks and arrows
void tick(cairo_t* cr, double w, double h, bool chosen);
void triangle(cairo_t* cr, double w, double h, Rgb colour, bool pointsDown);
void handleArrow(cairo_t* cr, double w, double h);
void pullArrow(cairo_t* cr, double w, double h, Rgb colour);
void foldControl(cairo_t* cr, double w, double h, bool plus);
void badge(cairo_t* cr, double w, double h, Rgb face);
void calloutBubble(cairo_t* cr, double w, double h);

// Player controls
void pauseBars(cairo_t* cr, double w, double h, Rgb colour);
void playTriangle(cairo_t* cr, double w, double h, Rgb colour);
void zoomArrows(cairo_t* cr, double w, double h, Rgb colour, bool outward);
void track(cairo_t* cr, double w, double h, Rgb colour);
void knob(cairo_t* cr, double w, double h);

}  // namespace imagegen
