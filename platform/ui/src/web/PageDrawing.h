// A laid-out page as it is drawn: its picture and the pictures it shows that had come by the
// time it was laid out. Immutable once made, so the drawing worker draws it while the main thread
// lays the page out again; each layout makes a new one, of a later generation.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <foundation/Url.h>

#include "ui/Geometry.h"
#include "ui/Image.h"
#include "web/layout/PagePicture.h"

namespace ui::web {

class PageDrawing {
public:
    // The picture at an address, or null while it has not come.
    using ImageFound = std::function<const Image*(const foundation::Url& url)>;

    // `images`: the addresses of the pictures the page asks for; those `found` has are drawn.
    PageDrawing(PagePicture picture, const std::vector<std::string>& images, const ImageFound& found);
    PageDrawing(const PageDrawing&) = delete;
    PageDrawing& operator=(const PageDrawing&) = delete;

    // Later layouts have later ones; no two drawings share one.
    uint64_t generation() const { return generation_; }
    size_t paintCount() const { return picture_.paintCount(); }

    // Draws the part of the page inside `area` (page coordinates); false when `stopped` answered
    // true first. One thread at a time.
    bool draw(cairo_t* cr, const Rect& area, const std::function<bool()>& stopped = {}) const;

private:
    const PagePicture picture_;
    // By address; each its own reference to the decoded pixels, which never change.
    std::unordered_map<std::string, ImagePtr> images_;
    const uint64_t generation_;
};

}  // namespace ui::web
