// A laid-out page as it is drawn: its picture and the pictures it shows that had come by the
// time it was made. Immutable once made (but for the one verdict below), so the drawing worker
// draws it while the main thread lays the page out again; each layout, and each change of the
// pictures a layout shows, makes a new one, of a later generation (the picture shared).
#pragma once

#include <cairo.h>

#include <atomic>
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
    // `plain`: drawn plainly from the start (an earlier drawing of the same layout was).
    PageDrawing(std::shared_ptr<const PagePicture> picture, const std::vector<std::string>& images,
                const ImageFound& found, bool plain = false);
    PageDrawing(const PageDrawing&) = delete;
    PageDrawing& operator=(const PageDrawing&) = delete;

    // Later layouts have later ones; no two drawings share one.
    uint64_t generation() const { return generation_; }
    size_t paintCount() const { return picture_->paintCount(); }
    // The picture it draws, which later drawings of the same layout share.
    const std::shared_ptr<const PagePicture>& picture() const { return picture_; }

    // Readies the page to be drawn a part at a time (PagePicture::index). One thread at a time:
    // the drawing worker's, for every drawing that shares the picture.
    void index() const { picture_->index(); }

    using Form = PagePicture::Form;
    // Draws the part of the page inside `area` (page coordinates) in `form`; false when `stopped`
    // answered true first. One thread at a time.
    bool draw(cairo_t* cr, const Rect& area, const std::function<bool()>& stopped = {}, Form form = Form::Whole) const;

    // Whether the page is drawn plainly (PagePicture::Form): once a part of it cost more to draw
    // than a tile may, all of it is, so that its tiles agree. Any thread.
    bool isPlain() const { return plain_; }
    // True for the call that made it plain.
    bool drawPlainly() const { return !plain_.exchange(true); }

private:
    const std::shared_ptr<const PagePicture> picture_;
    // By address; each its own reference to the decoded pixels, which never change.
    std::unordered_map<std::string, ImagePtr> images_;
    const uint64_t generation_;
    mutable std::atomic<bool> plain_;
};

}  // namespace ui::web
