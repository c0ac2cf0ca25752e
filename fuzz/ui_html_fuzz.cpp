// The web view's page layout on arbitrary HTML, as its layout process does it: the bounds put on
// a page before the layout engine sees it, the parse, the layout at a phone's width and the
// drawing recorded; then the layout's way back as bytes, read again and drawn, and taps on it.
// Nothing may crash, and the bytes read back are the layout sent. A layout is held to the
// processor time the web view gives the page (LayoutBudget.h, this build's): one that runs past it
// ends this program as it ends the layout process, as a finding (the program would show the page
// plainly, but an ordinary page never costs so much, and a hostile one is to be bounded sooner).
// Run it with a memory limit (-rss_limit_mb=2048, the layout process's).
#include <cairo.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "web/layout/LayoutBudget.h"
#include "web/layout/LayoutDeadline.h"
#include "web/layout/LayoutMessages.h"
#include "web/layout/PageLayout.h"

namespace {

void outOfTime(int) {
    static const char kSaid[] = "ui_html_fuzz: the layout ran past the processor time the web view gives the page\n";
    [[maybe_unused]] const ssize_t said = write(2, kSaid, sizeof kSaid - 1);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint64_t page = 0;
    static auto* layout = new ui::web::PageLayout;
    static auto* deadline = new ui::web::LayoutDeadline(outOfTime);
    deadline->set(ui::web::layoutBudget().secondsFor(size));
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
    deadline->set(0);
    return 0;
}
