// Drawing a page's picture, a part at a time.
#include "web/layout/PagePicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "ui/Image.h"
#include "ui/ImageSurface.h"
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

// The part of the page from (left, top) to (right, bottom) that stands within `reach`.
litehtml::position span(int64_t left, int64_t top, int64_t right, int64_t bottom, const litehtml::position& reach) {
    const auto cut = [](int64_t value, int64_t low, int64_t high) { return int(std::clamp(value, low, high)); };
    const int64_t reachRight = int64_t(reach.x) + reach.width, reachBottom = int64_t(reach.y) + reach.height;
    const int x = cut(left, reach.x, reachRight), y = cut(top, reach.y, reachBottom);
    return litehtml::position(x, y, cut(right, reach.x, reachRight) - x, cut(bottom, reach.y, reachBottom) - y);
}

litehtml::position within(const litehtml::position& box, const litehtml::position& reach) {
    return span(box.x, box.y, int64_t(box.x) + box.width, int64_t(box.y) + box.height, reach);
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

void PagePicture::index() const {
    if (bands_.empty()) indexBands();
}

// The clips a run of paints is drawn in, set once for the run. Every clip's box is a rectangle of
// Cairo's clip (exact, and cheap to keep); a rounded one's corners, only where the run reaches
// them, are a mask the run is drawn through. Cairo would otherwise work out every rounded clip
// around a paint again for each paint: a page nesting a hundred of them around its text made each
// word cost a hundred masks.
class PagePicture::ClipLayers {
public:
    // `rounded`: rounded clips cut their corners (else only their boxes clip).
    ClipLayers(cairo_t* cr, const PagePicture& picture, const litehtml::position& reach, bool rounded)
        : cr_(cr), picture_(picture), reach_(reach), rounded_(rounded) {}
    ~ClipLayers() { leaveTo(0); }
    ClipLayers(const ClipLayers&) = delete;
    ClipLayers& operator=(const ClipLayers&) = delete;

    // Starts a run of paints inside `clip` (or none: -1) that stand within `extent` (page
    // coordinates).
    void beginRun(int32_t clip, const litehtml::position& extent) {
        endRun();
        enter(clip);
        if (!rounded_) return;
        const Box region = deviceBox(extent).intersection(clipExtents());
        const bool rounded = std::any_of(entered_.begin(), entered_.end(), [&](int32_t level) {
            const Corners corners = cornersOf(picture_.clips_[size_t(level)]);
            return std::any_of(corners.boxes.begin(), corners.boxes.begin() + corners.count,
                               [&](const Box& c) { return !c.intersection(region).isEmpty(); });
        });
        if (!rounded) return;
        mask_ = cornerMask(region);
        cairo_push_group(cr_);
    }

    // Draws the run gathered for a mask through it.
    void endRun() {
        if (!mask_) return;
        cairo_pop_group_to_source(cr_);
        cairo_save(cr_);
        cairo_identity_matrix(cr_);
        cairo_mask_surface(cr_, mask_, maskX_, maskY_);
        cairo_restore(cr_);
        cairo_surface_destroy(mask_);
        mask_ = nullptr;
    }

private:
    // A rectangle in device space.
    struct Box {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        bool isEmpty() const { return x2 <= x1 || y2 <= y1; }
        Box intersection(const Box& b) const {
            return {std::max(x1, b.x1), std::max(y1, b.y1), std::min(x2, b.x2), std::min(y2, b.y2)};
        }
        Box unite(const Box& b) const { return {std::min(x1, b.x1), std::min(y1, b.y1), std::max(x2, b.x2), std::max(y2, b.y2)}; }
    };

    // Makes `clip` the innermost clip in force: leaves those not around it, enters the others.
    void enter(int32_t clip) {
        chain_.clear();
        for (; clip >= 0; clip = picture_.clips_[size_t(clip)].parent) chain_.push_back(clip);
        std::reverse(chain_.begin(), chain_.end());   // outermost first, as litehtml set them
        size_t common = 0;
        while (common < entered_.size() && common < chain_.size() && entered_[common] == chain_[common]) ++common;
        leaveTo(common);
        for (size_t k = common; k < chain_.size(); ++k) {
            cairo_save(cr_);
            const litehtml::position box = within(picture_.clips_[size_t(chain_[k])].box, reach_);
            cairo_rectangle(cr_, box.x, box.y, box.width, box.height);
            cairo_clip(cr_);
            entered_.push_back(chain_[k]);
        }
    }

    void leaveTo(size_t depth) {
        endRun();
        for (; entered_.size() > depth; entered_.pop_back()) cairo_restore(cr_);
    }

    Box deviceBox(const litehtml::position& p) const {
        Box box{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                std::numeric_limits<double>::lowest()};
        const litehtml::position cut = within(p, reach_);
        for (const auto& [px, py] : {std::pair{cut.x, cut.y}, {cut.right(), cut.y}, {cut.x, cut.bottom()}, {cut.right(), cut.bottom()}}) {
            double x = px, y = py;
            cairo_user_to_device(cr_, &x, &y);
            box = box.unite({x, y, x, y});
        }
        return box;
    }

    Box clipExtents() const {
        cairo_save(cr_);
        cairo_identity_matrix(cr_);
        Box box;
        cairo_clip_extents(cr_, &box.x1, &box.y1, &box.x2, &box.y2);
        cairo_restore(cr_);
        return box;
    }

    // Where a clip's rounded corners take from its box (device space): none for a square clip,
    // the whole box for corners that overlap.
    struct Corners {
        std::array<Box, 4> boxes;
        int count = 0;
    };
    Corners cornersOf(const Clip& clip) const {
        const litehtml::border_radiuses r = within(clip.radius);
        const litehtml::position b = within(clip.box, reach_);
        if (!(r.top_left_x || r.top_left_y || r.top_right_x || r.top_right_y || r.bottom_right_x || r.bottom_right_y ||
              r.bottom_left_x || r.bottom_left_y))
            return {};
        if (int64_t(r.top_left_x) + r.top_right_x > b.width || int64_t(r.bottom_left_x) + r.bottom_right_x > b.width ||
            int64_t(r.top_left_y) + r.bottom_left_y > b.height || int64_t(r.top_right_y) + r.bottom_right_y > b.height)
            return {{deviceBox(b)}, 1};
        return {{deviceBox({b.x, b.y, r.top_left_x, r.top_left_y}),
                 deviceBox({b.right() - r.top_right_x, b.y, r.top_right_x, r.top_right_y}),
                 deviceBox({b.right() - r.bottom_right_x, b.bottom() - r.bottom_right_y, r.bottom_right_x, r.bottom_right_y}),
                 deviceBox({b.x, b.bottom() - r.bottom_left_y, r.bottom_left_x, r.bottom_left_y})},
                4};
    }

    // Over the part in the clip: whole but for the rounded corners in `region`, cut as their
    // clips round them.
    cairo_surface_t* cornerMask(const Box& region) {
        const Box extents = clipExtents();
        maskX_ = int(std::floor(extents.x1));
        maskY_ = int(std::floor(extents.y1));
        cairo_surface_t* mask = newImageSurface(CAIRO_FORMAT_A8, std::max(1, int(std::ceil(extents.x2)) - maskX_),
                                                std::max(1, int(std::ceil(extents.y2)) - maskY_));
        cairo_t* m = cairo_create(mask);
        cairo_set_source_rgba(m, 0, 0, 0, 1);
        cairo_paint(m);
        cairo_matrix_t matrix;
        cairo_get_matrix(cr_, &matrix);
        matrix.x0 -= maskX_;
        matrix.y0 -= maskY_;
        // Each clip takes what its rounded box leaves out of its corners' part of the mask.
        cairo_set_operator(m, CAIRO_OPERATOR_DEST_IN);
        for (const int32_t level : entered_) {
            const Clip& clip = picture_.clips_[size_t(level)];
            const Corners corners = cornersOf(clip);
            for (int i = 0; i < corners.count; ++i) {
                const Box cut = corners.boxes[size_t(i)].intersection(region);
                if (cut.isEmpty()) continue;
                cairo_save(m);
                cairo_identity_matrix(m);
                cairo_rectangle(m, std::floor(cut.x1) - maskX_, std::floor(cut.y1) - maskY_,
                                std::ceil(cut.x2) - std::floor(cut.x1), std::ceil(cut.y2) - std::floor(cut.y1));
                cairo_clip(m);
                cairo_set_matrix(m, &matrix);
                roundedBoxPath(m, within(clip.box, reach_), within(clip.radius));
                cairo_fill(m);
                cairo_restore(m);
            }
        }
        cairo_destroy(m);
        return mask;
    }

    cairo_t* const cr_;
    const PagePicture& picture_;
    const litehtml::position reach_;
    const bool rounded_;
    std::vector<int32_t> entered_;   // the clips in force, outermost first: one cairo_save each
    std::vector<int32_t> chain_;
    cairo_surface_t* mask_ = nullptr;   // while a run is gathered for it
    int maskX_ = 0, maskY_ = 0;
};

bool PagePicture::draw(cairo_t* cr, const Rect& area, const ImageAt& imageAt, const std::function<bool()>& stopped,
                       Form form) const {
    if (paints_.empty() || area.isEmpty()) return true;
    index();
    const int top = int(std::floor(area.y)), bottom = int(std::ceil(area.maxY()));
    const int left = int(std::floor(area.x)), right = int(std::ceil(area.maxX()));
    const int64_t first = std::max(0, top) / bandRows_;
    const int64_t last = std::min<int64_t>(int64_t(bands_.size()) - 1, std::max(0, bottom) / bandRows_);
    const auto reaches = [&](uint32_t i) {
        const Paint& p = paints_[i];
        if (form == Form::Plain && p.kind != Kind::Text && p.kind != Kind::ListMarker) return false;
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
    ClipLayers clips(cr, *this, reach, form == Form::Whole);
    // Plainly, bullets are drawn as bullets, not the pictures that stand for them.
    const ImageAt none;
    const ImageAt& pictures = form == Form::Whole ? imageAt : none;
    for (size_t i = 0; i < reaching.size();) {
        // A run: the paints in one clip, one after the other.
        const int32_t clip = paints_[reaching[i]].clip;
        size_t end = i;
        int runLeft = INT32_MAX, runTop = INT32_MAX, runRight = INT32_MIN, runBottom = INT32_MIN;
        for (; end < reaching.size() && paints_[reaching[end]].clip == clip; ++end) {
            const Paint& p = paints_[reaching[end]];
            runLeft = std::min(runLeft, p.left), runTop = std::min(runTop, p.top);
            runRight = std::max(runRight, p.right), runBottom = std::max(runBottom, p.bottom);
        }
        clips.beginRun(clip, span(runLeft, runTop, runRight, runBottom, reach));
        for (; i < end; ++i) {
            if (stopped && stopped()) return false;
            cairo_save(cr);
            paint(cr, paints_[reaching[i]], pictures, reach);
            cairo_restore(cr);
        }
        clips.endRun();
    }
    return true;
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
