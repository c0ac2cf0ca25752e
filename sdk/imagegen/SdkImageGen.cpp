// Draws the images of the SDK's bundle (pins, the callout's two halves, the logo, the user
// location's icons, the compass) into a
// folder, each at 1x ("name.png") and 2x ("name@2x.png"). Run at build time.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgb {
    double r, g, b;
};

struct Drawing {
    std::string name;
    double width, height;  // points
    std::function<void(cairo_t*, double w, double h)> draw;
};

constexpr double kBubbleBody = 33;    // the callout's body; its pointer takes the rest of 41
constexpr double kBubbleRadius = 6;
constexpr double kPointerHalf = 8;

// A pin: a round head with a light spot, and a needle down to the point it stands on.
void drawPin(cairo_t* cr, double w, double h, Rgb colour) {
    const double r = w / 2 - 1;
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, w / 2, 2 * r);
    cairo_line_to(cr, w / 2, h);
    cairo_stroke(cr);
    cairo_arc(cr, w / 2, r + 1, r, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_arc(cr, w / 2 - r / 3, r * 0.7, r / 3, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
    cairo_fill(cr);
}

// One half of the callout: rounded on its outer side, half the pointer on its inner side.
void drawBubbleHalf(cairo_t* cr, double w, double, bool left, double shade) {
    const double r = kBubbleRadius, b = kBubbleBody;
    cairo_save(cr);
    if (!left) {  // the right half is the left one mirrored
        cairo_translate(cr, w, 0);
        cairo_scale(cr, -1, 1);
    }
    cairo_new_path(cr);
    cairo_move_to(cr, w + 1, 0.5);
    cairo_line_to(cr, r + 0.5, 0.5);
    cairo_arc_negative(cr, r + 0.5, r + 0.5, r, -M_PI / 2, M_PI);
    cairo_line_to(cr, 0.5, b - r - 0.5);
    cairo_arc_negative(cr, r + 0.5, b - r - 0.5, r, M_PI, M_PI / 2);
    cairo_line_to(cr, w - kPointerHalf, b - 0.5);
    cairo_line_to(cr, w + 1, b + kPointerHalf - 0.5);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, shade, shade, shade);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// A filled disc with a ring around it.
void drawDot(cairo_t* cr, double w, double h, Rgb fill, Rgb ring) {
    cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 1.5, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, fill.r, fill.g, fill.b);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgb(cr, ring.r, ring.g, ring.b);
    cairo_stroke(cr);
}

// A needle: red half to the north, grey half to the south.
void drawNeedle(cairo_t* cr, double w, double h) {
    for (int half = 0; half < 2; ++half) {
        cairo_move_to(cr, w / 2, half == 0 ? 1 : h - 1);
        cairo_line_to(cr, w / 2 - 4, h / 2);
        cairo_line_to(cr, w / 2 + 4, h / 2);
        cairo_close_path(cr);
        if (half == 0)
            cairo_set_source_rgb(cr, 0.89, 0.14, 0.15);
        else
            cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
        cairo_fill(cr);
    }
}

// A phone seen from above, its screen lit or dim.
void drawPhone(cairo_t* cr, double w, double h, double light) {
    cairo_rectangle(cr, 2, 1, w - 4, h - 2);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.22);
    cairo_fill(cr);
    cairo_rectangle(cr, 4, 5, w - 8, h - 12);
    cairo_set_source_rgb(cr, 0.3 * light, 0.6 * light, 0.95 * light);
    cairo_fill(cr);
}

std::vector<Drawing> catalogue() {
    const auto pin = [](Rgb colour) {
        return [colour](cairo_t* cr, double w, double h) { drawPin(cr, w, h, colour); };
    };
    const auto half = [](bool left, double shade) {
        return [left, shade](cairo_t* cr, double w, double h) { drawBubbleHalf(cr, w, h, left, shade); };
    };
    return {
        {"pin_red", 16, 32, pin({0.89, 0.14, 0.15})},
        {"pin_green", 16, 32, pin({0.2, 0.7, 0.25})},
        {"pin_purple", 16, 32, pin({0.55, 0.25, 0.7})},
        {"icon_paopao_middle_left", 20, 41, half(true, 1.0)},
        {"icon_paopao_middle_left_highlighted", 20, 41, half(true, 0.85)},
        {"icon_paopao_middle_right", 20, 41, half(false, 1.0)},
        {"icon_paopao_middle_right_highlighted", 20, 41, half(false, 0.85)},
        {"tavinmap_logo", 40, 14,
         [](cairo_t* cr, double w, double h) {
             // A small mark drawn without text (no font is needed at build time): a road
             // under a pin on a translucent tile.
             cairo_new_path(cr);
             cairo_arc(cr, 4, 4, 3, M_PI, 1.5 * M_PI);
             cairo_arc(cr, w - 4, 4, 3, 1.5 * M_PI, 2 * M_PI);
             cairo_arc(cr, w - 4, h - 4, 3, 0, 0.5 * M_PI);
             cairo_arc(cr, 4, h - 4, 3, 0.5 * M_PI, M_PI);
             cairo_close_path(cr);
             cairo_set_source_rgba(cr, 0.25, 0.25, 0.25, 0.6);
             cairo_fill(cr);
             cairo_set_source_rgb(cr, 1, 1, 1);
             cairo_set_line_width(cr, 2);
             cairo_move_to(cr, 4, h - 4);
             cairo_curve_to(cr, w / 3, 2, 2 * w / 3, h - 2, w - 4, 4);
             cairo_stroke(cr);
             cairo_arc(cr, w / 2, h / 2 - 1, 3, 0, 2 * M_PI);
             cairo_set_source_rgb(cr, 0.89, 0.14, 0.15);
             cairo_fill(cr);
         }},
        {"icon_center_point", 20, 20,
         [](cairo_t* cr, double w, double h) { drawDot(cr, w, h, {0.16, 0.5, 0.95}, {1, 1, 1}); }},
        {"qorin_icon_location_fixed", 24, 24,
         [](cairo_t* cr, double w, double h) {
             drawDot(cr, w, h, {0.16, 0.5, 0.95}, {1, 1, 1});
             // The way the user faces.
             cairo_move_to(cr, w / 2, 3);
             cairo_line_to(cr, w / 2 - 4, h / 2);
             cairo_line_to(cr, w / 2 + 4, h / 2);
             cairo_close_path(cr);
             cairo_set_source_rgb(cr, 1, 1, 1);
             cairo_fill(cr);
         }},
        {"icon_cellphone", 24, 40, [](cairo_t* cr, double w, double h) { drawPhone(cr, w, h, 1.0); }},
        {"icon_cellphone2", 24, 40, [](cairo_t* cr, double w, double h) { drawPhone(cr, w, h, 0.7); }},
        {"direction_wheel", 16, 16,
         [](cairo_t* cr, double w, double h) {
             cairo_arc(cr, w / 2, h / 2, w / 2 - 1.5, 0, 2 * M_PI);
             cairo_set_line_width(cr, 1.5);
             cairo_set_source_rgb(cr, 1, 1, 1);
             cairo_stroke(cr);
             drawNeedle(cr, w, h);
         }},
        {"icon_compass_background", 39, 39,
         [](cairo_t* cr, double w, double h) { drawDot(cr, w, h, {1, 1, 1}, {0.7, 0.7, 0.7}); }},
        {"icon_compass", 12, 30, drawNeedle},
    };
}

bool writePng(const Drawing& d, int scale, const std::filesystem::path& file) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(d.width * scale), int(d.height * scale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    d.draw(cr, d.width, d.height);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const Drawing& d : catalogue())
        for (int scale : {1, 2}) {
            const auto file = folder / (d.name + (scale == 2 ? "@2x.png" : ".png"));
            if (!writePng(d, scale, file)) {
                std::fprintf(stderr, "cannot write %s\n", file.c_str());
                return 1;
            }
        }
    // Lets the leak check of a sanitized build see the font caches the logo's text filled as freed.
    cairo_debug_reset_static_data();
    return 0;
}
