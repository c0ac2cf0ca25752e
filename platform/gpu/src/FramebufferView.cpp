#include "gpu/FramebufferView.h"

#include <cairo.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "gpu/Framebuffer.h"
#include "ui/Context.h"

namespace gpu {
namespace {

bool allPixelsOpaque(const RgbaImage& image) {
    for (size_t alpha = 3; alpha < image.pixels.size(); alpha += 4)
        if (image.pixels[alpha] != 255) return false;
    return true;
}

// The surface of `previous` when nobody else holds it and it has the size and format
// asked for (the frame before, overwritten in place: no fresh pages every frame);
// otherwise a new one. Nullptr when Cairo cannot make one.
ui::ImagePtr writableSurface(ui::ImagePtr previous, cairo_format_t format, int width, int height) {
    if (previous && previous.use_count() == 1) {
        cairo_surface_t* surface = previous->surface();
        if (cairo_image_surface_get_format(surface) == format && cairo_image_surface_get_width(surface) == width &&
            cairo_image_surface_get_height(surface) == height)
            return previous;
    }
    cairo_surface_t* surface = cairo_image_surface_create(format, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return ui::Image::adopt(surface, 1);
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

// Cairo keeps premultiplied native-endian 0xAARRGGBB words; the read-back is
// straight RGBA bytes, top row first unless `bottomFirst`. The frame of an opaque view,
// or one whose pixels are all opaque, becomes an image without alpha, which composing
// copies instead of blending; the colours stay as they were drawn.
ui::ImagePtr toCairoImage(const RgbaImage& image, bool bottomFirst, bool opaqueView, ui::ImagePtr previous) {
    if (image.isEmpty() || image.pixels.size() != size_t(image.width) * size_t(image.height) * 4) return nullptr;
    const bool opaque = opaqueView || allPixelsOpaque(image);
    const cairo_format_t format = opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    ui::ImagePtr result = writableSurface(std::move(previous), format, image.width, image.height);
    if (!result) return nullptr;
    cairo_surface_t* surface = result->surface();
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y) {
        const int sourceRow = bottomFirst ? image.height - 1 - y : y;
        const uint8_t* source = &image.pixels[size_t(sourceRow) * size_t(image.width) * 4];
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        (opaque ? copyOpaqueRow : premultiplyRow)(source, row, image.width);
    }
    cairo_surface_mark_dirty(surface);
    return result;
}

}  // namespace

FramebufferView::FramebufferView(const ui::Rect& frame) : ui::View(frame) { setOpaque(false); }

void FramebufferView::present(const Framebuffer& framebuffer) {
    (void)framebuffer.readPixelsBottomFirst(readBack_);  // empty when it cannot be read: the view clears
    showFrame(readBack_, true);
}

void FramebufferView::setFrameImage(const RgbaImage& image) { showFrame(image, false); }

void FramebufferView::showFrame(const RgbaImage& image, bool bottomFirst) {
    frame_ = toCairoImage(image, bottomFirst, isOpaque(), std::move(frame_));
    setNeedsDisplay();
}

void FramebufferView::draw(ui::Context& context, const ui::Rect& rect) {
    ui::View::draw(context, rect);
    if (frame_) context.drawImage(*frame_, bounds());
}

}  // namespace gpu
