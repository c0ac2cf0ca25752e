// One parsed page: its litehtml document and the container that serves it,
// laid out at a width, drawn into a Cairo context and clicked at a point.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <foundation/Url.h>

#include "ui/Geometry.h"
#include "ui/WebLoader.h"
#include "web/HtmlContainer.h"

namespace litehtml {
class document;
}

namespace ui::web {

// Main thread only. Nothing in a page runs: litehtml has no script engine,
// and event attributes stay plain attributes.
class WebDocument {
public:
    // Parses `html` (UTF-8; bad bytes are replaced, NUL bytes end nothing; a page past the
    // bounds of PageBounds.h is cut down first). Images start coming
    // through `loader` as the page asks for them; `changed` runs after each
    // arrival, when the page wants a new layout.
    WebDocument(const std::string& html, std::optional<foundation::Url> base, std::shared_ptr<WebLoader> loader,
                std::function<void()> changed);
    ~WebDocument();
    WebDocument(const WebDocument&) = delete;
    WebDocument& operator=(const WebDocument&) = delete;

    // Lays the page out for a viewport; returns the page's height.
    int layout(Size viewport);
    int height() const;
    // True while an image of the page is still being fetched or decoded.
    bool isLoadingImages() const { return container_.isLoadingImages(); }
    // The colour the page's canvas is painted (the root's background, or the body's), which
    // fills the view around and below the page; none when the page sets none.
    std::optional<litehtml::web_color> canvasColor() const;
    // Draws the part of the page inside `clip` (page coordinates).
    void draw(cairo_t* cr, const Rect& clip);
    // A click at a point of the page; the link it followed, if any.
    std::optional<LinkTap> click(Point point);

private:
    HtmlContainer container_;
    std::shared_ptr<litehtml::document> document_;
};

}  // namespace ui::web
