#include "web/layout/PageLayout.h"

#include <litehtml/litehtml.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "web/layout/DefaultStyleSheet.h"
#include "web/layout/HtmlContainer.h"
#include "web/layout/PageBounds.h"
#include "web/layout/PageElement.h"
#include "web/layout/TableGrid.h"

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

bool isLink(const litehtml::element& element) {
    const char* tag = element.get_tagName();
    return tag && std::strcmp(tag, "a") == 0 && element.get_attr("href");
}

// The areas that take a click for each link: the boxes of what its anchor holds, as laid out
// (litehtml's inline anchors have no box of their own that covers their lines).
void collectLinks(const litehtml::element::ptr& root, const HtmlContainer& container, LaidOutPage& page) {
    struct Visit {
        litehtml::element* element;
        int32_t link;   // of the anchor around it, or -1
    };
    std::vector<Visit> stack{{root.get(), -1}};   // a page nests deeper than the call stack allows
    while (!stack.empty()) {
        auto [element, link] = stack.back();
        stack.pop_back();
        if (isLink(*element)) {
            const std::string href = element->get_attr("href");
            page.links.push_back({href, container.resolve(href)});
            link = int32_t(page.links.size() - 1);
        }
        if (link >= 0) {
            const litehtml::position box = element->get_placement();
            if (box.width > 0 && box.height > 0) page.linkAreas.push_back({box, uint32_t(link)});
        }
        for (size_t i = element->get_children_count(); i-- > 0;) stack.push_back({element->get_child(int(i)).get(), link});
    }
}

}  // namespace

PageLayout::PageLayout() = default;
PageLayout::~PageLayout() { letGo(); }

void PageLayout::open(const LayoutRequest& request) {
    document_.reset();
    std::optional<foundation::Url> base;
    if (!request.base.empty()) base = foundation::Url::parse(request.base);
    container_ = std::make_unique<HtmlContainer>(std::move(base), request.plain);
    // Pictures that came before the page is parsed take their room from the start.
    container_->setImages(request.images);
    container_->setViewport(request.width, request.height, request.screenWidth, request.screenHeight);
    PageBounds bounds;
    bounds.plain = request.plain;
    const size_t tablesCut = tablesCutShort();
    document_ = litehtml::document::createFromUTF8(boundedPage(*request.html, bounds).c_str(), container_.get(),
                                                   &sharedContext());
    // A table too large to lay out lost rows: the page is made again, ending with the notice of
    // a page cut short (the same rows go).
    if (tablesCutShort() != tablesCut) {
        document_.reset();
        bounds.cutShort = true;
        document_ = litehtml::document::createFromUTF8(boundedPage(*request.html, bounds).c_str(), container_.get(),
                                                       &sharedContext());
    }
    if (document_ && document_->root()) roundLineHeights(document_->root());
    page_ = request.page;
    plain_ = request.plain;
}

void PageLayout::letGo() {
    document_.reset();   // before the container it calls
    container_.reset();
    page_ = 0;
}

LaidOutPage PageLayout::layOut(const LayoutRequest& request) {
    if (!document_ || request.page != page_ || request.plain != plain_) open(request);
    LaidOutPage page;
    if (!document_) return page;
    container_->setImages(request.images);
    container_->setViewport(request.width, request.height, request.screenWidth, request.screenHeight);
    container_->settleImages();
    document_->render(std::max(1, request.width));
    page.height = std::max(0, document_->height());

    container_->recordInto(&page.picture);
    const litehtml::position whole(0, 0, std::max(1, document_->width()), std::max(1, page.height));
    document_->draw(0, 0, 0, &whole);
    container_->recordInto(nullptr);

    if (const auto& root = document_->root()) {
        const litehtml::background* background = root->get_background();   // the body's, propagated
        if (background && background->m_color.alpha != 0) page.canvas = background->m_color;
        collectLinks(root, *container_, page);
    }
    page.images = container_->requestedImages();
    page.imageBoxes = container_->imageBoxes();
    return page;
}

}  // namespace ui::web
