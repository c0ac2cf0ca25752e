#include "ui/ImageSurface.h"

#include <climits>
#include <cstring>
#include <new>

namespace ui {
namespace {

const cairo_user_data_key_t kPixelsKey{};

void freePixels(void* pixels) { delete[] static_cast<unsigned char*>(pixels); }

}  // namespace

cairo_surface_t* newImageSurface(cairo_format_t format, int width, int height) {
    const int stride = cairo_format_stride_for_width(format, width);
    // Sizes Cairo refuses get its own error surface, and so does memory that cannot be had.
    if (width <= 0 || height <= 0 || stride <= 0 || height > INT_MAX / stride)
        return cairo_image_surface_create(format, width, height);
    const size_t bytes = size_t(stride) * size_t(height);
    // Not malloc: the compilers turn malloc and a memset after it into the calloc this avoids.
    auto* pixels = new (std::nothrow) unsigned char[bytes];
    if (!pixels) return cairo_image_surface_create(format, width, height);
    std::memset(pixels, 0, bytes);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, format, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kPixelsKey, pixels, freePixels) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        freePixels(pixels);
        return cairo_image_surface_create(format, width, height);
    }
    return surface;
}

}  // namespace ui
