/*
 * Implements the drawing context on the cairo context held in cr_, covering transforms, stroke
 * settings, path building, fills, clips, gradients, images and Pango text. Path methods add to
 * cairo's current path, and fillPath, strokePath, fillAndStrokePath and clip consume it, so a path
 * must be built before those calls; the rect and ellipse helpers begin a fresh path themselves.
 * Colors and paints are scaled by the context-wide alpha_. Images whose destination lands on whole
 * device pixels are drawn 1:1 from a surface sized to that box, optionally through markerPixels_;
 * other images are scaled by cairo with filtering. Text is laid out through pango_text and shown
 * at the frame's origin.
 */
#include "ui/Context.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "draw/PangoText.h"
#include "draw/MarkerPixels.h"
#include "draw/WholePixels.h"

namespace ui {
namespace {
// Adds each stop's location and RGBA in vector order and returns the same pattern, so it can wrap
// the create call; an empty vector leaves the pattern without stops.
cairo_pattern_t* withStops(cairo_pattern_t* p, const std::vector<GradientStop>& stops) {
    for (const GradientStop& s : stops)
        cairo_pattern_add_color_stop_rgba(p, s.location, s.color.red(), s.color.green(), s.color.blue(),
                                          s.color.alpha());
    return p;
}
}  // namespace

void Context::save() { cairo_save(cr_); }
void Context::restore() { cairo_restore(cr_); }
void Context::translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }
void Context::scale(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void Context::rotate(double radians) { cairo_rotate(cr_, radians); }
void Context::concat(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

void Context::setLineWidth(double w) { cairo_set_line_width(cr_, w); }
void Context::setLineCap(LineCap cap) {
    // Any cap other than Round or Square maps to butt.
    cairo_set_line_cap(cr_, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                            : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_BUTT);
}
void Context::setLineJoin(LineJoin join) {
    // Any join other than Round or Bevel maps to miter.
    cairo_set_line_join(cr_, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                             : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                       : CAIRO_LINE_JOIN_MITER);
}
void Context::setLineDash(const std::vector<double>& lengths, double phase) {
    // An empty vector passes zero dashes, which turns dashing off in cairo.
    cairo_set_dash(cr_, lengths.data(), int(lengths.size()), phase);
}
void Context::setShouldAntialias(bool on) {
    // Turning it back on restores cairo's default mode, not any particular one.
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void Context::beginPath() { cairo_new_path(cr_); }
void Context::moveTo(Point p) { cairo_move_to(cr_, p.x, p.y); }
void Context::lineTo(Point p) { cairo_line_to(cr_, p.x, p.y); }
void Context::curveTo(Point c1, Point c2, Point end) { cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, end.x, end.y); }
void Context::addArc(Point c, double radius, double startAngle, double endAngle, bool clockwise) {
    // cairo_arc sweeps with increasing angle, which is clockwise on screen in y-down space.
    if (clockwise)
        cairo_arc(cr_, c.x, c.y, radius, startAngle, endAngle);
    else
        cairo_arc_negative(cr_, c.x, c.y, radius, startAngle, endAngle);
}
void Context::addArcToPoint(Point corner, Point end, double radius) {
    double x0 = corner.x, y0 = corner.y;
    // Without a current point the start is the corner itself, so la is 0 and the call becomes a
    // plain line to the corner.
    if (cairo_has_current_point(cr_)) cairo_get_current_point(cr_, &x0, &y0);
    const double ax = x0 - corner.x, ay = y0 - corner.y;   // towards the start
    const double bx = end.x - corner.x, by = end.y - corner.y;  // towards the end
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    const double turn = ax * by - ay * bx;
    // Falls back to a line for a non-positive radius, a zero-length leg, or legs so nearly
    // collinear that no circle of this radius touches both.
    if (radius <= 0 || la == 0 || lb == 0 || std::fabs(turn) < 1e-12 * la * lb) {
        cairo_line_to(cr_, corner.x, corner.y);
        return;
    }
    const double ux = ax / la, uy = ay / la, vx = bx / lb, vy = by / lb;
    const double halfAngle = std::acos(std::clamp(ux * vx + uy * vy, -1.0, 1.0)) / 2;
    // Example: start (0,10), corner (0,0), end (10,0), radius 2 gives a 45° half angle, along 2,
    // toCenter 2√2, center (2,2), tangent points (0,2) and (2,0), and turn -100, so cairo_arc
    // sweeps from π to 3π/2 through the short arc.
    const double along = radius / std::tan(halfAngle);      // corner to either tangent point
    const double toCenter = radius / std::sin(halfAngle);
    const double bisX = ux + vx, bisY = uy + vy, bisLength = std::hypot(bisX, bisY);
    const double cx = corner.x + bisX / bisLength * toCenter, cy = corner.y + bisY / bisLength * toCenter;
    const double t1x = corner.x + ux * along, t1y = corner.y + uy * along;
    const double t2x = corner.x + vx * along, t2y = corner.y + vy * along;
    cairo_line_to(cr_, t1x, t1y);
    // Angles from the center to each tangent point; the direction chosen below makes the arc take
    // the short way round.
    const double from = std::atan2(t1y - cy, t1x - cx), to = std::atan2(t2y - cy, t2x - cx);
    // The path turns clockwise on screen (y down) when the legs travelled, corner - start
    // and end - corner, have a positive cross product, which is -turn.
    if (turn < 0)
        cairo_arc(cr_, cx, cy, radius, from, to);
    else
        cairo_arc_negative(cr_, cx, cy, radius, from, to);
}
void Context::addRect(const Rect& r) { cairo_rectangle(cr_, r.x, r.y, r.width, r.height); }
void Context::addRoundedRect(const Rect& r, double radius) {
    // The radius is clamped to half the smaller side; a non-positive result, including from a
    // negative size, becomes a plain rectangle.
    radius = std::min({radius, r.width / 2, r.height / 2});
    if (radius <= 0) return addRect(r);
    // A new sub-path keeps the first arc from being joined by a line to the existing current
    // point.
    cairo_new_sub_path(cr_);
    // Corners are traced top-right, bottom-right, bottom-left, top-left, and each arc is joined to
    // the previous one by a straight side.
    cairo_arc(cr_, r.maxX() - radius, r.y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr_, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr_, r.x + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr_, r.x + radius, r.y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}
void Context::addEllipse(const Rect& r) {
    // An empty rect adds nothing, which also keeps the scale below from being zero.
    if (r.isEmpty()) return;
    // The save and restore cover only the transform: the path is not part of cairo's saved state,
    // so the unit circle stays stretched into the ellipse while later drawing keeps the old
    // matrix.
    cairo_save(cr_);
    cairo_translate(cr_, r.midX(), r.midY());
    cairo_scale(cr_, r.width / 2, r.height / 2);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_);
}
void Context::closePath() { cairo_close_path(cr_); }

void Context::setSource(const Color& c) {
    // The paint alpha is the product of both alphas, so a 0.5 color under alpha_ 0.4 paints at
    // 0.2.
    cairo_set_source_rgba(cr_, c.red(), c.green(), c.blue(), c.alpha() * alpha_);
}
void Context::fillPath() {
    setSource(fill_);
    cairo_fill(cr_);
}
void Context::strokePath() {
    setSource(stroke_);
    cairo_stroke(cr_);
}
void Context::fillAndStrokePath() {
    setSource(fill_);
    // Preserving the path lets the stroke follow the same outline, drawn after so it lies over the
    // fill.
    cairo_fill_preserve(cr_);
    setSource(stroke_);
    cairo_stroke(cr_);
}
// The clip intersects with the current one and consumes the path; restore() to an earlier save()
// brings back the wider clip.
void Context::clip() { cairo_clip(cr_); }

void Context::fillRect(const Rect& r) {
    beginPath();
    addRect(r);
    fillPath();
}
void Context::strokeRect(const Rect& r) {
    beginPath();
    addRect(r);
    strokePath();
}
void Context::fillEllipse(const Rect& r) {
    beginPath();
    addEllipse(r);
    fillPath();
}
void Context::clearRect(const Rect& r) {
    cairo_save(cr_);
    // CLEAR makes the area transparent regardless of source or alpha_; the save and restore keep
    // the operator change local.
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    cairo_fill(cr_);
    cairo_restore(cr_);
}
void Context::clipToRect(const Rect& r) {
    beginPath();
    addRect(r);
    cairo_clip(cr_);
}

void Context::drawLinearGradient(const std::vector<GradientStop>& stops, Point start, Point end) {
    // The pattern is painted across the whole clip, not a path, so callers clip first to confine
    // it.
    cairo_pattern_t* p = withStops(cairo_pattern_create_linear(start.x, start.y, end.x, end.y), stops);
    cairo_set_source(cr_, p);
    cairo_paint_with_alpha(cr_, alpha_);
    // cairo_set_source holds its own reference, so dropping this one leaves the source in use
    // until it is replaced.
    cairo_pattern_destroy(p);
}

void Context::drawRadialGradient(const std::vector<GradientStop>& stops, Point center, double startRadius,
                                 double endRadius) {
    // Both circles share the center, so the stops run outward from startRadius to endRadius.
    cairo_pattern_t* p =
        withStops(cairo_pattern_create_radial(center.x, center.y, startRadius, center.x, center.y, endRadius), stops);
    cairo_set_source(cr_, p);
    cairo_paint_with_alpha(cr_, alpha_);
    cairo_pattern_destroy(p);
}

void Context::drawImage(const Image& image, const Rect& r, double alpha) { drawImageIn(image, r, alpha, false); }

void Context::drawImageOnWholePixels(const Image& image, const Rect& r, double alpha) {
    drawImageIn(image, r, alpha, true);
}

// Returns the device-pixel box of r only when the matrix just scales positively and translates.
// Without snap each edge must already be within 1e-6 of an integer; with snap edges are rounded.
// Example: xx 2, x0 0.5, r.x 1.25, width 3 gives edges 3 and 9, so left 3, width 6.
std::optional<PixelBox> wholePixelBox(const cairo_matrix_t& m, const Rect& r, bool snap) {
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return std::nullopt;
    const double edges[] = {m.xx * r.x + m.x0, m.yy * r.y + m.y0, m.xx * (r.x + r.width) + m.x0,
                            m.yy * (r.y + r.height) + m.y0};
    int whole[4];
    for (int i = 0; i < 4; ++i) {
        const double nearest = std::round(edges[i]);
        if (!snap && std::fabs(edges[i] - nearest) > 1e-6) return std::nullopt;
        // The negated test also rejects NaN, and the bound keeps the int conversion in range.
        if (!(std::fabs(nearest) <= 1e9)) return std::nullopt;
        whole[i] = int(nearest);
    }
    return PixelBox{whole[0], whole[1], whole[2] - whole[0], whole[3] - whole[1]};
}

void Context::drawImageIn(const Image& image, const Rect& r, double alpha, bool snap) {
    // Also keeps the scale in the fallback from dividing by zero.
    if (r.isEmpty() || image.pixelWidth() == 0 || image.pixelHeight() == 0) return;
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    if (const std::optional<PixelBox> box = wholePixelBox(m, r, snap)) {
        // markerPixels_ is only tried at full opacity; if its paint returns false, drawing
        // continues normally.
        if (markerPixels_ && alpha * alpha_ >= 1 && markerPixels_->paint(image, *box)) return;
        cairo_surface_t* source = image.surfaceAtPixelSize(box->width, box->height);
        if (!source) return;   // less than a pixel
        // A copy at whole pixels: no filter runs, however often the picture is drawn.
        cairo_save(cr_);
        // The box is in device pixels, so identity places the source surface 1:1 at the box
        // origin.
        cairo_identity_matrix(cr_);
        cairo_set_source_surface(cr_, source, box->left, box->top);
        cairo_rectangle(cr_, box->left, box->top, box->width, box->height);
        // fill has no alpha argument, so partial opacity clips to the box and paints with the
        // combined alpha instead.
        if (alpha * alpha_ >= 1) {
            cairo_fill(cr_);
        } else {
            cairo_clip(cr_);
            cairo_paint_with_alpha(cr_, alpha * alpha_);
        }
        cairo_restore(cr_);
        cairo_surface_destroy(source);
        return;
    }
    // Fallback for rotated, skewed, flipped or off-grid targets: image pixels are scaled into r,
    // filtered, and clipped to the image bounds in image space.
    cairo_save(cr_);
    cairo_translate(cr_, r.x, r.y);
    cairo_scale(cr_, r.width / image.pixelWidth(), r.height / image.pixelHeight());
    cairo_set_source_surface(cr_, image.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    // PAD repeats edge pixels so filtering does not blend transparency into the borders.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr_, 0, 0, image.pixelWidth(), image.pixelHeight());
    cairo_clip(cr_);
    cairo_paint_with_alpha(cr_, alpha * alpha_);
    cairo_restore(cr_);
}

void Context::drawText(std::string_view utf8, const Rect& r, const Font& font, const Color& color,
                       TextAlignment alignment, int maxLines, LineBreakMode lineBreak) {
    if (utf8.empty()) return;
    cairo_save(cr_);
    pango_text::prepareContext(cr_);
    // The width is at least 1 point so the layout always has a positive width; r.height does not
    // limit the output here.
    PangoLayout* layout = pango_text::makeLayout(cr_, utf8, font, {std::max(r.width, 1.0), maxLines, lineBreak},
                                                 alignment);
    cairo_move_to(cr_, r.x, r.y);
    // The color goes through setSource, so alpha_ applies to the text.
    setSource(color);
    pango_cairo_show_layout(cr_, layout);
    g_object_unref(layout);
    cairo_restore(cr_);
}

namespace {

PangoAttribute* spanning(PangoAttribute* attribute, const AttributedString::Run& run) {
    // Pango reads these as byte offsets into the layout's UTF-8 text, so run location and length
    // must be in bytes.
    attribute->start_index = unsigned(run.location);
    attribute->end_index = unsigned(run.location + run.length);
    return attribute;
}

// Maps 0..1 to Pango's 16-bit range after clamping: 0.5 gives 32767.5, rounded to 32768.
uint16_t pangoChannel(double component) { return uint16_t(std::lround(std::clamp(component, 0.0, 1.0) * 65535)); }

void addRunAttributes(PangoAttrList* list, const AttributedString::Run& run) {
    const Font& f = run.font;
    pango_attr_list_insert(list, spanning(pango_attr_family_new(f.drawingFamilies().c_str()), run));
    pango_attr_list_insert(list, spanning(pango_attr_weight_new(f.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL), run));
    // Sizes are in Pango units, so 12 points becomes 12 × 1024 = 12288.
    pango_attr_list_insert(list, spanning(pango_attr_size_new_absolute(int(std::lround(f.pointSize() * PANGO_SCALE))), run));
    const Color& c = run.color;
    pango_attr_list_insert(
        list, spanning(pango_attr_foreground_new(pangoChannel(c.red()), pangoChannel(c.green()), pangoChannel(c.blue())), run));
    // Alpha is a separate attribute because the foreground attribute carries RGB only.
    pango_attr_list_insert(list, spanning(pango_attr_foreground_alpha_new(pangoChannel(c.alpha())), run));
}

// The bottom, in points from the layout's top, of the last line that ends within `height`.
double bottomOfWholeLines(PangoLayout* layout, double height) {
    // Walks lines top to bottom and stops at the first whose logical bottom passes height; with
    // 15-point lines and height 40 the bottoms are 15, 30, 45, so it returns 30, and 0 if even the
    // first line is too tall.
    double bottom = 0;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        const double lineBottom = double(logical.y + logical.height) / PANGO_SCALE;
        if (lineBottom > height + 1e-6) break;
        bottom = lineBottom;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return bottom;
}

}  // namespace

void Context::drawAttributedText(const AttributedString& text, const Rect& frame) {
    if (text.string().empty()) return;
    cairo_save(cr_);
    pango_text::prepareContext(cr_);
    // The base font wraps by word with no line limit; the runs then override font and color over
    // their ranges.
    PangoLayout* layout = pango_text::makeLayout(cr_, text.string(), text.baseFont(),
                                                 {std::max(frame.width, 1.0), 0, LineBreakMode::WordWrap},
                                                 TextAlignment::Left);
    // Over the attributes every layout has.
    PangoAttrList* list = pango_attr_list_copy(pango_layout_get_attributes(layout));
    for (const AttributedString::Run& run : text.runs()) addRunAttributes(list, run);
    // The layout takes its own reference to the list, so this one is released right after.
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);

    // The clip ends at the last whole line, hiding any partly fitting line entirely; if no line
    // fits, nothing shows.
    cairo_rectangle(cr_, frame.x, frame.y, frame.width, bottomOfWholeLines(layout, frame.height));
    cairo_clip(cr_);
    cairo_move_to(cr_, frame.x, frame.y);
    setSource(text.baseColor());
    pango_cairo_show_layout(cr_, layout);
    g_object_unref(layout);
    cairo_restore(cr_);
}

}  // namespace ui
