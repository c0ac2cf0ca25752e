// A laid-out page as it is drawn: its picture and the pictures it shows that had come by the
// time it was laid out. Immutable once made (but for the one verdict below), so the drawing worker
// draws it while the main thread lays the page out again; each layout makes a new one, of a later
// generation.
#pragma once

#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/Geometry.h"
#include "ui/Image.h"
#include "web/ArrivedPictures.h"
#include "web/layout/PagePicture.h"

namespace ui::web {

class PageDrawing {
public:
    // Draws the pictures among `pictures` that came before it was made (none without them).
    PageDrawing(PagePicture picture, std::shared_ptr<const ArrivedPictures> pictures);
    PageDrawing(const PageDrawing&) = delete;
    PageDrawing& operator=(const PageDrawing&) = delete;

    // Later layouts have later ones; no two drawings share one.
    uint64_t generation() const { return generation_; }
    size_t paintCount() const { return picture_.paintCount(); }

    // Readies the page to be drawn a part at a time (PagePicture::index). One thread at a time.
    void index() const { picture_.index(); }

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
    const PagePicture picture_;
    // Holding them: the page's images may let theirs go while this is drawn.
    const std::shared_ptr<const ArrivedPictures> pictures_;
    const size_t picturesSeen_;
    const uint64_t generation_;
    mutable std::atomic<bool> plain_{false};
};

}  // namespace ui::web
