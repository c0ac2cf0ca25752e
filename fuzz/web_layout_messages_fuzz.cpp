// The messages between the web view and its layout process, as bytes from the other side: a
// request read by the layout process, a laid-out page read by the web view a slice at a time and
// drawn. Never a read past the data, and what is read, written again, reads back the same (what
// the reader keeps within bounds, font sizes and addresses, it keeps so once).
#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "web/layout/LayoutMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (const auto request = ui::web::decodeRequest(bytes)) {
        const std::string again = ui::web::encode(*request);
        const auto reread = ui::web::decodeRequest(again);
        if (!reread || ui::web::encode(*reread) != again) std::abort();
    }

    ui::web::PageDecoder decoder(bytes);
    while (!decoder.decodeSome(7)) {
    }
    const auto page = decoder.take();
    if (!page) return 0;
    const std::string again = ui::web::encode(*page);
    const auto reread = ui::web::decodePage(again);
    if (!reread || ui::web::encode(*reread) != again) std::abort();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
    cairo_t* cr = cairo_create(surface);
    page->picture.draw(cr, {0, 0, 64, 64}, nullptr);
    page->picture.draw(cr, {-1e6, 1e3, 2e6, 1e9}, nullptr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
