#include "web/WebPainting.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "ui/Geometry.h"
#include "ui/Image.h"
#include "web/layout/WebFont.h"

namespace ui::web {
namespace {

bool hasRadius(const litehtml::border_radiuses& r) {
    return r.top_left_x || r.top_left_y || r.top_right_x || r.top_right_y || r.bottom_right_x || r.bottom_right_y ||
           r.bottom_left_x || r.bottom_left_y;
}

bool isDrawn(const litehtml::border& side) {
    return side.width > 0 && side.style != litehtml::border_style_none &&
           side.style != litehtml::border_style_hidden && side.color.alpha > 0;
}

bool sameSide(const litehtml::border& a, const litehtml::border& b) {
    return a.width == b.width && a.style == b.style && a.color.red == b.color.red && a.color.green == b.color.green &&
           a.color.blue == b.color.blue && a.color.alpha == b.color.alpha;
}

// A part of an outline (as Cairo flattens it), and how far along the outline it starts.
struct Stretch {
    std::vector<Point> points;
    double start = 0;
};

// Where the segment from `a` to `b` crosses `box`, as fractions of it; none when it misses.
std::optional<std::pair<double, double>> crossing(Point a, Point b, const Rect& box) {
    double from = 0, to = 1;
    // Each edge of the box keeps the part of the segment on its inner side: p·t <= q.
    const auto keep = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double t = q / p;
        if (p < 0) from = std::max(from, t);
        else to = std::min(to, t);
        return from <= to;
    };
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (keep(-dx, a.x - box.x) && keep(dx, box.maxX() - a.x) && keep(-dy, a.y - box.y) && keep(dy, box.maxY() - a.y))
        return std::pair{from, to};
    return std::nullopt;
}

// The stretches of the outline `flat` (flattened, user space) inside `box`, each as long as it
// stays there.
std::vector<Stretch> stretchesIn(const cairo_path_t* flat, const Rect& box) {
    std::vector<Stretch> stretches;
    bool open = false;   // the last stretch goes on along the next segment
    double along = 0;
    Point at, subpathStart;
    const auto segment = [&](Point to) {
        const double length = std::hypot(to.x - at.x, to.y - at.y);
        if (const auto part = crossing(at, to, box)) {
            const auto point = [&](double t) { return Point{at.x + t * (to.x - at.x), at.y + t * (to.y - at.y)}; };
            if (open && part->first == 0) stretches.back().points.push_back(point(part->second));
            else stretches.push_back({{point(part->first), point(part->second)}, along + part->first * length});
            open = part->second == 1;
        } else {
            open = false;
        }
        along += length;
        at = to;
    };
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        const cairo_path_data_t& item = flat->data[i];
        switch (item.header.type) {
            case CAIRO_PATH_MOVE_TO:
                at = subpathStart = {flat->data[i + 1].point.x, flat->data[i + 1].point.y};
                open = false;
                break;
            case CAIRO_PATH_LINE_TO: segment({flat->data[i + 1].point.x, flat->data[i + 1].point.y}); break;
            case CAIRO_PATH_CLOSE_PATH: segment(subpathStart); break;
            case CAIRO_PATH_CURVE_TO: break;   // a flattened path has none
        }
    }
    return stretches;
}

// Fills the current path, the area of a border side (or of all four); a dashed or dotted side
// only where the dashes along its outer edge `outer` cross it: dashes three widths long, dots
// as long as the width, with gaps as long.
//
// Cairo's dasher walks an outline a dash at a time, however little of it the clip lets through: a
// page of boxes with long dotted borders made every tile cost all of their dots. Only the
// stretches of the outline near the part of the side drawn are stroked, each alone, its dashes
// where they fall along the whole outline.
void fillBorder(cairo_t* cr, const litehtml::border& side, const cairo_path_t* outer) {
    if (side.style != litehtml::border_style_dashed && side.style != litehtml::border_style_dotted) {
        cairo_fill(cr);
        return;
    }
    double x1, y1, x2, y2, cx1, cy1, cx2, cy2;
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
    const Rect drawn = Rect{x1, y1, x2 - x1, y2 - y1}.intersection({cx1, cy1, cx2 - cx1, cy2 - cy1});
    cairo_path_t* area = cairo_copy_path(cr);
    cairo_new_path(cr);
    cairo_append_path(cr, outer);
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    cairo_new_path(cr);
    // The outline within a line's width (and a pixel) of the part drawn: all of it that reaches there.
    const double reach = 2.0 * side.width + 1;
    const auto stretches = drawn.isEmpty() ? std::vector<Stretch>() : stretchesIn(flat, drawn.insetBy(-reach, -reach));
    cairo_path_destroy(flat);
    if (!stretches.empty()) {
        cairo_save(cr);
        cairo_append_path(cr, area);
        cairo_clip(cr);
        const double length = side.style == litehtml::border_style_dotted ? side.width : 3.0 * side.width;
        const double pattern[] = {length, length};
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_width(cr, 2.0 * side.width);   // centred on the edge: its inner half covers the side
        for (const Stretch& stretch : stretches) {
            cairo_move_to(cr, stretch.points.front().x, stretch.points.front().y);
            for (size_t i = 1; i < stretch.points.size(); ++i) cairo_line_to(cr, stretch.points[i].x, stretch.points[i].y);
            // Where in its pattern: Cairo steps a dash at a time to an offset it is given.
            cairo_set_dash(cr, pattern, 2, std::fmod(stretch.start, 2 * length));
            cairo_stroke(cr);
        }
        cairo_restore(cr);
    }
    cairo_path_destroy(area);
}

// A quarter ellipse from the corner's start to its end, clockwise.
void corner(cairo_t* cr, double cx, double cy, double rx, double ry, double from) {
    if (rx <= 0 || ry <= 0) {
        cairo_line_to(cr, cx + std::cos(from + M_PI / 2) * rx, cy + std::sin(from + M_PI / 2) * ry);
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, from + M_PI / 2);
    cairo_restore(cr);
}

void quad(cairo_t* cr, double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_line_to(cr, x3, y3);
    cairo_close_path(cr);
}

}  // namespace

void setSourceColor(cairo_t* cr, const litehtml::web_color& c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

void roundedBoxPath(cairo_t* cr, const litehtml::position& b, const litehtml::border_radiuses& r) {
    cairo_new_path(cr);
    if (!hasRadius(r)) {
        cairo_rectangle(cr, b.x, b.y, b.width, b.height);
        return;
    }
    const double x = b.x, y = b.y, right = b.right(), bottom = b.bottom();
    cairo_move_to(cr, x + r.top_left_x, y);
    cairo_line_to(cr, right - r.top_right_x, y);
    corner(cr, right - r.top_right_x, y + r.top_right_y, r.top_right_x, r.top_right_y, -M_PI / 2);
    cairo_line_to(cr, right, bottom - r.bottom_right_y);
    corner(cr, right - r.bottom_right_x, bottom - r.bottom_right_y, r.bottom_right_x, r.bottom_right_y, 0);
    cairo_line_to(cr, x + r.bottom_left_x, bottom);
    corner(cr, x + r.bottom_left_x, bottom - r.bottom_left_y, r.bottom_left_x, r.bottom_left_y, M_PI / 2);
    cairo_line_to(cr, x, y + r.top_left_y);
    corner(cr, x + r.top_left_x, y + r.top_left_y, r.top_left_x, r.top_left_y, M_PI);
    cairo_close_path(cr);
}

void paintBackground(cairo_t* cr, const litehtml::background_paint& bg, const Image* image) {
    roundedBoxPath(cr, bg.clip_box, bg.border_radius);
    cairo_clip(cr);
    if (bg.color.alpha > 0) {
        setSourceColor(cr, bg.color);
        cairo_paint(cr);
    }
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return;

    const double width = bg.image_size.width > 0 ? bg.image_size.width : image->size().width;
    const double height = bg.image_size.height > 0 ? bg.image_size.height : image->size().height;
    if (width <= 0 || height <= 0) return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image->surface());
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, image->pixelWidth() / width, image->pixelHeight() / height);
    cairo_matrix_translate(&m, -bg.position_x, -bg.position_y);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);

    const litehtml::position& clip = bg.clip_box;
    double x = bg.position_x, y = bg.position_y, w = width, h = height;
    switch (bg.repeat) {
        case litehtml::background_repeat_repeat: x = clip.x, y = clip.y, w = clip.width, h = clip.height; break;
        case litehtml::background_repeat_repeat_x: x = clip.x, w = clip.width; break;
        case litehtml::background_repeat_repeat_y: y = clip.y, h = clip.height; break;
        case litehtml::background_repeat_no_repeat: break;
    }
    // A single picture pads its edges out: scaled up, its border pixels would otherwise be
    // blended with the nothing around it and fade.
    cairo_pattern_set_extend(pattern, bg.repeat == litehtml::background_repeat_no_repeat ? CAIRO_EXTEND_PAD
                                                                                           : CAIRO_EXTEND_REPEAT);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

void paintBorders(cairo_t* cr, const litehtml::borders& borders, const litehtml::position& box) {
    const auto &left = borders.left, &top = borders.top, &right = borders.right, &bottom = borders.bottom;
    const double x = box.x, y = box.y, r = box.right(), b = box.bottom();

    // Alike sides with round corners: the ring between the outer and the inner outline.
    if (hasRadius(borders.radius) && sameSide(left, top) && sameSide(top, right) && sameSide(right, bottom)) {
        if (!isDrawn(top)) return;
        litehtml::border_radiuses inner = borders.radius;
        litehtml::margins widths;
        widths.left = left.width, widths.top = top.width, widths.right = right.width, widths.bottom = bottom.width;
        inner -= widths;
        litehtml::position innerBox = box;
        innerBox -= widths;
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        roundedBoxPath(cr, box, borders.radius);
        cairo_path_t* outer = cairo_copy_path(cr);
        roundedBoxPath(cr, innerBox, inner);
        cairo_append_path(cr, outer);
        setSourceColor(cr, top.color);
        fillBorder(cr, top, outer);
        cairo_path_destroy(outer);
        return;
    }
    // Each side a trapezoid, mitred into its neighbours, from its outer edge (the first two corners).
    struct Side {
        const litehtml::border& border;
        double corners[8];
    };
    const Side sides[] = {
        {top, {x, y, r, y, r - right.width, y + top.width, x + left.width, y + top.width}},
        {right, {r, y, r, b, r - right.width, b - bottom.width, r - right.width, y + top.width}},
        {bottom, {x, b, r, b, r - right.width, b - bottom.width, x + left.width, b - bottom.width}},
        {left, {x, y, x, b, x + left.width, b - bottom.width, x + left.width, y + top.width}},
    };
    for (const Side& side : sides) {
        if (!isDrawn(side.border)) continue;
        const double* c = side.corners;
        cairo_new_path(cr);
        cairo_move_to(cr, c[0], c[1]);
        cairo_line_to(cr, c[2], c[3]);
        cairo_path_t* outer = cairo_copy_path(cr);
        cairo_new_path(cr);
        quad(cr, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
        setSourceColor(cr, side.border.color);
        fillBorder(cr, side.border, outer);
        cairo_path_destroy(outer);
    }
}

void paintListMarker(cairo_t* cr, litehtml::list_style_type type, const litehtml::web_color& color,
                     const litehtml::position& p, const Image* image) {
    if (image) {
        litehtml::background_paint bg;
        bg.clip_box = bg.border_box = bg.origin_box = p;
        bg.position_x = p.x, bg.position_y = p.y;
        bg.image_size.width = p.width, bg.image_size.height = p.height;
        bg.repeat = litehtml::background_repeat_no_repeat;
        bg.color.alpha = 0;
        paintBackground(cr, bg, image);
        return;
    }
    setSourceColor(cr, color);
    switch (type) {
        case litehtml::list_style_type_disc:
        case litehtml::list_style_type_circle:
            cairo_new_path(cr);
            cairo_save(cr);
            cairo_translate(cr, p.x + p.width / 2.0, p.y + p.height / 2.0);
            cairo_scale(cr, std::max(p.width, 1) / 2.0, std::max(p.height, 1) / 2.0);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
            if (type == litehtml::list_style_type_disc) {
                cairo_fill(cr);
            } else {
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
            }
            break;
        case litehtml::list_style_type_square:
            cairo_rectangle(cr, p.x, p.y, p.width, p.height);
            cairo_fill(cr);
            break;
        default:
            break;   // numbered markers come as text
    }
}

void paintText(cairo_t* cr, WebFont& font, unsigned decoration, std::string_view text, const litehtml::web_color& color,
               const litehtml::position& box) {
    setSourceColor(cr, color);
    const double baseline = box.bottom() - font.descent();
    font.draw(cr, text, box.x, baseline);
    if (decoration == litehtml::font_decoration_none) return;
    const double thickness = font.lineThickness();
    const double width = font.width(text);
    auto line = [&](double y) { cairo_rectangle(cr, box.x, y - thickness / 2, width, thickness); };
    if (decoration & litehtml::font_decoration_underline) line(baseline + font.underlinePosition());
    if (decoration & litehtml::font_decoration_linethrough) line(baseline - font.strikethroughPosition());
    if (decoration & litehtml::font_decoration_overline) line(baseline - font.ascent());
    cairo_fill(cr);
}

}  // namespace ui::web
