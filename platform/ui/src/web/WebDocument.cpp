#include "web/WebDocument.h"

#include <litehtml/litehtml.h>

#include <cmath>
#include <cstring>

#include "web/DefaultStyleSheet.h"
#include "web/PageBounds.h"
#include "web/PlainLayout.h"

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
      document_(litehtml::document::createFromUTF8(boundedPage(html).c_str(), &container_, &sharedContext())) {}

WebDocument::~WebDocument() = default;

int WebDocument::layout(Size viewport) {
    container_.setClientSize(viewport);
    if (!document_) return 0;
    container_.settleImages();
    const int width = std::max(1, int(viewport.width));
    PageMeters& meters = container_.meters();
    meters.startLayout(true);
    document_->render(width);
    if (!meters.layoutRanOutAt) return document_->height();
    // The budget ran out, and the layout stopped there: again, with the rest plain. What comes
    // before costs what it did within the budget, the rest each box once.
    layOutPlainlyFrom(document_->root(), *meters.layoutRanOutAt);
    meters.startLayout(false);
    document_->render(width);
    return document_->height();
}

int WebDocument::height() const { return document_ ? document_->height() : 0; }

std::optional<litehtml::web_color> WebDocument::canvasColor() const {
    if (!document_ || !document_->root()) return std::nullopt;
    const litehtml::background* background = document_->root()->get_background();   // the body's, propagated
    if (!background || background->m_color.alpha == 0) return std::nullopt;
    return background->m_color;
}

void WebDocument::draw(cairo_t* cr, const Rect& clip) {
    if (!document_) return;
    const litehtml::position area(int(std::floor(clip.x)), int(std::floor(clip.y)), int(std::ceil(clip.width)) + 1,
                                  int(std::ceil(clip.height)) + 1);
    document_->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &area);
}

std::optional<LinkTap> WebDocument::click(Point point) {
    if (!document_ || !document_->root()) return std::nullopt;
    // The link is the nearest anchor around what lies under the point. (litehtml's own click
    // handling only reaches an anchor when the point is in the anchor's box but off its text.)
    const int x = int(std::lround(point.x)), y = int(std::lround(point.y));
    for (auto element = document_->root()->get_element_by_point(x, y, x, y); element; element = element->parent()) {
        const char* tag = element->get_tagName();
        if (!tag || std::strcmp(tag, "a") != 0) continue;
        const char* href = element->get_attr("href");
        if (!href) continue;
        return LinkTap{href, container_.resolve(href)};
    }
    return std::nullopt;
}

}  // namespace ui::web
