/*
 * Keeps a page's drawn tiles and its tile drawings in flight, given what each asker wants to see.
 * want and forget store an asker's wishes and call reconcile. reconcile works out the tiles to
 * keep, cancels drawings of tiles no longer kept, evicts drawn tiles and asks lane_ for missing
 * ones. arrived stores a finished tile and may reconcile again, and lay puts drawn tiles onto a
 * frame. drawn_, drawing_, kept_ and lays_ are shared state between these steps.
 */
#include "web/PageTiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui::web {

PageTiles::PageTiles(std::function<void()> arrived) : arrived_(std::move(arrived)) {}

// Every tile drawing still in flight is cancelled; a callback that runs afterwards finds its weak
// alive handle expired (see reconcile).
PageTiles::~PageTiles() {
    for (auto& [key, op] : drawing_) op->cancel();
}

void PageTiles::want(Asker asker, std::shared_ptr<const PageDrawing> drawing, double scale, const Rect& needed,
                     const Rect& ahead, bool draw) {
    Wants wants{std::move(drawing), scale, needed, ahead, draw};
    auto& slot = wants_[size_t(asker)];
    // A null drawing means the asker wants nothing, so its slot is cleared as forget would clear
    // it.
    if (!wants.drawing) return forget(asker);
    // Wishes equal to those already stored change nothing, so reconcile runs only when something
    // differs.
    if (slot && *slot == wants) return;
    slot = std::move(wants);
    reconcile();
}

void PageTiles::forget(Asker asker) {
    auto& slot = wants_[size_t(asker)];
    if (!slot) return;
    slot.reset();
    reconcile();
}

// Rebuilds kept_ from scratch. Every asker's needed tiles come first, marked soon, and then every
// asker's ahead tiles, so under the kMostTiles cap tiles in sight win over look-ahead. A key that
// two askers share is asked for once, by the first asker that adds it.
void PageTiles::reconcile() {
    struct Ask {
        TileKey key;
        const std::shared_ptr<const PageDrawing>* drawing;
        bool soon;
    };
    std::vector<Ask> asks;
    kept_.clear();
    const auto add = [&](const Wants& w, const Rect& area, bool soon) {
        const TileSpan span = tilesOver(area, w.scale);
        const TileSpan needed = tilesOver(w.needed, w.scale);
        std::vector<TileKey> keys;
        for (int row = span.firstRow; row < span.endRow; ++row)
            for (int column = span.firstColumn; column < span.endColumn; ++column)
                keys.push_back({w.drawing->generation(), w.scale, column, row});
        // Ahead, the rows nearest those in sight first: the page may be scrolled either way.
        const auto distance = [&](const TileKey& k) {
            // Rows before the needed span count back from its first row, rows after it count from
            // its last row, and rows inside it score 0. With needed rows 4 to 6 (firstRow 4,
            // endRow 7), row 2 scores 2, row 8 scores 8 - 6 = 2 and row 5 scores 0.
            return k.row < needed.firstRow ? needed.firstRow - k.row : std::max(0, k.row - (needed.endRow - 1));
        };
        // The sort is stable, so tiles at equal distance keep their row-major order.
        std::stable_sort(keys.begin(), keys.end(), [&](const TileKey& a, const TileKey& b) { return distance(a) < distance(b); });
        for (const TileKey& key : keys) {
            // Once kept_ holds kMostTiles keys, no further tile is kept for this want or for any
            // later one.
            if (kept_.size() >= kMostTiles) return;
            // Only a key new to kept_ becomes an ask, and only for a want that may draw. The
            // drawing pointer points into wants_, which stays unchanged until the asks are sent.
            if (kept_.insert(key).second && w.draw) asks.push_back({key, &w.drawing, soon});
        }
    };
    for (const auto& w : wants_)
        if (w) add(*w, w->needed, true);
    for (const auto& w : wants_)
        if (w) add(*w, w->ahead, false);

    // Drawings of tiles that fell out of kept_ are cancelled and forgotten before eviction and
    // before new asks go out.
    for (auto it = drawing_.begin(); it != drawing_.end();) {
        if (kept_.contains(it->first)) {
            ++it;
            continue;
        }
        it->second->cancel();
        it = drawing_.erase(it);
    }
    evict();
    // The callback holds only a weak handle, so a tile that arrives after alive_ is gone is
    // dropped instead of reaching this object.
    std::weak_ptr<bool> alive = alive_;
    for (const Ask& ask : asks) {
        // A tile that is already drawn or already in flight is not asked for again.
        if (drawn_.contains(ask.key) || drawing_.contains(ask.key)) continue;
        drawing_[ask.key] = lane_.draw(*ask.drawing, ask.key, ask.soon, [this, alive, key = ask.key](DrawnTile tile) {
            if (alive.lock()) arrived(key, std::move(tile));
        });
    }
}

void PageTiles::evict() {
    // Tiles of a drawing nobody draws from any more go at once.
    std::erase_if(drawn_, [&](const auto& entry) {
        return std::none_of(wants_.begin(), wants_.end(), [&](const auto& w) {
            return w && w->drawing->generation() == entry.first.generation && w->scale == entry.first.scale;
        });
    });
    if (drawn_.size() <= kMostTiles) return;
    // Then those laid longest ago that nobody wants now.
    std::vector<std::map<TileKey, Drawn>::iterator> spare;
    for (auto it = drawn_.begin(); it != drawn_.end(); ++it)
        if (!kept_.contains(it->first)) spare.push_back(it);
    // laidAt is the lays_ count when lay last showed the tile, so the tiles left unseen longest go
    // first until drawn_ fits.
    std::sort(spare.begin(), spare.end(), [](const auto& a, const auto& b) { return a->second.laidAt < b->second.laidAt; });
    for (size_t i = 0; i < spare.size() && drawn_.size() > kMostTiles; ++i) drawn_.erase(spare[i]);
}

void PageTiles::arrived(const TileKey& key, DrawnTile tile) {
    // A tile whose drawing is no longer in drawing_ (it was cancelled or replaced) is dropped.
    if (drawing_.erase(key) == 0) return;
    if (!tile.plain) {
        // Drawn whole while another tile of its page ran out of time: drawn again, plainly.
        const auto it = std::find_if(wants_.begin(), wants_.end(), [&](const auto& w) {
            return w && w->drawing->generation() == key.generation && w->drawing->isPlain();
        });
        // The tile is dropped, not stored. It is already out of drawing_ and not in drawn_, so
        // reconcile asks for it again from the drawing that is now plain.
        if (it != wants_.end()) return reconcile();
    }
    drawn_[key] = {std::move(tile.image), lays_, tile.plain};
    // The first plain tile of a page: those drawn whole before are drawn again.
    const size_t before = drawn_.size();
    if (tile.plain)
        std::erase_if(drawn_, [&](const auto& entry) { return entry.first.generation == key.generation && !entry.second.plain; });
    // When whole tiles were dropped, reconcile asks for them again and evicts on its way;
    // otherwise the new tile only calls for eviction.
    if (drawn_.size() != before) reconcile();
    else evict();
    if (arrived_) arrived_();
}

PageTiles::Coverage PageTiles::coverage(const PageDrawing& drawing, double scale, const Rect& area) const {
    const TileSpan span = tilesOver(area, scale);
    // drawn counts how many of the span's tiles drawn_ holds, out of span.count() in all.
    Coverage coverage{0, span.count()};
    for (int row = span.firstRow; row < span.endRow; ++row)
        for (int column = span.firstColumn; column < span.endColumn; ++column)
            coverage.drawn += drawn_.contains({drawing.generation(), scale, column, row});
    return coverage;
}

void PageTiles::lay(cairo_t* cr, const PageDrawing& drawing, double scale, const Rect& area) {
    // lays_ counts the frames laid. Each tile laid takes the new count as laidAt, which evict uses
    // to find the tiles unseen longest.
    ++lays_;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Drawn at the scale they are laid at, unturned: each tile's pixels straight onto the frame's,
    // the page's origin on a whole pixel.
    const bool straight = m.xy == 0 && m.yx == 0 && m.xx == scale && m.yy == scale;
    const double originX = std::round(m.x0), originY = std::round(m.y0);
    const TileSpan span = tilesOver(area, scale);
    for (int row = span.firstRow; row < span.endRow; ++row)
        for (int column = span.firstColumn; column < span.endColumn; ++column) {
            const auto it = drawn_.find({drawing.generation(), scale, column, row});
            if (it == drawn_.end() || !it->second.tile) continue;
            it->second.laidAt = lays_;
            cairo_surface_t* tile = it->second.tile->surface();
            cairo_save(cr);
            if (straight) {
                cairo_identity_matrix(cr);
                // Placed in device space directly: with m.x0 at 10.4, column 3 starts at 10 + 3 *
                // 256 = 778 device pixels.
                cairo_translate(cr, originX + column * kTilePixels, originY + row * kTilePixels);
            } else {
                const Rect place = areaOf(it->first);
                cairo_translate(cr, place.x, place.y);
                // Otherwise the tile sits at its page area and is shrunk by the scale, so its
                // kTilePixels pixels cover kTilePixels / scale page pixels under the frame's own
                // matrix.
                cairo_scale(cr, 1 / scale, 1 / scale);
            }
            cairo_set_source_surface(cr, tile, 0, 0);
            // Turned or scaled (a view animating), a tile's edge pixels are not blended with the
            // nothing past them; straight, its pixels are copied as they are.
            if (!straight) cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(cairo_get_source(cr), straight ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
            cairo_rectangle(cr, 0, 0, kTilePixels, kTilePixels);
            cairo_fill(cr);
            cairo_restore(cr);
        }
}

}  // namespace ui::web
