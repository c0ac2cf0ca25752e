// Draws every image resource of the application into a folder, each at 1x ("name.png") and 2x
// ("name@2x.png"); "add" and "dec" are JPEGs as their names in the code say. The icon font goes
// into its "fonts" folder. Run at build time.
#include <cstddef>
#include <cstdio>   // jpeglib.h needs size_t and FILE declared first

#include <cairo.h>
#include <jpeglib.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Artwork.h"
#include "IconFont.h"

namespace imagegen {
namespace {

// Picks both the writer and the file extension in render; a drawing's names never carry an
// extension.
enum class Format { Png, Jpeg };

// One image resource: the stem it is written under, its size in points, and a closure that paints
// it at that size.
struct Drawing {
    std::string name;
    // Sizes may be fractional; render rounds the pixel size up, so the 12.5 x 7.5 arrow becomes 13
    // x 8 pixels at 1x and 25 x 15 at 2x.
    double width, height;   // points
    // Called with the point size, not the pixel size, because render has already scaled the
    // context.
    std::function<void(cairo_t*, double w, double h)> draw;
    // Only "add" and "dec" set Jpeg; every other entry keeps this default.
    Format format = Format::Png;
};

const Rgb kWhite{1, 1, 1};
const Rgb kRed = rgb255(226, 36, 39);
const Rgb kOrange = rgb255(240, 130, 30);
const Rgb kGrey = rgb255(150, 150, 150);
const Rgb kIconGrey = rgb255(110, 110, 110);
const Rgb kBlue = rgb255(30, 136, 229);

// Everything the screens ask for by name. Names given with ".png" or ".jpg" in the code are
// found through their stems.
std::vector<Drawing> catalogue() {
    // Wraps a shape function that takes a colour into the draw signature by capturing the function
    // pointer and colour in the closure, so one shape serves several entries (white and
    // highlighted play buttons, say).
    const auto icon = [](void (*shape)(cairo_t*, double, double, Rgb), Rgb colour) {
        return [shape, colour](cairo_t* cr, double w, double h) { shape(cr, w, h, colour); };
    };
    // The same for buttons: the face colour and pressed state are fixed per entry.
    const auto pushButton = [](Rgb face, bool pressed) {
        return [face, pressed](cairo_t* cr, double w, double h) { button(cr, w, h, face, pressed); };
    };
    const auto field = [](cairo_t* cr, double w, double h) { textField(cr, w, h); };
    const auto solidBar = [](Rgb face) { return [face](cairo_t* cr, double w, double h) { bar(cr, w, h, face); }; };
    // The paper plane is drawn after the button so it lands on top of the red face; swapping the
    // two calls would hide it.
    const auto publish = [](bool pressed) {
        return [pressed](cairo_t* cr, double w, double h) {
            button(cr, w, h, kRed, pressed);
            paperPlane(cr, w, h, kWhite);
        };
    };

    // Files are written in this order, and two entries with the same name would write the same
    // path, the later one replacing the earlier.
    std::vector<Drawing> all = {
        // the red header of every screen
        {"后退_图标", 19, 19, icon(backChevron, kWhite)},
        {"搜索_图标", 21, 21, icon(magnifier, kWhite)},
        {"设置_图标", 21, 21, icon(menuLines, kWhite)},
        {"目录_图标", 19, 19, icon(contentsList, kWhite)},
        {"点赞_图标", 19, 19, [](cairo_t* cr, double w, double h) { heart(cr, w, h, kWhite, false); }},
        {"已赞_图标", 19, 19, [](cairo_t* cr, double w, double h) { heart(cr, w, h, kWhite, true); }},
        {"评论_图标", 19, 19, icon(speechBubble, kWhite)},
        {"three_dimensional_date_select_icon", 21, 21, icon(calendar, kWhite)},
        // the failure alert
        {"alert标题背景", 300, 40, [](cairo_t* cr, double w, double h) { panel(cr, w, h, kRed, 8, true, false); }},
        {"alert背景", 300, 190,
         [](cairo_t* cr, double w, double h) { panel(cr, w, h, rgb255(252, 248, 242), 8, false, true); }},
        // lists, filters and the tree menu
        {"筛选图标", 19, 19, icon(funnel, kIconGrey)},
        {"筛选_选中", 15, 15, [](cairo_t* cr, double w, double h) { tick(cr, w, h, true); }},
        {"筛选_未选", 15, 15, [](cairo_t* cr, double w, double h) { tick(cr, w, h, false); }},
        {"滑动_箭头", 28, 39, [](cairo_t* cr, double w, double h) { handleArrow(cr, w, h); }},
        {"展开箭头", 12.5, 7.5, [](cairo_t* cr, double w, double h) { triangle(cr, w, h, kIconGrey, true); }},
        {"收缩箭头", 7.5, 12.5, [](cairo_t* cr, double w, double h) { triangle(cr, w, h, kIconGrey, false); }},
        {"Vemla人物库_图标", 19, 19, icon(person, kBlue)},
        {"赞_图标", 15, 13, [](cairo_t* cr, double w, double h) { heart(cr, w, h, kRed, true); }},
        // pull-to-refresh and the calendar
        {"BlueArrow", 30, 55, icon(pullArrow, rgb255(87, 108, 137))},
        {"star_icon", 15, 15, icon(star, rgb255(245, 180, 20))},
        // the comment panel
        {"内容_背景", 320, 300, [](cairo_t* cr, double w, double h) { panel(cr, w, h, rgb255(248, 248, 248), 0, false, false); }},
        {"标题背景", 320, 40, solidBar(kRed)},
        {"关闭_选中背景", 36, 40, solidBar(rgb255(190, 28, 32))},
        {"关闭_图标", 16, 15, icon(cross, kWhite)},
        {"内容输入框_03新闻评论", 220, 30, field},
        {"1发表按钮", 61, 34, publish(false)},
        {"1发表按钮_选中", 61, 34, publish(true)},
        // the reader's page buttons
        {"pre", 55, 25, pushButton(rgb255(246, 238, 224), false)},
        {"preFocus", 55, 25, pushButton(rgb255(246, 238, 224), true)},
        {"next", 55, 25, pushButton(rgb255(246, 238, 224), false)},
        {"nextFocus", 55, 25, pushButton(rgb255(246, 238, 224), true)},
        // the video tool bar
        {"mp_toolbar_background", 320, 40, solidBar(rgb255(40, 40, 40))},
        {"mp_pause", 30, 30, icon(pauseBars, kWhite)},
        {"mp_pause_highlight", 30, 30, icon(pauseBars, rgb255(150, 200, 255))},
        {"mp_play", 30, 30, icon(playTriangle, kWhite)},
        {"mp_play_highlight", 30, 30, icon(playTriangle, rgb255(150, 200, 255))},
        {"mp_zoomout", 30, 30, [](cairo_t* cr, double w, double h) { zoomArrows(cr, w, h, kWhite, true); }},
        {"mp_zoomout_highlight", 30, 30,
         [](cairo_t* cr, double w, double h) { zoomArrows(cr, w, h, rgb255(150, 200, 255), true); }},
        {"mp_zoomin", 30, 30, [](cairo_t* cr, double w, double h) { zoomArrows(cr, w, h, kWhite, false); }},
        {"mp_zoomin_highlight", 30, 30,
         [](cairo_t* cr, double w, double h) { zoomArrows(cr, w, h, rgb255(150, 200, 255), false); }},
        {"mp_progress_knob", 16, 16, [](cairo_t* cr, double w, double h) { knob(cr, w, h); }},
        {"mp_progress_downloaded", 20, 8, icon(track, kGrey)},
        {"mp_progress_playing", 20, 8, icon(track, kRed)},
        // account forms
        {"输入框", 211, 35, field},
        {"意见_输入框", 300, 162, field},
        {"联系_输入框", 300, 35, field},
        {"注册_正常", 143, 40, pushButton(kRed, false)},
        {"注册_选中", 143, 40, pushButton(kRed, true)},
        {"取消_正常", 143, 40, pushButton(kGrey, false)},
        {"取消_选中", 143, 40, pushButton(kGrey, true)},
        {"提交_正常", 143, 40, pushButton(kRed, false)},
        {"提交_选中", 143, 40, pushButton(kRed, true)},
        {"登录按钮", 223, 40, pushButton(kRed, false)},
        {"登录按钮_选中", 223, 40, pushButton(kRed, true)},
        {"注册按钮", 100, 40, pushButton(kOrange, false)},
        {"注册按钮_选中", 100, 40, pushButton(kOrange, true)},
        {"显示密码", 21, 12, icon(eye, kIconGrey)},
        // the knowledge map's fold control: its size is the control's size (20 x 22)
        {"add", 20, 22, [](cairo_t* cr, double w, double h) { foldControl(cr, w, h, true); }, Format::Jpeg},
        {"dec", 20, 22, [](cairo_t* cr, double w, double h) { foldControl(cr, w, h, false); }, Format::Jpeg},
        // the footprint map
        {"弹出背景", 200, 68, [](cairo_t* cr, double w, double h) { calloutBubble(cr, w, h); }},
        {"菜单栏选中", 300, 30, solidBar(kRed)},
    };
    // The list rows' related-resources badges cycle through five colours.
    const Rgb badgeColours[] = {kRed, kOrange, rgb255(46, 160, 80), kBlue, rgb255(142, 68, 173)};
    // Names the badges by i + 1 after a literal "0": i = 0 gives "相关资源01" and i = 4 gives
    // "相关资源05".
    for (int i = 0; i < 5; ++i) {
        const Rgb face = badgeColours[i];
        all.push_back({"相关资源0" + std::to_string(i + 1), 43, 13,
                       [face](cairo_t* cr, double w, double h) { badge(cr, w, h, face); }});
    }
    return all;
}

// Turns a cairo ARGB32 surface into RGB scanlines and compresses them at quality 95. Returns false
// when the file cannot be opened, before libjpeg is touched, or when closing the file fails.
bool writeJpeg(cairo_surface_t* surface, const std::filesystem::path& file) {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    // Zero-initialised so every field is in a known state before jpeg_create_compress fills it in.
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, out);
    // Takes the surface's pixel size, so the 2x file gets twice the pixels of the 1x file.
    jpeg.image_width = static_cast<JDIMENSION>(cairo_image_surface_get_width(surface));
    jpeg.image_height = static_cast<JDIMENSION>(cairo_image_surface_get_height(surface));
    // The colour space and component count must be set before jpeg_set_defaults, which chooses its
    // defaults from them.
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 95, TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // One row buffer is reused for every scanline, since libjpeg copies each row as it is written.
    std::vector<unsigned char> row(jpeg.image_width * 3);
    while (jpeg.next_scanline < jpeg.image_height) {
        // Rows are reached through the stride, because cairo may pad a row beyond width * 4 bytes.
        // Each pixel is read as a native uint32, so the shifts pick out the channels whatever the
        // byte order: 0xFFE22427 gives the bytes 226, 36, 39 (kRed), and the alpha byte is
        // dropped.
        const auto* argb = reinterpret_cast<const uint32_t*>(pixels + jpeg.next_scanline * stride);
        for (JDIMENSION x = 0; x < jpeg.image_width; ++x) {
            // Opaque drawings only: premultiplied and straight colour are the same.
            row[x * 3] = static_cast<unsigned char>(argb[x] >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(argb[x] >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(argb[x]);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    // Finishing flushes the remaining data to the stream, so it has to come before fclose;
    // destroying the compressor frees libjpeg's memory.
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    return std::fclose(out) == 0;
}

bool render(const Drawing& drawing, int scale, const std::filesystem::path& folder) {
    const int w = static_cast<int>(std::ceil(drawing.width * scale));
    const int h = static_cast<int>(std::ceil(drawing.height * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // Scaling before drawing lets every shape work in points; the same closure then fills the
    // larger 2x surface.
    cairo_scale(cr, scale, scale);
    drawing.draw(cr, drawing.width, drawing.height);
    cairo_destroy(cr);
    // The flush has to come before writeJpeg reads the pixel data directly.
    cairo_surface_flush(surface);

    // Only scale 2 gets a suffix; any other scale writes the bare name.
    const std::string suffix = scale == 2 ? "@2x" : "";
    const std::string extension = drawing.format == Format::Jpeg ? ".jpg" : ".png";
    const std::filesystem::path file = folder / (drawing.name + suffix + extension);
    const bool written = drawing.format == Format::Jpeg
                             ? writeJpeg(surface, file)
                             : cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    // The surface is destroyed after either writer, whether the write succeeded or not.
    cairo_surface_destroy(surface);
    if (!written) std::fprintf(stderr, "imagegen: cannot write %s\n", file.c_str());
    return written;
}

}  // namespace
}  // namespace imagegen

// Takes exactly one argument, the output folder. Exits 2 on a usage error and 1 if any image or
// the font failed to write.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: imagegen OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    // The error is not checked here: a folder that cannot be made shows up as failed writes later.
    std::filesystem::create_directories(folder, error);
    bool ok = true;
    for (const auto& drawing : imagegen::catalogue())
        for (int scale : {1, 2}) ok = imagegen::render(drawing, scale, folder) && ok;
    // The font goes into the "fonts" subfolder and takes part in the exit status the same way.
    ok = imagegen::writeIconFont(folder / "fonts") && ok;
    // Releases cairo's static caches, which is only valid once every surface and context is gone,
    // as they are by this point.
    cairo_debug_reset_static_data();
    return ok ? 0 : 1;
}
