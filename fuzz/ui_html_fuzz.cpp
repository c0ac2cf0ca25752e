// The web view's page layout on arbitrary HTML, as its layout process does it: the bounds put on
// a page before the layout engine sees it, the parse, the layout at a phone's width and the
// drawing recorded; then the layout's way back as bytes, read again and drawn, and taps on it.
// Nothing may crash, and the bytes read back are the layout sent. Run it with a time and memory
// limit (-timeout=10 -rss_limit_mb=2048): the layout process ends a page that runs past its
// processor time, and this target runs what that process runs.
#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "web/layout/LayoutMessages.h"
#include "web/layout/PageLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint64_t page = 0;
    static auto* layout = new ui::web::PageLayout;
    ui::web::LayoutRequest request;
    request.page = ++page;
    request.html = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
    request.plain = size > 0 && data[0] % 2 == 1;   // as a page too costly is laid out
    request.base = "http://127.0.0.1/pages/a.html";
    request.width = request.screenWidth = 320;
    request.height = request.screenHeight = 568;
    const std::string bytes = ui::web::encode(layout->layOut(request));
    const auto read = ui::web::decodePage(bytes);
    if (!read || read->height < 0) std::abort();
    if (ui::web::encode(*read) != bytes) std::abort();

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 568);
    cairo_t* cr = cairo_create(surface);
    read->picture.draw(cr, {0, 0, 320, 568}, nullptr);
    read->picture.draw(cr, {0, read->height / 2.0, 320, 568}, nullptr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
