#include "gpu/FramebufferView.h"

#include <cairo.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gpu/Framebuffer.h"
#include "ui/Context.h"
#include "ui/ImageSurface.h"

namespace gpu {
namespace {

// Straight RGBA rows, top row first unless `bottomFirst`.
struct RgbaRows {
    const uint8_t* pixels;
    int width;
    int height;
    bool bottomFirst;
};

bool allPixelsOpaque(const uint8_t* pixels, size_t bytes) {
    for (size_t alpha = 3; alpha < bytes; alpha += 4)
        if (pixels[alpha] != 255) return false;
    return true;
}

ui::ImagePtr newSurface(cairo_format_t format, int width, int height) {
    cairo_surface_t* surface = ui::newImageSurface(format, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return ui::Image::adopt(surface, 1);
}

// Whether the frame before can be overwritten in place (no fresh pages every frame): nobody
// else holds it and it has the size asked for.
bool isReusable(const ui::ImagePtr& previous, int width, int height) {
    if (!previous || previous.use_count() != 1) return false;
    cairo_surface_t* surface = previous->surface();
    return cairo_image_surface_get_width(surface) == width && cairo_image_surface_get_height(surface) == height;
}

// The surface of `previous` when it is reusable and has the format asked for; otherwise a
// new one. Nullptr when Cairo cannot make one.
ui::ImagePtr writableSurface(ui::ImagePtr previous, cairo_format_t format, int width, int height) {
    if (isReusable(previous, width, height) && cairo_image_surface_get_format(previous->surface()) == format)
        return previous;
    return newSurface(format, width, height);
}

// One row of straight RGBA bytes as Cairo's opaque words 0xFFRRGGBB. A plain loop without
// branches, which the compiler turns into vector code: it runs over every pixel of every
// frame an opaque view shows.
void copyOpaqueRow(const uint8_t* source, uint32_t* row, int width) {
    for (int x = 0; x < width; ++x, source += 4) {
        if constexpr (std::endian::native == std::endian::little) {
            uint32_t abgr;  // the bytes R, G, B, A read as one word
            std::memcpy(&abgr, source, sizeof abgr);
            row[x] = 0xFF000000u | (abgr & 0xFFu) << 16 | (abgr & 0xFF00u) | (abgr >> 16 & 0xFFu);
        } else {
            row[x] = 0xFF000000u | uint32_t(source[0]) << 16 | uint32_t(source[1]) << 8 | source[2];
        }
    }
}

// One row as Cairo's premultiplied words 0xAARRGGBB.
void premultiplyRow(const uint8_t* source, uint32_t* row, int width) {
    for (int x = 0; x < width; ++x, source += 4) {
        const uint32_t a = source[3];
        auto premultiply = [a](uint8_t c) { return (uint32_t(c) * a + 127) / 255; };
        row[x] = a << 24 | premultiply(source[0]) << 16 | premultiply(source[1]) << 8 | premultiply(source[2]);
    }
}

using RowConversion = void (*)(const uint8_t*, uint32_t*, int);

RowConversion conversionTo(cairo_format_t format) {
    return format == CAIRO_FORMAT_RGB24 ? copyOpaqueRow : premultiplyRow;
}

// Cairo keeps premultiplied native-endian 0xAARRGGBB words. Opaque rows become an image
// without alpha, which composing copies instead of blending; the colours stay as they were
// drawn.
ui::ImagePtr toCairoImage(const RgbaRows& rows, bool opaque, ui::ImagePtr previous) {
    const cairo_format_t format = opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    ui::ImagePtr result = writableSurface(std::move(previous), format, rows.width, rows.height);
    if (!result) return nullptr;
    cairo_surface_t* surface = result->surface();
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const size_t rowBytes = size_t(rows.width) * 4;
    const RowConversion convert = conversionTo(format);
    for (int y = 0; y < rows.height; ++y) {
        const int sourceRow = rows.bottomFirst ? rows.height - 1 - y : y;
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        convert(rows.pixels + size_t(sourceRow) * rowBytes, row, rows.width);
    }
    result->pixelsWritten();
    return result;
}

// Reads the framebuffer straight into the image it is shown from (the frame before's when it
// is reusable) and converts it there, turning the rows over on the way, so no second copy of
// the frame stays between frames. Nullptr when it cannot be read.
ui::ImagePtr readFrame(const Framebuffer& framebuffer, bool opaqueView, ui::ImagePtr previous) {
    const int width = framebuffer.width(), height = framebuffer.height();
    cairo_format_t likely = opaqueView ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    // A frame mostly has the alpha of the one before.
    if (previous) likely = cairo_image_surface_get_format(previous->surface());
    ui::ImagePtr target = isReusable(previous, width, height) ? std::move(previous) : newSurface(likely, width, height);
    if (!target) return nullptr;
    cairo_surface_t* surface = target->surface();
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const size_t rowBytes = size_t(width) * 4;
    // Both formats keep 4 bytes a pixel with no padding: GL's rows fit Cairo's as they are.
    if (size_t(cairo_image_surface_get_stride(surface)) != rowBytes || !framebuffer.readPixelsBottomFirst(data))
        return nullptr;
    const bool opaque = opaqueView || allPixelsOpaque(data, rowBytes * size_t(height));
    const cairo_format_t format = opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    if (cairo_image_surface_get_format(surface) != format)  // the frame's alpha changed: another image
        return toCairoImage({data, width, height, true}, opaque, nullptr);
    // Each pair of rows, top and bottom, goes through two rows aside: converted in place, a
    // row would be read and written through aliasing pointers, which keeps the loops scalar.
    std::vector<uint8_t> aside(2 * rowBytes);
    const RowConversion convert = conversionTo(format);
    for (int top = 0, bottom = height - 1; top <= bottom; ++top, --bottom) {
        unsigned char* upper = data + size_t(top) * rowBytes;
        unsigned char* lower = data + size_t(bottom) * rowBytes;
        std::memcpy(aside.data(), upper, rowBytes);
        std::memcpy(aside.data() + rowBytes, lower, rowBytes);
        convert(aside.data() + rowBytes, reinterpret_cast<uint32_t*>(upper), width);
        if (top != bottom) convert(aside.data(), reinterpret_cast<uint32_t*>(lower), width);
    }
    target->pixelsWritten();
    return target;
}

}  // namespace

FramebufferView::FramebufferView(const ui::Rect& frame) : ui::View(frame) { setOpaque(false); }

void FramebufferView::present(const Framebuffer& framebuffer) {
    frame_ = readFrame(framebuffer, isOpaque(), std::move(frame_));  // nullptr when it cannot be read: the view clears
    setNeedsDisplay();
}

void FramebufferView::setFrameImage(const RgbaImage& image) {
    const bool whole = !image.isEmpty() && image.pixels.size() == size_t(image.width) * size_t(image.height) * 4;
    frame_ = whole ? toCairoImage({image.pixels.data(), image.width, image.height, false},
                                  isOpaque() || allPixelsOpaque(image.pixels.data(), image.pixels.size()),
                                  std::move(frame_))
                   : nullptr;
    setNeedsDisplay();
}

void FramebufferView::draw(ui::Context& context, const ui::Rect& rect) {
    ui::View::draw(context, rect);
    if (frame_) context.drawImage(*frame_, bounds());
}

}  // namespace gpu
