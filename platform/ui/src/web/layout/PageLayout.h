// Laying pages out with litehtml, where the web view's layout process runs it: a request in, the
// page laid out and drawn into its picture out. The last page stays parsed, so that a layout of
// it again (its pictures came, the view's width changed) only lays it out.
#pragma once

#include <memory>

#include "web/layout/LayoutMessages.h"

namespace litehtml {
class document;
}

namespace ui::web {

class HtmlContainer;

// One thread only, the one that made it (Pango's font map is per thread).
class PageLayout {
public:
    PageLayout();
    ~PageLayout();
    PageLayout(const PageLayout&) = delete;
    PageLayout& operator=(const PageLayout&) = delete;

    LaidOutPage layOut(const LayoutRequest& request);
    // Lets go of the page it holds (the next layout parses its page afresh).
    void letGo();

private:
    void open(const LayoutRequest& request);

    uint64_t page_ = 0;
    bool plain_ = false;
    // The container outlives the document it serves.
    std::unique_ptr<HtmlContainer> container_;
    std::shared_ptr<litehtml::document> document_;
};

}  // namespace ui::web
