/*
 * Draws the application's picture resources with Cairo into a w x h box at the context's origin.
 * Apart from roundedRect and verticalGradient, which only lay down a path or a source, each public
 * function builds its shapes and fills or strokes them, deriving lighter and darker tones from one
 * face colour with shade and lighten. Most icons are laid out as fractions of a square from
 * centredSquare, so they keep their proportions in any box; others, such as eye, triangle,
 * pullArrow and track, use w and h directly and stretch with it. The helpers change source, width,
 * cap and join state on the shared context, and later drawing inherits that state.
 */
#include "Artwork.h"

#include <algorithm>
#include <cmath>

namespace imagegen {
namespace {

constexpr double kPi = 3.14159265358979323846;

void setColour(cairo_t* cr, Rgb c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

Rgb shade(Rgb c, double factor) { return {c.r * factor, c.g * factor, c.b * factor}; }

// Moves each channel the given fraction of the way toward white: amount 0.18 takes 0.5 to 0.5 +
// 0.5 x 0.18 = 0.59, and 0 leaves the colour as it is.
Rgb lighten(Rgb c, double amount) {
    return {c.r + (1 - c.r) * amount, c.g + (1 - c.g) * amount, c.b + (1 - c.b) * amount};
}

// A square of side s centred in the box, for icons that keep their shape in any box.
struct Square {
    double x, y, s;
};
// The side is the shorter box dimension less the inset on both sides, centred on both axes: a 30 x
// 20 box with inset 2 gives s = 16 at (7, 2).
Square centredSquare(double w, double h, double inset = 0) {
    const double s = std::min(w, h) - 2 * inset;
    return {(w - s) / 2, (h - s) / 2, s};
}

// Fills the current path and draws a one-point outline along it.
void fillAndOutline(cairo_t* cr, Rgb face, Rgb outline, double width = 1) {
    setColour(cr, face);
    // The preserving fill keeps the path so the outline traces the same shape; cairo_stroke then
    // clears it.
    cairo_fill_preserve(cr);
    setColour(cr, outline);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// A filled polygon through points given as fractions of the square.
struct UnitPoint {
    double x, y;
};
void fillPolygon(cairo_t* cr, const Square& q, std::initializer_list<UnitPoint> points, Rgb colour) {
    // With no current point Cairo's line_to starts the path, so the first point needs no move_to;
    // the path must be empty on entry or the polygon joins on to it.
    for (const UnitPoint& p : points) cairo_line_to(cr, q.x + q.s * p.x, q.y + q.s * p.y);
    cairo_close_path(cr);
    setColour(cr, colour);
    cairo_fill(cr);
}

void strokeLine(cairo_t* cr, Rgb colour, double width) {
    setColour(cr, colour);
    cairo_set_line_width(cr, width);
    // Round caps and joins stay set on the context after this call and apply to later strokes too,
    // fillAndOutline's outlines included.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// An open line through points given as fractions of the square.
void strokePolyline(cairo_t* cr, const Square& q, std::initializer_list<UnitPoint> points, Rgb colour, double width) {
    // Left open, so no segment joins the last point back to the first.
    for (const UnitPoint& p : points) cairo_line_to(cr, q.x + q.s * p.x, q.y + q.s * p.y);
    strokeLine(cr, colour, width);
}

// A line from one point to another with an open head at the second.
void arrowLine(cairo_t* cr, double x0, double y0, double x1, double y1, double head) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    // The head's two strokes leave the tip at 45 degrees either side of the reversed line: from
    // (0, 0) to (10, 0) with head 3 they end near (7.88, -2.12) and (7.88, 2.12). Only the path is
    // built; the caller strokes it.
    const double angle = std::atan2(y1 - y0, x1 - x0);
    for (double side : {-1.0, 1.0}) {
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x1 - head * std::cos(angle + side * kPi / 4), y1 - head * std::sin(angle + side * kPi / 4));
    }
}

}  // namespace

// Maps 0-255 channels onto Cairo's 0-1 range: 220 becomes about 0.863.
Rgb rgb255(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
    // Clamping the radius to half of each side keeps opposite arcs from crossing; with radius h /
    // 2 on a wide box the ends become semicircles.
    const double r = std::min({radius, w / 2, h / 2});
    // A new sub-path keeps the first arc from being joined by a line to any current point; each
    // later arc is joined to the previous one by a straight edge, clockwise from the top right
    // corner.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void verticalGradient(cairo_t* cr, double h, Rgb top, Rgb bottom) {
    // The gradient runs from y = 0 to y = h in the current user space; the pattern can be released
    // right after cairo_set_source because the context keeps its own reference.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(gradient, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, gradient);
    cairo_pattern_destroy(gradient);
}

void button(cairo_t* cr, double w, double h, Rgb face, bool pressed) {
    // Pressing darkens the face to 80% before the gradient and outline are derived from it, so all
    // three shift together.
    const Rgb base = pressed ? shade(face, 0.8) : face;
    // The half-point inset puts the one-point outline on pixel centres at unit scale and keeps its
    // outer edge inside the box.
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
    verticalGradient(cr, h, lighten(base, 0.18), shade(base, 0.92));
    cairo_fill_preserve(cr);
    setColour(cr, shade(base, 0.75));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void textField(cairo_t* cr, double w, double h) {
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
    fillAndOutline(cr, {1, 1, 1}, rgb255(200, 200, 200));
}

void bar(cairo_t* cr, double w, double h, Rgb face) {
    cairo_rectangle(cr, 0, 0, w, h);
    verticalGradient(cr, h, lighten(face, 0.1), shade(face, 0.9));
    cairo_fill(cr);
    // A one-point strip along the bottom edge, darker than the gradient, forms the bar's lower
    // border.
    cairo_rectangle(cr, 0, h - 1, w, 1);
    setColour(cr, shade(face, 0.7));
    cairo_fill(cr);
}

void panel(cairo_t* cr, double w, double h, Rgb face, double radius, bool roundTop, bool roundBottom) {
    // Round the wanted corners by drawing past the edge on the square side and clipping.
    const double extendTop = roundTop ? 0 : radius;
    const double extendBottom = roundBottom ? 0 : radius;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    // With radius 8 and roundTop false the path starts at y = -7.5 and is 8 points taller, so its
    // top arcs and top edge fall above y = 0 and the clip removes them, leaving square corners
    // there; save and restore keep the clip from outlasting the call.
    roundedRect(cr, 0.5, 0.5 - extendTop, w - 1, h - 1 + extendTop + extendBottom, radius);
    fillAndOutline(cr, face, shade(face, 0.8));
    cairo_restore(cr);
}

void backChevron(cairo_t* cr, double w, double h, Rgb colour) {
    const Square q = centredSquare(w, h, 2);
    strokePolyline(cr, q, {{0.68, 0.08}, {0.25, 0.5}, {0.68, 0.92}}, colour, q.s * 0.14);
}

void magnifier(cairo_t* cr, double w, double h, Rgb colour) {
    const Square q = centredSquare(w, h, 1.5);
    // The ring is centred up and left of the middle, leaving the bottom right for the handle.
    const double r = q.s * 0.3;
    const double cx = q.x + q.s * 0.42;
    const double cy = q.y + q.s * 0.42;
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    strokeLine(cr, colour, q.s * 0.11);
    // The handle starts on the diagonal at 0.75 r along each axis, about 1.06 r from the centre,
    // just past the ring, and is stroked thicker than the ring.
    cairo_move_to(cr, cx + r * 0.75, cy + r * 0.75);
    cairo_line_to(cr, q.x + q.s * 0.92, q.y + q.s * 0.92);
    strokeLine(cr, colour, q.s * 0.14);
}

void menuLines(cairo_t* cr, double w, double h, Rgb colour) {
    const Square q = centredSquare(w, h, 1.5);
    // All three lines collect in one path and are stroked once after the loop.
    for (double y : {0.2, 0.5, 0.8}) {
        cairo_move_to(cr, q.x + q.s * 0.08, q.y + q.s * y);
        cairo_line_to(cr, q.x + q.s * 0.92, q.y + q.s * y);
    }
    strokeLine(cr, colour, q.s * 0.12);
}

void contentsList(cairo_t* cr, double w, double h, Rgb colour) {
    const Square q = centredSquare(w, h, 1.5);
    for (double y : {0.18, 0.5, 0.82}) {
        cairo_arc(cr, q.x + q.s * 0.1, q.y + q.s * y, q.s * 0.08, 0, 2 * kPi);
        // Filling each dot clears the path, so the move_to that follows starts the line fresh
        // instead of joining it to the circle.
        setColour(cr, colour);
        cairo_fill(cr);
        cairo_move_to(cr, q.x + q.s * 0.32, q.y + q.s * y);
        cairo_line_to(cr, q.x + q.s * 0.95, q.y + q.s * y);
        strokeLine(cr, colour, q.s * 0.11);
    }
}

void heart(cairo_t* cr, double w, double h, Rgb colour, bool filled) {
    // The outlined heart takes a larger inset than the filled one, whose shape has no stroke
    // spreading past the path.
    const Square q = centredSquare(w, h, filled ? 0.5 : 1.5);
    const double s = q.s;
    // Four Bézier curves run from the bottom tip up the left lobe, into the notch at (0.5, 0.25),
    // over the right lobe and back down; control points at -0.02 and 1.02 let the lobes bulge
    // slightly past the square.
    cairo_move_to(cr, q.x + s * 0.5, q.y + s * 0.9);
    cairo_curve_to(cr, q.x + s * 0.05, q.y + s * 0.6, q.x - s * 0.02, q.y + s * 0.25, q.x + s * 0.2, q.y + s * 0.12);
    cairo_curve_to(cr, q.x + s * 0.35, q.y + s * 0.03, q.x + s * 0.47, q.y + s * 0.12, q.x + s * 0.5, q.y + s * 0.25);
    cairo_curve_to(cr, q.x + s * 0.53, q.y + s * 0.12, q.x + s * 0.65, q.y + s * 0.03, q.x + s * 0.8, q.y + s * 0.12);
    cairo_curve_to(cr, q.x + s * 1.02, q.y + s * 0.25, q.x + s * 0.95, q.y + s * 0.6, q.x + s * 0.5, q.y + s * 0.9);
    cairo_close_path(cr);
    if (filled) {
        setColour(cr, colour);
        cairo_fill(cr);
        return;
    }
    strokeLine(cr, colour, s * 0.1);
}

void speechBubble(cairo_t* cr, double w, double h, Rgb colour) {
    const Square q = centredSquare(w, h, 1.5);
    // The body spans 0.1 to 0.72 of the height, so the tail starts on its bottom edge.
    roundedRect(cr, q.x + q.s * 0.05, q.y + q.s * 0.1, q.s * 0.9, q.s * 0.62, q.s * 0.15);
    strokeLine(cr, colour, q.s * 0.1);
    strokePolyline(cr, q, {{0.3, 0.72}, {0.25, 0.95}, {0.5, 0.72}}, colour, q.s * 0.1);
}

void calendar(cairo_t* cr, double w, double h, Rgb colour) {
    const Square q = centredSquare(w, h, 1.5);
    roundedRect(cr, q.x + q.s * 0.06, q.y + q.s * 0.14, q.s * 0.88, q.s * 0.8, q.s * 0.1);
    // The frame is stroked first, clearing the path for the header line and binding rings.
    strokeLine(cr, colour, q.s * 0.09);
    cairo_move_to(cr, q.x + q.s * 0.06, q.y + q.s * 0.38);
    cairo_line_to(cr, q.x + q.s * 0.94, q.y + q.s * 0.38);
    for (double x : {0.3, 0.7}) {
        cairo_move_to(cr, q.x + q.s * x, q.y + q.s * 0.04);
        cairo_line_to(cr, q.x + q.s * x, q.y + q.s * 0.22);
    }
    strokeLine(cr, colour, q.s * 0.09);
    // Six day cells, two rows of three, each 0.12 by 0.1 centred on its (x, y), are filled
    // together as one path.
    for (double y : {0.56, 0.76})
        for (double x : {0.28, 0.5, 0.72}) cairo_rectangle(cr, q.x + q.s * (x - 0.06), q.y + q.s * (y - 0.05), q.s * 0.12, q.s * 0.1);
    setColour(cr, colour);
    cairo_fill(cr);
}

void funnel(cairo_t* cr, double w, double h, Rgb colour) {
    fillPolygon(cr, centredSquare(w, h, 1.5),
                {{0.05, 0.1}, {0.95, 0.1}, {0.6, 0.5}, {0.6, 0.9}, {0.4, 0.78}, {0.4, 0.5}}, colour);
}

void person(cairo_t* cr, double w, double h, Rgb colour) {
    const Square q = centredSquare(w, h, 1);
    setColour(cr, colour);
    cairo_arc(cr, q.x + q.s * 0.5, q.y + q.s * 0.3, q.s * 0.2, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_move_to(cr, q.x + q.s * 0.1, q.y + q.s * 0.95);
    // The shoulders are one curve from (0.1, 0.95) to (0.9, 0.95); closing the path draws the flat
    // bottom edge.
    cairo_curve_to(cr, q.x + q.s * 0.1, q.y + q.s * 0.55, q.x + q.s * 0.9, q.y + q.s * 0.55, q.x + q.s * 0.9, q.y + q.s * 0.95);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void cross(cairo_t* cr, double w, double h, Rgb colour) {
    const Square q = centredSquare(w, h, 2);
    cairo_move_to(cr, q.x, q.y);
    cairo_line_to(cr, q.x + q.s, q.y + q.s);
    cairo_move_to(cr, q.x + q.s, q.y);
    cairo_line_to(cr, q.x, q.y + q.s);
    // The width has a floor of 1.5 points so small crosses stay visible: a 10-point box gives s =
    // 6, 0.9 by ratio, raised to 1.5.
    strokeLine(cr, colour, std::max(1.5, q.s * 0.15));
}

void eye(cairo_t* cr, double w, double h, Rgb colour) {
    // Control points 10% above and below the box pull the lids into a lens whose top and bottom
    // reach about 0.05h and 0.95h.
    cairo_move_to(cr, w * 0.04, h * 0.5);
    cairo_curve_to(cr, w * 0.3, h * -0.1, w * 0.7, h * -0.1, w * 0.96, h * 0.5);
    cairo_curve_to(cr, w * 0.7, h * 1.1, w * 0.3, h * 1.1, w * 0.04, h * 0.5);
    cairo_close_path(cr);
    strokeLine(cr, colour, h * 0.12);
    // Stroking cleared the outline, so the pupil, a disc of radius 0.24h at the centre, is a fresh
    // path.
    cairo_arc(cr, w * 0.5, h * 0.5, h * 0.24, 0, 2 * kPi);
    setColour(cr, colour);
    cairo_fill(cr);
}

void paperPlane(cairo_t* cr, double w, double h, Rgb colour) {
    // The inset grows with h, 18% of the height; the fourth point lies inside the triangle of the
    // other three, cutting a notch into the dart.
    fillPolygon(cr, centredSquare(w, h, h * 0.18), {{0, 0.45}, {1, 0.05}, {0.7, 0.95}, {0.45, 0.62}}, colour);
}

void star(cairo_t* cr, double w, double h, Rgb colour) {
    const Square q = centredSquare(w, h, 0.5);
    const double cx = q.x + q.s / 2;
    // The centre sits below the middle because the points reach 0.5 s above it but only about 0.4
    // s below.
    const double cy = q.y + q.s * 0.53;
    // Ten vertices alternate between outer radius 0.5 s and inner 0.2 s, 36 degrees apart,
    // starting straight up; the first line_to begins the path.
    for (int i = 0; i < 10; ++i) {
        const double radius = (i % 2 == 0 ? 0.5 : 0.2) * q.s;
        const double angle = -kPi / 2 + i * kPi / 5;
        cairo_line_to(cr, cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    }
    cairo_close_path(cr);
    fillAndOutline(cr, colour, shade(colour, 0.8), 0.5);
}

void tick(cairo_t* cr, double w, double h, bool chosen) {
    const Square q = centredSquare(w, h, 0.5);
    const double r = q.s / 2;
    // The circle is half a point smaller than the square so its one-point outline stays inside the
    // box.
    cairo_arc(cr, q.x + r, q.y + r, r - 0.5, 0, 2 * kPi);
    if (!chosen) {
        fillAndOutline(cr, {1, 1, 1}, rgb255(170, 170, 170));
        return;
    }
    setColour(cr, rgb255(226, 36, 39));
    cairo_fill(cr);
    strokePolyline(cr, q, {{0.26, 0.52}, {0.44, 0.7}, {0.76, 0.34}}, {1, 1, 1}, q.s * 0.13);
}

void triangle(cairo_t* cr, double w, double h, Rgb colour, bool pointsDown) {
    // Pointing down, the triangle spans the top edge to the bottom middle; otherwise it spans the
    // left edge and points right.
    if (pointsDown) {
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, w, 0);
        cairo_line_to(cr, w / 2, h);
    } else {
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, w, h / 2);
        cairo_line_to(cr, 0, h);
    }
    cairo_close_path(cr);
    setColour(cr, colour);
    cairo_fill(cr);
}

void handleArrow(cairo_t* cr, double w, double h) {
    // The rectangle starts 6 points left of the box, beyond its corner radius, so the left corners
    // fall outside and only the right ones show rounded; its right edge lands at w - 0.5.
    roundedRect(cr, -6, 0.5, w + 5.5, h - 1, 6);   // square on the left, where the panel is
    setColour(cr, rgb255(60, 60, 60), 0.75);
    cairo_fill(cr);
    cairo_move_to(cr, w * 0.35, h * 0.3);
    cairo_line_to(cr, w * 0.65, h * 0.5);
    cairo_line_to(cr, w * 0.35, h * 0.7);
    strokeLine(cr, {1, 1, 1}, w * 0.12);
}

void pullArrow(cairo_t* cr, double w, double h, Rgb colour) {
    const double shaft = w * 0.22;
    // The shaft ends at 0.62 of the height and the head starts at 0.58, so the two overlap and no
    // seam shows; the tip reaches the bottom middle.
    cairo_rectangle(cr, (w - shaft) / 2, 0, shaft, h * 0.62);
    setColour(cr, colour);
    cairo_fill(cr);
    cairo_move_to(cr, w * 0.08, h * 0.58);
    cairo_line_to(cr, w * 0.92, h * 0.58);
    cairo_line_to(cr, w / 2, h);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void foldControl(cairo_t* cr, double w, double h, bool plus) {
    // A JPEG has no transparency: the ground is the knowledge map's own grey ("dcdcdc").
    cairo_rectangle(cr, 0, 0, w, h);
    setColour(cr, rgb255(220, 220, 220));
    cairo_fill(cr);
    const Square q = centredSquare(w, h, 1.5);
    const double r = q.s / 2;
    // Both faces share the horizontal bar; only plus adds the vertical one before the single
    // stroke.
    const Rgb face = plus ? rgb255(46, 160, 80) : rgb255(230, 120, 30);
    cairo_arc(cr, q.x + r, q.y + r, r, 0, 2 * kPi);
    setColour(cr, face);
    cairo_fill(cr);
    cairo_move_to(cr, q.x + r * 0.45, q.y + r);
    cairo_line_to(cr, q.x + r * 1.55, q.y + r);
    if (plus) {
        cairo_move_to(cr, q.x + r, q.y + r * 0.45);
        cairo_line_to(cr, q.x + r, q.y + r * 1.55);
    }
    strokeLine(cr, {1, 1, 1}, q.s * 0.14);
}

void badge(cairo_t* cr, double w, double h, Rgb face) {
    // A radius of h / 2, clamped by roundedRect, gives fully round ends on a wide badge and a
    // circle when w equals h.
    roundedRect(cr, 0, 0, w, h, h / 2);
    setColour(cr, face);
    cairo_fill(cr);
}

void calloutBubble(cairo_t* cr, double w, double h) {
    // The bubble's own outline at the phone's size (200 x 68 points): a box with corners of 6
    // whose bottom edge dips into a 6-point pointer at the middle. Drawn stretched over the bubble
    // at every screen width, its body keeps 62/68 of the height, more than the 0.9 its content
    // takes; the outline's outer edge is the picture's, so what reaches the bubble's edge (the
    // "相关资源" badge) stays within it.
    const double pointer = h * 6 / 68;
    // The pointer scales with the height and the radius with the width: at 200 x 68 both are 6,
    // the body's bottom is at 61.5, and the pointer's base runs from x = 94 to 106 with its tip at
    // y = 67.5.
    const double r = w * 6 / 200;
    const double left = 0.5, top = 0.5, right = w - 0.5, bottom = h - pointer - 0.5;
    // The path goes clockwise from the top left; after the bottom right arc it runs left along the
    // bottom through the pointer, and each arc is joined to the point before it by a line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, left + r, top + r, r, kPi, 3 * kPi / 2);
    cairo_arc(cr, right - r, top + r, r, -kPi / 2, 0);
    cairo_arc(cr, right - r, bottom - r, r, 0, kPi / 2);
    cairo_line_to(cr, w / 2 + pointer, bottom);
    cairo_line_to(cr, w / 2, h - 0.5);
    cairo_line_to(cr, w / 2 - pointer, bottom);
    cairo_arc(cr, left + r, bottom - r, r, kPi / 2, kPi);
    cairo_close_path(cr);
    fillAndOutline(cr, {1, 1, 1}, rgb255(180, 180, 180));
}

void pauseBars(cairo_t* cr, double w, double h, Rgb colour) {
    // The same 22% inset as playTriangle keeps both icons in the same square; the two bars, 0.28
    // wide with a 0.24 gap, fill as one path.
    const Square q = centredSquare(w, h, w * 0.22);
    setColour(cr, colour);
    roundedRect(cr, q.x + q.s * 0.1, q.y, q.s * 0.28, q.s, 1.5);
    roundedRect(cr, q.x + q.s * 0.62, q.y, q.s * 0.28, q.s, 1.5);
    cairo_fill(cr);
}

void playTriangle(cairo_t* cr, double w, double h, Rgb colour) {
    fillPolygon(cr, centredSquare(w, h, w * 0.22), {{0.12, 0}, {0.95, 0.5}, {0.12, 1}}, colour);
}

void zoomArrows(cairo_t* cr, double w, double h, Rgb colour, bool outward) {
    // Two arrows on the diagonal: out to the corners (full screen) or in to the middle.
    const Square q = centredSquare(w, h, w * 0.2);
    const double cx = q.x + q.s / 2;
    const double cy = q.y + q.s / 2;
    // Sign -1 draws toward the top left and +1 toward the bottom right, each arrow spanning 0.1 to
    // 0.5 of the side from the centre, so its far end is the square's corner; outward arrows put
    // their heads there, inward ones beside the centre.
    for (double sign : {-1.0, 1.0}) {
        const double nearX = cx + sign * q.s * 0.1, nearY = cy + sign * q.s * 0.1;
        const double farX = cx + sign * q.s * 0.5, farY = cy + sign * q.s * 0.5;
        if (outward) arrowLine(cr, nearX, nearY, farX, farY, q.s * 0.3);
        else arrowLine(cr, farX, farY, nearX, nearY, q.s * 0.3);
    }
    strokeLine(cr, colour, q.s * 0.12);
}

void track(cairo_t* cr, double w, double h, Rgb colour) {
    // The track is half the box's height, centred vertically, with a radius of half its own height
    // for round ends.
    roundedRect(cr, 0, h * 0.25, w, h * 0.5, h * 0.25);
    setColour(cr, colour);
    cairo_fill(cr);
}

void knob(cairo_t* cr, double w, double h) {
    const Square q = centredSquare(w, h, 1);
    const double r = q.s / 2;
    // A 30% black disc half a point lower forms a shadow; the smaller white disc drawn over it
    // leaves the shadow showing mostly along the bottom.
    cairo_arc(cr, q.x + r, q.y + r + 0.5, r, 0, 2 * kPi);
    setColour(cr, {0, 0, 0}, 0.3);
    cairo_fill(cr);
    cairo_arc(cr, q.x + r, q.y + r, r - 0.5, 0, 2 * kPi);
    setColour(cr, {1, 1, 1});
    cairo_fill(cr);
}

}  // namespace imagegen
