#include "gpu/FramebufferView.h"

#include <cairo.h>

#include <cstring>

#include "gpu/Framebuffer.h"
#include "ui/Context.h"

namespace gpu {
namespace {

// Cairo keeps premultiplied native-endian 0xAARRGGBB words; the read-back is
// straight RGBA bytes.
ui::ImagePtr toCairoImage(const RgbaImage& image) {
    if (image.isEmpty() || image.pixels.size() != size_t(image.width) * size_t(image.height) * 4) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < image.width; ++x) {
            const RgbaPixel p = image.at(x, y);
            auto premultiply = [a = uint32_t(p.a)](uint8_t c) { return (uint32_t(c) * a + 127) / 255; };
            row[x] = uint32_t(p.a) << 24 | premultiply(p.r) << 16 | premultiply(p.g) << 8 | premultiply(p.b);
        }
    }
    cairo_surface_mark_dirty(surface);
    return ui::Image::adopt(surface, 1);
}

}  // namespace

FramebufferView::FramebufferView(const ui::Rect& frame) : ui::View(frame) {}

void FramebufferView::present(const Framebuffer& framebuffer) { setFrameImage(framebuffer.readPixels()); }

void FramebufferView::setFrameImage(const RgbaImage& image) {
    frame_ = toCairoImage(image);
    setNeedsDisplay();
}

void FramebufferView::draw(ui::Context& context, const ui::Rect& rect) {
    ui::View::draw(context, rect);
    if (frame_) context.drawImage(*frame_, bounds());
}

}  // namespace gpu
