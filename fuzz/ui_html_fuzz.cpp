// The web view's page reading on arbitrary HTML: the bounds it puts on a page before the
// layout engine sees it, then the parse, the layout at a phone's width, the drawing and a tap.
// Nothing may crash, and what the bounds let through stays within them. Run it with a time
// and memory limit (-timeout=10 -rss_limit_mb=2048): a page the bounds let through must not
// hold the main thread or its memory for long.
#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "web/PageBounds.h"
#include "web/WebDocument.h"

namespace {

// Images never arrive: the page is laid out without them, as while they load.
class SilentLoader final : public ui::WebLoader {
public:
    std::shared_ptr<ui::WebFetch> fetch(const foundation::Url&, ui::WebFetchCompletion) override {
        return std::make_shared<Fetch>();
    }

private:
    struct Fetch final : ui::WebFetch {
        void cancel() override {}
    };
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string html(reinterpret_cast<const char*>(data), size);
    const ui::web::PageBounds bounds;
    if (ui::web::boundedPage(html).size() > 4 * bounds.mostBytes) std::abort();

    static const auto loader = std::make_shared<SilentLoader>();
    ui::web::WebDocument document(html, foundation::Url::parse("http://127.0.0.1/pages/a.html"), loader, [] {});
    const int height = document.layout({320, 568});
    if (height < 0) std::abort();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 568);
    cairo_t* cr = cairo_create(surface);
    document.draw(cr, {0, 0, 320, 568});
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    (void)document.canvasColor();
    (void)document.click({20, 20});
    (void)document.click({160, height / 2.0});
    return 0;
}
