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
    for (uint32_t i : reaching) {
        cairo_save(cr);
        applyClip(cr, paints_[i].clip);
        paint(cr, paints_[i], imageAt);
        cairo_restore(cr);
    }
}

void PagePicture::applyClip(cairo_t* cr, int32_t clip) const {
    std::vector<int32_t> chain;
    for (; clip >= 0; clip = clips_[size_t(clip)].parent) chain.push_back(clip);
    // Outermost first, as litehtml set them.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        roundedBoxPath(cr, clips_[size_t(*it)].box, clips_[size_t(*it)].radius);
        cairo_clip(cr);
    }
}

void PagePicture::paint(cairo_t* cr, const Paint& p, const ImageAt& imageAt) const {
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
            paint.clip_box = b.clipBox;
            paint.origin_box = b.originBox;
            paint.border_box = b.borderBox;
            paint.border_radius = b.radius;
            paint.image_size = b.imageSize;
            paint.position_x = b.positionX;
            paint.position_y = b.positionY;
            paint.is_root = b.isRoot;
            paintBackground(cr, paint, image(b.imageUrl));
            break;
        }
        case Kind::Borders: paintBorders(cr, borders_[p.index].borders, borders_[p.index].box); break;
        case Kind::ListMarker: {
            const MarkerPaint& m = markers_[p.index];
            paintListMarker(cr, m.type, m.color, m.box, image(m.imageUrl));
            break;
        }
    }
}

}  // namespace ui::web
