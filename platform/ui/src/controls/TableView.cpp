/*
 * Scrolling table that lays out rows in sections from a data source and delegate, recycles row
 * cells through a pool keyed by reuse identifier, and tracks row selection. reloadGeometry asks
 * once for each section's header, row and footer heights and caches their y positions in
 * sections_. needsReload_ defers this work until ensureGeometry runs from a geometry query or
 * layout. layoutSubviews first returns off-screen cells to pool_, then asks the source for cells
 * of rows that came into view, so a source that dequeues inside cellForRowAtIndexPath gets those
 * cells back. selected_ holds index paths separately from cells; inserts and deletes shift it, and
 * touches flow from touchesBegan through touchesEnded into selectFromTouch.
 */
#include "ui/TableView.h"

#include <algorithm>

namespace ui {

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::withRGB255(239, 239, 244) : Color::whiteColor());
    setAlwaysBounceVertical(true);
}

// Also registers as the scroll view's delegate and marks geometry stale, because heights and
// header views may come from the new delegate.
void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& d) {
    delegate_ = d;
    ScrollView::setDelegate(d);
    setNeedsReload();
}

// --- geometry ---

void TableView::ensureGeometry() {
    if (needsReload_) reloadGeometry();
}

void TableView::reloadGeometry() {
    needsReload_ = false;
    sections_.clear();
    auto source = dataSource();
    auto d = delegate();
    // Header and footer views from the last pass are detached and dropped; this pass builds fresh
    // ones from the delegate or the section titles.
    for (auto& [s, v] : headers_) v->removeFromSuperview();
    for (auto& [s, v] : footers_) v->removeFromSuperview();
    headers_.clear();
    footers_.clear();
    // Sections start below the table header, so every cached top is in content coordinates.
    // Example: a 100-high table header, then a section with a 22-high header and two 44-high rows,
    // gives top 100, rows at 122 and 166, and bottom 210.
    double y = tableHeader_ ? tableHeader_->frame().height : 0;
    // A negative section count is treated as zero. With no data source there are no sections, so
    // the source-> calls in the loop never run.
    const int count = source ? std::max(0, source->numberOfSectionsInTableView(*this)) : 0;
    for (int s = 0; s < count; ++s) {
        SectionGeometry g;
        g.top = y;
        std::shared_ptr<View> header = d ? d->viewForHeaderInSection(*this, s) : nullptr;
        const std::string headerTitle = source->titleForHeaderInSection(*this, s);
        // A title with no header view produces a built-in box holding a bold label, sized to the
        // current width and sectionHeaderHeight_.
        if (!header && !headerTitle.empty()) {
            auto label = std::make_shared<Label>();
            label->setText(headerTitle);
            label->setFont(Font::boldSystemFont(14));
            auto box = View::make({0, 0, bounds().width, sectionHeaderHeight_});
            box->setBackgroundColor(Color::withRGB255(247, 247, 247));
            label->setFrame({15, 0, bounds().width - 30, sectionHeaderHeight_});
            box->addSubview(label);
            header = box;
        }
        // A negative delegate height means no answer. Then the header view's frame height is used,
        // or sectionHeaderHeight_ if that frame has zero height, or 0 when there is no header.
        double hh = d ? d->heightForHeaderInSection(*this, s) : -1;
        if (hh < 0) hh = header ? (header->frame().height > 0 ? header->frame().height : sectionHeaderHeight_) : 0;
        g.headerHeight = hh;
        // Zero-height headers are not kept, so layout never places them.
        if (header && hh > 0) headers_[s] = header;
        y += hh;
        const int rows = std::max(0, source->numberOfRowsInSection(*this, s));
        for (int r = 0; r < rows; ++r) {
            double h = d ? d->heightForRowAtIndexPath(*this, {s, r}) : -1;
            // A missing or negative delegate height falls back to rowHeight_.
            if (h < 0) h = rowHeight_;
            g.rowTops.push_back(y);
            g.rowHeights.push_back(h);
            y += h;
        }
        std::shared_ptr<View> footer = d ? d->viewForFooterInSection(*this, s) : nullptr;
        double fh = d ? d->heightForFooterInSection(*this, s) : -1;
        // Footers have no default height: without a delegate height, only the footer view's own
        // frame height counts.
        if (fh < 0) fh = footer ? footer->frame().height : 0;
        g.footerHeight = fh;
        if (footer && fh > 0) footers_[s] = footer;
        y += fh;
        g.bottom = y;
        sections_.push_back(std::move(g));
    }
    if (tableFooter_) {
        const Rect f = tableFooter_->frame();
        // The table footer goes after the last section, at full width.
        tableFooter_->setFrame({0, y, bounds().width, f.height});
        y += f.height;
    }
    setContentSize({bounds().width, y});
    // Keep the offset inside the new content unless the finger holds it.
    if (!isDragging() && !isDecelerating()) {
        const Point hi = maximumContentOffset(), lo = minimumContentOffset();
        const Point now = contentOffset();
        if (now.y > hi.y || now.y < lo.y) setContentOffset({now.x, std::clamp(now.y, lo.y, hi.y)});
    }
    setNeedsLayout();
}

void TableView::boundsSizeDidChange(Size oldSize) {
    ScrollView::boundsSizeDidChange(oldSize);
    // Only a width change rebuilds, because row rects and built-in headers are sized to the width.
    // A height-only change keeps the cached geometry.
    if (oldSize.width != bounds().width) setNeedsReload();
}

// Reads sections_ as cached, so callers run ensureGeometry first to get a current answer.
bool TableView::validPath(const IndexPath& p) const {
    return p.section >= 0 && p.section < int(sections_.size()) && p.row >= 0 &&
           p.row < int(sections_[size_t(p.section)].rowTops.size());
}

int TableView::numberOfSections() {
    ensureGeometry();
    return int(sections_.size());
}

int TableView::numberOfRowsInSection(int section) {
    ensureGeometry();
    if (section < 0 || section >= int(sections_.size())) return 0;
    return int(sections_[size_t(section)].rowTops.size());
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& p) {
    ensureGeometry();
    if (!validPath(p)) return {};
    const auto& g = sections_[size_t(p.section)];
    return {0, g.rowTops[size_t(p.row)], bounds().width, g.rowHeights[size_t(p.row)]};
}

Rect TableView::rectForSection(int section) {
    ensureGeometry();
    if (section < 0 || section >= int(sections_.size())) return {};
    const auto& g = sections_[size_t(section)];
    return {0, g.top, bounds().width, g.bottom - g.top};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
    ensureGeometry();
    // Finds the section covering p.y, then upper_bound finds the last row starting at or above it.
    // A point in the header area or in the footer below the last row gives nullopt.
    for (size_t s = 0; s < sections_.size(); ++s) {
        const auto& g = sections_[s];
        if (p.y < g.top || p.y >= g.bottom) continue;
        auto it = std::upper_bound(g.rowTops.begin(), g.rowTops.end(), p.y);
        if (it == g.rowTops.begin()) return std::nullopt;
        const size_t r = size_t(it - g.rowTops.begin()) - 1;
        if (p.y < g.rowTops[r] + g.rowHeights[r]) return IndexPath{int(s), int(r)};
        return std::nullopt;
    }
    return std::nullopt;
}

// --- cells ---

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    // Takes the cell at the back of the identifier's list. An unknown identifier or an empty list
    // gives nullptr, leaving creation to the caller.
    auto it = pool_.find(identifier);
    if (it == pool_.end() || it->second.empty()) return nullptr;
    auto cell = std::move(it->second.back());
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

void TableView::recycle(const IndexPath& path, const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    cell->setHighlighted(false);
    if (auto d = delegate()) d->didEndDisplayingCell(*this, *cell, path);
    // Cells with an empty reuse identifier are dropped instead of pooled, after the delegate's
    // didEndDisplayingCell has run.
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::recycleAll() {
    // The map is moved out before recycling so visible_ is empty during the delegate callbacks;
    // clear() puts the moved-from map into a definite empty state.
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [path, cell] : cells) recycle(path, cell);
}

void TableView::reloadData() {
    recycleAll();
    // Selection is cleared along with all cells, because the old paths may not match the new data.
    selected_.clear();
    reloadGeometry();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    // Only visible cells for the given paths are recycled, and the next layout asks the source for
    // them again. Off-screen paths need nothing beyond rebuilding the geometry.
    for (const IndexPath& p : paths) {
        auto it = visible_.find(p);
        if (it == visible_.end()) continue;
        auto cell = it->second;
        visible_.erase(it);
        recycle(p, cell);
    }
    reloadGeometry();
}

// The section list is ignored: any section reload is a full reloadData, which also clears the
// selection.
void TableView::reloadSections(const std::vector<int>&, TableViewRowAnimation) { reloadData(); }

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    // Selected rows move down past the new ones.
    auto sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    // Paths are applied in ascending order against the row as already shifted, so each insert at
    // or above it counts. Example: selected row 3 with inserts at rows 1 and 3; row 1 moves it to
    // 4, then 3 is at or above 4, so it ends at 5.
    for (IndexPath& s : selected_)
        for (const IndexPath& p : sorted)
            if (p.section == s.section && p.row <= s.row) ++s.row;
    recycleAll();
    reloadGeometry();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    std::vector<IndexPath> kept;
    // Deleted selected rows are dropped. The rest move up by the number of deleted rows above them
    // in the same section: selected row 5, with rows 1 and 3 deleted, becomes row 3.
    for (IndexPath s : selected_) {
        if (std::find(paths.begin(), paths.end(), s) != paths.end()) continue;
        int shift = 0;
        for (const IndexPath& p : paths)
            if (p.section == s.section && p.row < s.row) ++shift;
        s.row -= shift;
        kept.push_back(s);
    }
    selected_ = std::move(kept);
    recycleAll();
    reloadGeometry();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    if (tableHeader_) tableHeader_->removeFromSuperview();
    tableHeader_ = std::move(view);
    if (tableHeader_) {
        const Rect f = tableHeader_->frame();
        // The header is forced to the table's width at the top. Its height is kept, and
        // reloadGeometry reads it back.
        tableHeader_->setFrame({0, 0, bounds().width, f.height});
        addSubview(tableHeader_);
    }
    setNeedsReload();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (tableFooter_) tableFooter_->removeFromSuperview();
    tableFooter_ = std::move(view);
    // The footer's frame is set later by reloadGeometry, once the sections are measured.
    if (tableFooter_) addSubview(tableFooter_);
    setNeedsReload();
}

void TableView::layoutSupplementaryViews() {
    const double w = bounds().width;
    for (auto& [s, v] : headers_) {
        // headers_ and footers_ are rebuilt together with sections_, so each key indexes a cached
        // section.
        const auto& g = sections_[size_t(s)];
        v->setFrame({0, g.top, w, g.headerHeight});
        // A view is added only when detached, which covers headers that reloadGeometry has just
        // created.
        if (v->superview() != this) addSubview(v);
    }
    for (auto& [s, v] : footers_) {
        const auto& g = sections_[size_t(s)];
        v->setFrame({0, g.bottom - g.footerHeight, w, g.footerHeight});
        if (v->superview() != this) addSubview(v);
    }
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    ensureGeometry();
    layoutSupplementaryViews();
    // Row tops are in content coordinates, so comparing them with bounds() picks out the part of
    // the content that is on screen.
    const Rect shown = bounds();
    auto source = dataSource();
    // Rows that left the screen go back to the pool first, so they can be reused at once.
    for (auto it = visible_.begin(); it != visible_.end();) {
        // Paths made invalid by a reload get an empty rect and are recycled as well.
        const Rect r = validPath(it->first) ? rectForRowAtIndexPath(it->first) : Rect{};
        if (!r.isEmpty() && r.intersects(shown)) {
            ++it;
            continue;
        }
        auto cell = it->second;
        const IndexPath path = it->first;
        it = visible_.erase(it);
        recycle(path, cell);
    }
    if (!source) return;
    auto d = delegate();
    const bool lines = separatorStyle_ != TableViewCellSeparatorStyle::None;
    for (size_t s = 0; s < sections_.size(); ++s) {
        const auto& g = sections_[s];
        // Whole sections outside the shown range are skipped before any rows are checked.
        if (g.bottom <= shown.y || g.top >= shown.maxY()) continue;
        for (size_t r = 0; r < g.rowTops.size(); ++r) {
            const Rect rect{0, g.rowTops[r], shown.width, g.rowHeights[r]};
            if (!rect.intersects(shown)) continue;
            const IndexPath path{int(s), int(r)};
            // operator[] inserts an empty slot for a new path, which the block below fills.
            auto& cell = visible_[path];
            if (!cell) {
                cell = source->cellForRowAtIndexPath(*this, path);
                // A null cell from the source is replaced by a plain cell, so every visible slot
                // holds one.
                if (!cell) cell = std::make_shared<TableViewCell>();
                cell->setSelected(std::find(selected_.begin(), selected_.end(), path) != selected_.end());
                if (d) d->willDisplayCell(*this, *cell, path);
                // Index 0 places cells behind the headers, footers and table header/footer.
                insertSubview(cell, 0);
            }
            // Frame and separator are reapplied to existing cells on every pass, so width and
            // style changes reach them.
            cell->setFrame(rect);
            cell->setSeparator(lines, separatorColor_, separatorInset_);
        }
    }
    // Headers and footers stay above the rows.
    for (auto& [s, v] : headers_) bringSubviewToFront(v.get());
    for (auto& [s, v] : footers_) bringSubviewToFront(v.get());
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& path) {
    // Runs pending layout first, so cells exist for rows that have just come into view.
    layoutIfNeeded();
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second.get();
}

std::vector<TableViewCell*> TableView::visibleCells() {
    layoutIfNeeded();
    std::vector<TableViewCell*> cells;
    for (auto& [p, c] : visible_) cells.push_back(c.get());
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    layoutIfNeeded();
    std::vector<IndexPath> paths;
    for (auto& [p, c] : visible_) paths.push_back(p);
    return paths;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) {
    // Unlike the other cell queries, this one does not lay out first; it only matches cells
    // already in visible_.
    for (auto& [p, c] : visible_)
        if (c.get() == &cell) return p;
    return std::nullopt;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position, bool animated) {
    const Rect r = rectForRowAtIndexPath(path);
    // An invalid path gives an empty rect and no scroll.
    if (r.isEmpty()) return;
    const double h = bounds().height;
    double y = contentOffset().y;
    switch (position) {
        case TableViewScrollPosition::Top: y = r.y; break;
        case TableViewScrollPosition::Middle: y = r.midY() - h / 2; break;
        case TableViewScrollPosition::Bottom: y = r.maxY() - h; break;
        // None scrolls only as far as needed. Example: a row at y 500, 44 high, in a 400-high view
        // at offset 0 needs its bottom (544) in view, so y becomes 144. A fully visible row leaves
        // y unchanged.
        case TableViewScrollPosition::None:
            if (r.y < y) y = r.y;
            else if (r.maxY() > y + h) y = r.maxY() - h;
            break;
    }
    // Clamping keeps Middle and Bottom targets for rows near either end inside the scrollable
    // range.
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

// --- selection ---

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    // Returns the smallest selected path by IndexPath ordering, not the most recently selected
    // one.
    return *std::min_element(selected_.begin(), selected_.end());
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    auto s = selected_;
    std::sort(s.begin(), s.end());
    return s;
}

void TableView::selectRowAtIndexPath(const IndexPath& path, bool animated, TableViewScrollPosition position) {
    // Geometry must be current for validPath. Out-of-range paths are ignored and the selection is
    // left untouched.
    ensureGeometry();
    if (!validPath(path)) return;
    if (!allowsMultipleSelection_) {
        // Single selection clears the look of visible selected cells before forgetting their
        // paths; no delegate calls are made here.
        for (const IndexPath& p : selected_)
            if (auto it = visible_.find(p); it != visible_.end()) it->second->setSelected(false, animated);
        selected_.clear();
    }
    // Duplicates are not added, so each path appears at most once.
    if (std::find(selected_.begin(), selected_.end(), path) == selected_.end()) selected_.push_back(path);
    if (auto it = visible_.find(path); it != visible_.end()) it->second->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(path, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& path, bool animated) {
    selected_.erase(std::remove(selected_.begin(), selected_.end(), path), selected_.end());
    if (auto it = visible_.find(path); it != visible_.end()) it->second->setSelected(false, animated);
}

void TableView::selectFromTouch(const IndexPath& touched) {
    auto d = delegate();
    std::optional<IndexPath> path = touched;
    // The delegate can redirect the selection to another row, or cancel it by returning nullopt.
    if (d) path = d->willSelectRowAtIndexPath(*this, touched);
    if (!path || !validPath(*path)) return;
    const bool already = std::find(selected_.begin(), selected_.end(), *path) != selected_.end();
    // In multi-selection, tapping a selected row toggles it off.
    if (allowsMultipleSelection_ && already) {
        deselectRowAtIndexPath(*path, false);
        if (d) d->didDeselectRowAtIndexPath(*this, *path);
        return;
    }
    if (!allowsMultipleSelection_) {
        // Copied because deselectRowAtIndexPath erases from selected_ during the loop.
        auto previous = selected_;
        for (const IndexPath& p : previous) {
            if (p == *path) continue;
            deselectRowAtIndexPath(p, false);
            if (d) d->didDeselectRowAtIndexPath(*this, p);
        }
    }
    // Scroll position None keeps the table still on a tap.
    selectRowAtIndexPath(*path, false, TableViewScrollPosition::None);
    if (d) d->didSelectRowAtIndexPath(*this, *path);
}

void TableView::touchesBegan(const TouchSet& touches, const Event&) {
    touchedRow_.reset();
    // A touch that stops a decelerating scroll neither highlights nor selects.
    if (!allowsSelection_ || touches.empty() || isDecelerating()) return;
    const auto path = indexPathForRowAtPoint(touches.front()->locationInView(this));
    if (!path) return;
    if (auto d = delegate(); d && !d->shouldHighlightRowAtIndexPath(*this, *path)) return;
    touchedRow_ = path;
    // touchedRow_ is set even for paths that are off screen; only a visible cell gets highlighted.
    if (auto it = visible_.find(*path); it != visible_.end()) it->second->setHighlighted(true);
}

void TableView::touchesMoved(const TouchSet&, const Event&) {}

void TableView::touchesEnded(const TouchSet& touches, const Event&) {
    if (!touchedRow_ || touches.empty()) return;
    const IndexPath path = *touchedRow_;
    touchedRow_.reset();
    if (auto it = visible_.find(path); it != visible_.end()) it->second->setHighlighted(false);
    // Selection happens only if the finger lifts inside the same row it went down in.
    if (indexPathForRowAtPoint(touches.front()->locationInView(this)) != path) return;
    selectFromTouch(path);
}

void TableView::touchesCancelled(const TouchSet&, const Event&) {
    if (!touchedRow_) return;
    if (auto it = visible_.find(*touchedRow_); it != visible_.end()) it->second->setHighlighted(false);
    touchedRow_.reset();
}

}  // namespace ui
