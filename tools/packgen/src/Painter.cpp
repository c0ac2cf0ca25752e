/*
 * Paints each drawn image with cairo onto an ARGB32 surface and encodes it. paintImage picks a
 * painter by name through paintWith. Every painter reads its settings from a Brush, which removes
 * each attribute it hands out so that done() can report any left unread. With the mip-atlas
 * attribute only level 0 is painted and each smaller level is derived from the one above by
 * halving. The caller's error string is shared by Brush and the painters and keeps the first
 * message; the output is JPEG when the first name ends in .jpeg or .jpg, PNG otherwise.
 */
#include "Painter.h"

#include <cairo.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>

#include "PngWriter.h"

namespace packgen {

namespace {

// Channels as cairo takes them, each from 0 to 1.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

// Red is the lowest byte and alpha the highest: 0xFF0000FF unpacks to r = 1, g = b = 0, a = 1.
Rgba unpack(uint32_t colour) {
    return {(colour & 0xFF) / 255.0, (colour >> 8 & 0xFF) / 255.0, (colour >> 16 & 0xFF) / 255.0,
            (colour >> 24 & 0xFF) / 255.0};
}

void source(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// The painter's attributes, each read once; anything not read is reported.
class Brush {
public:
    // Takes its own copy of the attributes, which the getters consume; error_ is the caller's
    // string, so every message lands there.
    Brush(std::map<std::string, std::string> attributes, std::string& error)
        : attributes_(std::move(attributes)), error_(error) {}

    Rgba colour(const char* key, uint32_t fallback) {
        uint32_t packed = fallback;
        const auto it = attributes_.find(key);
        if (it != attributes_.end()) {
            // The attribute is removed whether or not it parses, and only the first message is
            // kept.
            if (!parseColour(it->second, packed) && error_.empty()) error_ = std::string(key) + " must be a colour";
            attributes_.erase(it);
        }
        return unpack(packed);
    }
    double number(const char* key, double fallback) {
        const auto it = attributes_.find(key);
        if (it == attributes_.end()) return fallback;
        char* end = nullptr;
        // Trailing text after a number is an error, but an empty value reads as 0 without one,
        // since strtod then stops at the terminator.
        const double value = std::strtod(it->second.c_str(), &end);
        if (*end != '\0' && error_.empty()) error_ = std::string(key) + " must be a number";
        attributes_.erase(it);
        return value;
    }
    std::string word(const char* key, const char* fallback) {
        const auto it = attributes_.find(key);
        if (it == attributes_.end()) return fallback;
        // The value is not checked here; callers compare it themselves.
        std::string value = it->second;
        attributes_.erase(it);
        return value;
    }
    bool done() {
        // Names only the first leftover in the map's sorted order, and only when nothing failed
        // before; it also fails for painter errors, which share error_.
        if (error_.empty() && !attributes_.empty()) error_ = "unknown attribute \"" + attributes_.begin()->first + "\"";
        return error_.empty();
    }

private:
    std::map<std::string, std::string> attributes_;
    std::string& error_;
};

void paintFill(cairo_t* cr, int, int, Brush& b) {
    // Without a colour attribute the fallback 0 paints fully transparent.
    source(cr, b.colour("colour", 0));
    cairo_paint(cr);
}

// The map's background: a plain colour under thin grid lines.
void paintGrid(cairo_t* cr, int w, int h, Brush& b) {
    source(cr, b.colour("fill", 0xFFF0F2F5));
    cairo_paint(cr);
    const double step = b.number("step", 16);
    source(cr, b.colour("line", 0xFFE0E4E8));
    cairo_set_line_width(cr, 1);
    // Lines sit on half-pixel centres so each 1-wide line covers exactly one pixel column or row.
    // A step below 1 draws no lines, which keeps a zero or negative step from looping forever.
    for (double x = 0.5; step >= 1 && x < w; x += step) {
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, h);
    }
    for (double y = 0.5; step >= 1 && y < h; y += step) {
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, w, y);
    }
    // All grid lines go out in a single stroke.
    cairo_stroke(cr);
}

// A road body across the image's width (u runs across a ribbon): edges in their own
// colour, the outermost column half covered so that the ribbon's sides are smooth.
void paintRibbon(cairo_t* cr, int w, int h, Brush& b) {
    const Rgba fill = b.colour("fill", 0xFFFFFFFF), edge = b.colour("edge", 0xFFFFFFFF);
    // Truncated to whole columns.
    const int edgeWidth = int(b.number("edge-width", 0));
    for (int x = 0; x < w; ++x) {
        // Example: w = 8 and edge-width 2 make columns 0, 1, 6 and 7 edge, with 0 and 7 at half
        // alpha; columns 2 to 5 are fill.
        const bool onEdge = x < edgeWidth || x >= w - edgeWidth;
        Rgba c = onEdge ? edge : fill;
        if (x == 0 || x == w - 1) c.a *= 0.5;
        source(cr, c);
        cairo_rectangle(cr, x, 0, 1, h);
        cairo_fill(cr);
    }
}

// Railway ties: bars across the image, repeated along a line.
void paintTies(cairo_t* cr, int w, int h, Brush& b) {
    source(cr, b.colour("line", 0xFF808080));
    const double bar = b.number("bar", 2);
    // Centred vertically: h = 8 and bar = 2 cover y 3 to 5, that is rows 3 and 4.
    cairo_rectangle(cr, 0, (h - bar) / 2, w, bar);
    cairo_fill(cr);
}

// A stretchable plate for names: a rounded rectangle with a border.
void roundedRectangle(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A new sub-path keeps any earlier point from being joined on; the corner arcs then run
    // clockwise from the top right.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void paintShield(cairo_t* cr, int w, int h, Brush& b) {
    const double border = b.number("border-width", 2);
    // Inset by half the border so the stroke, centred on the path, ends at the image edge: w = 40
    // and border 2 put the path at x 1 to 39 and the stroke at 0 to 40.
    roundedRectangle(cr, border / 2, border / 2, w - border, h - border, b.number("radius", 4));
    source(cr, b.colour("fill", 0xFF2E7D32));
    // fill_preserve keeps the path for the border stroke that follows.
    cairo_fill_preserve(cr);
    source(cr, b.colour("border", 0xFFFFFFFF));
    cairo_set_line_width(cr, border);
    cairo_stroke(cr);
}

// The pictogram of a place in a unit square (0-1), stroked or filled in its colour.
using Mark = std::function<void(cairo_t*)>;
// Built once on first use; each mark draws in a unit square that paintBadge scales up, in the
// source colour already set.
const std::map<std::string, Mark>& marks() {
    static const std::map<std::string, Mark> kMarks = {
        {"none", [](cairo_t*) {}},
        {"cross", [](cairo_t* cr) {  // hospital
             cairo_rectangle(cr, 0.4, 0.2, 0.2, 0.6);
             cairo_rectangle(cr, 0.2, 0.4, 0.6, 0.2);
             cairo_fill(cr);
         }},
        {"coin", [](cairo_t* cr) {  // bank
             cairo_set_line_width(cr, 0.1);
             cairo_arc(cr, 0.5, 0.5, 0.28, 0, 2 * M_PI);
             cairo_stroke(cr);
             cairo_move_to(cr, 0.5, 0.3);
             cairo_line_to(cr, 0.5, 0.7);
             cairo_stroke(cr);
         }},
        {"book", [](cairo_t* cr) {  // school
             cairo_rectangle(cr, 0.2, 0.3, 0.27, 0.4);
             cairo_rectangle(cr, 0.53, 0.3, 0.27, 0.4);
             cairo_fill(cr);
         }},
        {"bed", [](cairo_t* cr) {  // hotel
             cairo_rectangle(cr, 0.2, 0.5, 0.6, 0.15);
             cairo_rectangle(cr, 0.2, 0.3, 0.1, 0.45);
             cairo_rectangle(cr, 0.35, 0.38, 0.2, 0.1);
             cairo_fill(cr);
         }},
        {"bowl", [](cairo_t* cr) {  // restaurant
             cairo_arc(cr, 0.5, 0.45, 0.3, 0, M_PI);
             cairo_close_path(cr);
             cairo_fill(cr);
             cairo_rectangle(cr, 0.3, 0.25, 0.05, 0.15);
             cairo_rectangle(cr, 0.45, 0.22, 0.05, 0.18);
             cairo_fill(cr);
         }},
        {"cart", [](cairo_t* cr) {  // supermarket
             cairo_set_line_width(cr, 0.08);
             cairo_move_to(cr, 0.18, 0.28);
             cairo_line_to(cr, 0.3, 0.28);
             cairo_line_to(cr, 0.38, 0.6);
             cairo_line_to(cr, 0.75, 0.6);
             cairo_line_to(cr, 0.8, 0.38);
             cairo_line_to(cr, 0.33, 0.38);
             cairo_stroke(cr);
             cairo_arc(cr, 0.42, 0.74, 0.07, 0, 2 * M_PI);
             cairo_arc(cr, 0.7, 0.74, 0.07, 0, 2 * M_PI);
             cairo_fill(cr);
         }},
        {"m", [](cairo_t* cr) {  // subway
             cairo_set_line_width(cr, 0.1);
             cairo_move_to(cr, 0.25, 0.75);
             cairo_line_to(cr, 0.25, 0.25);
             cairo_line_to(cr, 0.5, 0.55);
             cairo_line_to(cr, 0.75, 0.25);
             cairo_line_to(cr, 0.75, 0.75);
             cairo_stroke(cr);
         }},
        {"train", [](cairo_t* cr) {  // station
             roundedRectangle(cr, 0.3, 0.2, 0.4, 0.45, 0.08);
             cairo_fill(cr);
             cairo_set_line_width(cr, 0.07);
             cairo_move_to(cr, 0.3, 0.8);
             cairo_line_to(cr, 0.4, 0.65);
             cairo_move_to(cr, 0.7, 0.8);
             cairo_line_to(cr, 0.6, 0.65);
             cairo_stroke(cr);
         }},
        {"star", [](cairo_t* cr) {  // city hall, landmarks
             // Ten points alternate between radius 0.36 and 0.16, 36 degrees apart starting at the
             // top; the first line_to, with no current point, acts as a move.
             for (int i = 0; i < 10; ++i) {
                 const double r = i % 2 ? 0.16 : 0.36, a = -M_PI / 2 + i * M_PI / 5;
                 cairo_line_to(cr, 0.5 + r * std::cos(a), 0.52 + r * std::sin(a));
             }
             cairo_close_path(cr);
             cairo_fill(cr);
         }},
        {"bag", [](cairo_t* cr) {  // mall
             cairo_rectangle(cr, 0.25, 0.4, 0.5, 0.38);
             cairo_fill(cr);
             cairo_set_line_width(cr, 0.07);
             cairo_arc(cr, 0.5, 0.4, 0.14, M_PI, 2 * M_PI);
             cairo_stroke(cr);
         }},
        {"ring", [](cairo_t* cr) {  // stadium
             cairo_set_line_width(cr, 0.1);
             // The circle is pathed under a squashed scale to make an ellipse, but stroked after
             // the restore so the line has the same width all round.
             cairo_save(cr);
             cairo_translate(cr, 0.5, 0.5);
             cairo_scale(cr, 1.0, 0.65);
             cairo_arc(cr, 0, 0, 0.3, 0, 2 * M_PI);
             cairo_restore(cr);
             cairo_stroke(cr);
         }},
        {"dot", [](cairo_t* cr) {
             cairo_arc(cr, 0.5, 0.5, 0.18, 0, 2 * M_PI);
             cairo_fill(cr);
         }},
    };
    return kMarks;
}

// A place's icon: a shape in its colour with a border and a pictogram.
void paintBadge(cairo_t* cr, int w, int h, Brush& b, std::string& error) {
    const std::string shape = b.word("shape", "circle");
    const double border = b.number("border-width", 1.5);
    // The largest square that fits, less the border: 24 x 24 with border 1.5 gives s = 22.5 and an
    // offset of 0.75 on each side, which the stroke's outer half just fills.
    const double s = std::min(w, h) - border;
    cairo_save(cr);
    cairo_translate(cr, (w - s) / 2, (h - s) / 2);
    if (shape == "circle") {
        cairo_arc(cr, s / 2, s / 2, s / 2, 0, 2 * M_PI);
    } else if (shape == "square") {
        roundedRectangle(cr, 0, 0, s, s, s / 6);
    } else if (shape == "diamond") {
        cairo_move_to(cr, s / 2, 0);
        cairo_line_to(cr, s, s / 2);
        cairo_line_to(cr, s / 2, s);
        cairo_line_to(cr, 0, s / 2);
        cairo_close_path(cr);
    } else {
        // After a bad shape the colours below are still read, so they are not reported as unknown
        // attributes; fill and stroke then have no path to paint.
        error = "shape must be circle, square or diamond";
    }
    source(cr, b.colour("fill", 0xFF3A6EA5));
    cairo_fill_preserve(cr);
    source(cr, b.colour("border", 0xFFFFFFFF));
    cairo_set_line_width(cr, border);
    cairo_stroke(cr);
    const std::string mark = b.word("mark", "none");
    const auto found = marks().find(mark);
    if (found == marks().end() && error.empty()) error = "no mark \"" + mark + "\"";
    if (found != marks().end()) {
        // Scaling by s maps the unit square onto the badge square, so a mark's line width of 0.1
        // becomes a tenth of s.
        cairo_scale(cr, s, s);
        source(cr, b.colour("mark-colour", 0xFFFFFFFF));
        found->second(cr);
    }
    // Undoes the translation and scale together.
    cairo_restore(cr);
}

// The surface's pixels as an opaque JPEG (alpha dropped).
std::vector<uint8_t> encodeJpeg(cairo_surface_t* surface) {
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates buffer and grows it as output arrives; the bytes are copied out and the
    // buffer freed after compression is destroyed.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Quality 90 out of 100, limited to baseline JPEG tables.
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        // Cairo keeps each ARGB32 pixel as one native 32-bit word with alpha in the top byte, so
        // shifts of 16, 8 and 0 pick red, green and blue. The colour is premultiplied, so
        // transparent pixels come out black and half transparent ones darkened.
        const auto* pixel = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < w; ++x) {
            row[size_t(x) * 3] = uint8_t(pixel[x] >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(pixel[x] >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(pixel[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

namespace {

void paintWith(const std::string& painter, cairo_t* cr, int w, int h, Brush& brush, std::string& error) {
    // Each painter name maps to one function; an unknown name sets the error and paints nothing.
    if (painter == "fill") paintFill(cr, w, h, brush);
    else if (painter == "grid") paintGrid(cr, w, h, brush);
    else if (painter == "ribbon") paintRibbon(cr, w, h, brush);
    else if (painter == "ties") paintTies(cr, w, h, brush);
    else if (painter == "shield") paintShield(cr, w, h, brush);
    else if (painter == "badge") paintBadge(cr, w, h, brush, error);
    else error = "no painter \"" + painter + "\"";
}

// Level `to` of a mip atlas from level `from` above it: each pixel the mean of the (up to) 2 x 2
// pixels it shrinks, in premultiplied colour. Painting a level smaller instead would composite
// the picture's partly covered shapes one over another, and a ribbon of 32 opaque columns drawn
// 2 pixels wide would come out two-thirds opaque.
void shrinkLevel(cairo_surface_t* surface, const PixelArea& from, const PixelArea& to) {
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    auto pixel = [&](int x, int y) { return reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride)) + x; };
    for (int y = 0; y < to.height; ++y) {
        for (int x = 0; x < to.width; ++x) {
            // Clamping repeats the last column or row when the level above has an odd size.
            const int x0 = std::min(2 * x, from.width - 1), x1 = std::min(2 * x + 1, from.width - 1);
            const int y0 = std::min(2 * y, from.height - 1), y1 = std::min(2 * y + 1, from.height - 1);
            const uint32_t quad[4] = {*pixel(x0, from.y + y0), *pixel(x1, from.y + y0), *pixel(x0, from.y + y1),
                                      *pixel(x1, from.y + y1)};
            uint32_t mean = 0;
            // Each of the four bytes is averaged on its own with rounding: 255, 255, 0 and 0 give
            // (510 + 2) / 4 = 128. A sum is at most 1020 and its mean at most 255, so no byte
            // spills into the next.
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t sum = 0;
                for (uint32_t p : quad) sum += p >> shift & 0xFF;
                mean |= ((sum + 2) / 4) << shift;
            }
            *pixel(x, to.y + y) = mean;
        }
    }
}

// A mip atlas as the engine's frame textures are read: level 0 is the top half of the image,
// each further level half as wide and as high, left-aligned below the levels before it, down
// to a width of 1; every level is the one above it shrunk by half. Returns the levels' areas.
std::vector<PixelArea> paintMipAtlas(const DrawDecl& draw, cairo_t* cr, Brush& brush, std::string& error) {
    const int w0 = draw.width, h0 = draw.height / 2;
    // Counts the halvings down to width 1: width 32 gives 5 further levels, 16, 8, 4, 2 and 1
    // wide; the check below then needs h0 >> levels to be at least one pixel.
    int levels = 0;
    while ((w0 >> (levels + 1)) >= 1) ++levels;
    if ((h0 >> levels) < 1) {
        error = "a mip atlas needs a first level at least as high as it is wide";
        return {};
    }
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w0, h0);
    // The clip keeps level 0's painting out of the bottom half, where the smaller levels go.
    cairo_clip(cr);
    paintWith(draw.painter, cr, w0, h0, brush, error);
    cairo_restore(cr);
    cairo_surface_t* surface = cairo_get_target(cr);
    // Flushed before shrinkLevel touches the pixels directly, and marked dirty afterwards so cairo
    // takes in the change.
    cairo_surface_flush(surface);
    std::vector<PixelArea> areas{{0, 0, w0, h0}};
    for (int level = 1; level <= levels; ++level) {
        const PixelArea& above = areas.back();
        // A 32 x 64 draw gives level 0 at 32 x 32 on rows 0 to 31, then 16 x 16 from row 32, 8 x 8
        // from 48, 4 x 4 from 56, 2 x 2 from 60 and 1 x 1 at row 62: 63 rows in all.
        const PixelArea next{0, above.y + above.height, w0 >> level, h0 >> level};
        shrinkLevel(surface, above, next);
        areas.push_back(next);
    }
    cairo_surface_mark_dirty(surface);
    return areas;
}

}  // namespace

bool paintImage(const DrawDecl& draw, std::vector<uint8_t>& bytes, std::string& error) {
    std::map<std::string, std::string> attributes = draw.attributes;
    // Only the presence of mip-atlas matters; it is removed from a copy so Brush does not report
    // it as unknown and the draw stays unchanged.
    const bool atlas = attributes.erase("mip-atlas") > 0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, draw.width, draw.height);
    cairo_t* cr = cairo_create(surface);
    Brush brush(attributes, error);
    // Without an atlas the whole image is the single area.
    std::vector<PixelArea> areas{{0, 0, draw.width, draw.height}};
    if (atlas)
        areas = paintMipAtlas(draw, cr, brush, error);
    else
        paintWith(draw.painter, cr, draw.width, draw.height, brush, error);
    // Also false when a painter set error, since Brush shares that string.
    const bool ok = brush.done();
    // The context goes first and the surface is flushed before its pixels are read for encoding.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    bytes.clear();
    // The format follows the first name alone, so a draw needs at least one name; every other name
    // receives the same bytes.
    if (ok && (endsWith(draw.names[0], ".jpeg") || endsWith(draw.names[0], ".jpg")))
        bytes = encodeJpeg(surface);
    else if (ok)
        bytes = encodePng(surface, areas);
    cairo_surface_destroy(surface);
    // Succeeds only with no error and a non-empty encoding.
    return ok && !bytes.empty();
}

}  // namespace packgen
