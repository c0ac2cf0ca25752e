// A laid-out page as it is drawn: its picture and the pictures it shows as they stood when it was
// made. Immutable once made (but for the one verdict below), so the drawing worker draws it while
// the main thread lays the page out again; each layout, and each change of the pictures a layout
// shows, makes a new one, of a later generation (the picture and the pictures shared).
#pragma once

#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/Geometry.h"
#include "ui/Image.h"
#include "web/DecodedPictures.h"
#include "web/layout/PagePicture.h"

namespace ui::web {

class PageDrawing {
public:
    // Draws the pictures among `pictures` as they stand now (none without them). `plain`: drawn
    // plainly from the start (an earlier drawing of the same layout was).
    PageDrawing(std::shared_ptr<const PagePicture> picture, std::shared_ptr<const DecodedPictures> pictures,
                bool plain = false);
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
    // Holding them as they stood: the page may give pictures back while this is drawn.
    const DecodedPictures::Seen seen_;
    const uint64_t generation_;
    mutable std::atomic<bool> plain_;
};

}  // namespace ui::web
