// Drawing a page's picture on the main thread, a visible part at a time.
#include "web/layout/PagePicture.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "ui/Image.h"
#include "web/WebPainting.h"

namespace ui::web {
namespace {

// Rows of the page a band holds: a screen shows parts of two or three.
constexpr int kBandRows = 512;
// The most bands a page is indexed in; a taller page has taller bands.
constexpr int64_t kMostBands = 4096;
// A paint that reaches over more bands than this is looked at by every draw instead.
constexpr int64_t kMostBandsOfAPaint = 8;

// Cairo keeps coordinates in fixed point, some eight million device pixels either way, and breaks
// past them; a page may hold a box, a border or a picture a million pixels large. What is drawn
// stands at most this far outside the part drawn, which is out of sight: a paint is cut to it.
constexpr int kReach = 1 << 20;

litehtml::position within(const litehtml::position& box, const litehtml::position& reach) {
    const auto cut = [](int64_t value, int64_t low, int64_t high) { return int(std::clamp(value, low, high)); };
    const int64_t right = int64_t(reach.x) + reach.width, bottom = int64_t(reach.y) + reach.height;
    const int x = cut(box.x, reach.x, right), y = cut(box.y, reach.y, bottom);
    return litehtml::position(x, y, cut(int64_t(box.x) + box.width, reach.x, right) - x,
                              cut(int64_t(box.y) + box.height, reach.y, bottom) - y);
}

litehtml::border_radiuses within(litehtml::border_radiuses r) {
    for (int* radius : {&r.top_left_x, &r.top_left_y, &r.top_right_x, &r.top_right_y, &r.bottom_right_x,
                        &r.bottom_right_y, &r.bottom_left_x, &r.bottom_left_y})
        *radius = std::clamp(*radius, 0, kReach);
    return r;
}

litehtml::borders within(litehtml::borders b) {
    for (litehtml::border* side : {&b.left, &b.top, &b.right, &b.bottom}) side->width = std::clamp(side->width, 0, kReach);
    b.radius = within(b.radius);
    return b;
}

}  // namespace

void PagePicture::indexBands() const {
    int lowest = 0;
    for (const Paint& p : paints_) lowest = std::max(lowest, p.bottom);
    const int64_t rows = std::max<int64_t>(kBandRows, (int64_t(lowest) + kMostBands - 1) / kMostBands);
    bandRows_ = int(rows);
    bands_.assign(size_t(int64_t(lowest) / rows + 1), {});
    tall_.clear();
    for (uint32_t i = 0; i < paints_.size(); ++i) {
        const Paint& p = paints_[i];
        const int64_t first = std::max(0, p.top) / rows, last = std::max(0, p.bottom) / rows;
        if (last - first >= kMostBandsOfAPaint) {
            tall_.push_back(i);
            continue;
        }
        for (int64_t band = first; band <= last && band < int64_t(bands_.size()); ++band) bands_[size_t(band)].push_back(i);
    }
}

void PagePicture::draw(cairo_t* cr, const Rect& area, const ImageAt& imageAt) const {
    if (paints_.empty() || area.isEmpty()) return;
    if (bands_.empty()) indexBands();
    const int top = int(std::floor(area.y)), bottom = int(std::ceil(area.maxY()));
    const int left = int(std::floor(area.x)), right = int(std::ceil(area.maxX()));
    const int64_t first = std::max(0, top) / bandRows_;
    const int64_t last = std::min<int64_t>(int64_t(bands_.size()) - 1, std::max(0, bottom) / bandRows_);
    const auto reaches = [&](uint32_t i) {
        const Paint& p = paints_[i];
        return p.bottom >= top && p.top <= bottom && p.right >= left && p.left <= right;
    };
    std::vector<uint32_t> reaching;
    for (int64_t band = first; band <= last; ++band)
        std::copy_if(bands_[size_t(band)].begin(), bands_[size_t(band)].end(), std::back_inserter(reaching), reaches);
    std::copy_if(tall_.begin(), tall_.end(), std::back_inserter(reaching), reaches);
    // A paint in several bands comes once, and every paint in the order it was recorded.
    std::sort(reaching.begin(), reaching.end());
    reaching.erase(std::unique(reaching.begin(), reaching.end()), reaching.end());
    const litehtml::position reach(left - kReach, top - kReach, right - left + 2 * kReach, bottom - top + 2 * kReach);
    for (uint32_t i : reaching) {
        cairo_save(cr);
        applyClip(cr, paints_[i].clip, reach);
        paint(cr, paints_[i], imageAt, reach);
        cairo_restore(cr);
    }
}

void PagePicture::applyClip(cairo_t* cr, int32_t clip, const litehtml::position& reach) const {
    std::vector<int32_t> chain;
    for (; clip >= 0; clip = clips_[size_t(clip)].parent) chain.push_back(clip);
    // Outermost first, as litehtml set them.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        roundedBoxPath(cr, within(clips_[size_t(*it)].box, reach), within(clips_[size_t(*it)].radius));
        cairo_clip(cr);
    }
}

void PagePicture::paint(cairo_t* cr, const Paint& p, const ImageAt& imageAt, const litehtml::position& reach) const {
    auto image = [&](Bytes url) { return url.length == 0 || !imageAt ? nullptr : imageAt(std::string(bytesOf(url))); };
    switch (p.kind) {
        case Kind::Text: {
            const TextPaint& t = texts_[p.index];
            paintText(cr, *WebFont::get(t.font), t.decoration, bytesOf(t.text), t.color, t.box);
            break;
        }
        case Kind::Background: {
            const BackgroundPaint& b = backgrounds_[p.index];
            litehtml::background_paint paint;
            paint.attachment = b.attachment;
            paint.repeat = b.repeat;
            paint.color = b.color;
            paint.clip_box = within(b.clipBox, reach);
            paint.origin_box = within(b.originBox, reach);
            paint.border_box = within(b.borderBox, reach);
            paint.border_radius = within(b.radius);
            paint.image_size.width = std::clamp(b.imageSize.width, 0, kReach);
            paint.image_size.height = std::clamp(b.imageSize.height, 0, kReach);
            paint.position_x = std::clamp(b.positionX, reach.x, reach.right());
            paint.position_y = std::clamp(b.positionY, reach.y, reach.bottom());
            paint.is_root = b.isRoot;
            paintBackground(cr, paint, image(b.imageUrl));
            break;
        }
        case Kind::Borders: paintBorders(cr, within(borders_[p.index].borders), within(borders_[p.index].box, reach)); break;
        case Kind::ListMarker: {
            const MarkerPaint& m = markers_[p.index];
            paintListMarker(cr, m.type, m.color, within(m.box, reach), image(m.imageUrl));
            break;
        }
    }
}

}  // namespace ui::web
