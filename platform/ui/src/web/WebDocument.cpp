#include "web/WebDocument.h"

#include <litehtml/litehtml.h>

#include <cmath>

#include "web/DefaultStyleSheet.h"

namespace ui::web {
namespace {

// Parsed once; every document reads the default style from it.
litehtml::context& sharedContext() {
    static auto* context = [] {
        auto* c = new litehtml::context;
        c->load_master_stylesheet(kDefaultStyleSheet);
        return c;
    }();
    return *context;
}

}  // namespace

WebDocument::WebDocument(const std::string& html, std::optional<foundation::Url> base,
                         std::shared_ptr<WebLoader> loader, std::function<void()> changed)
    : container_(std::move(base), std::move(loader), std::move(changed)),
      document_(litehtml::document::createFromUTF8(html.c_str(), &container_, &sharedContext())) {}

WebDocument::~WebDocument() = default;

int WebDocument::layout(Size viewport) {
    container_.setClientSize(viewport);
    if (!document_) return 0;
    document_->render(std::max(1, int(viewport.width)));
    return document_->height();
}

int WebDocument::height() const { return document_ ? document_->height() : 0; }

void WebDocument::draw(cairo_t* cr, const Rect& clip) {
    if (!document_) return;
    const litehtml::position area(int(std::floor(clip.x)), int(std::floor(clip.y)), int(std::ceil(clip.width)) + 1,
                                  int(std::ceil(clip.height)) + 1);
    document_->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &area);
}

std::optional<LinkTap> WebDocument::click(Point point) {
    if (!document_) return std::nullopt;
    const int x = int(std::lround(point.x)), y = int(std::lround(point.y));
    litehtml::position::vector redraw;
    document_->on_mouse_over(x, y, x, y, redraw);
    document_->on_lbutton_down(x, y, x, y, redraw);
    document_->on_lbutton_up(x, y, x, y, redraw);
    document_->on_mouse_leave(redraw);
    return container_.takeClickedLink();
}

}  // namespace ui::web
