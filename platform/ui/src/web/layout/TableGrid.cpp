#include "web/layout/TableGrid.h"

#include <litehtml/iterators.h>
#include <litehtml/table.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace ui::web {
namespace {

// The grid's rows of cells, which litehtml keeps to itself: its one way to add a cell looks at
// every row above. The member is named through an explicit instantiation, where access is not
// checked; nothing else of the grid is reached this way.
struct GridRows {
    using Member = litehtml::table_grid::rows litehtml::table_grid::*;
};
GridRows::Member rowsOf(GridRows);
template <GridRows::Member member>
struct GridRowsAccess {
    friend GridRows::Member rowsOf(GridRows) { return member; }
};
template struct GridRowsAccess<&litehtml::table_grid::m_cells>;

size_t tablesCut = 0;

// A cell's span as litehtml reads it.
int spanOf(const litehtml::element& cell, const char* name) { return int(std::strtol(cell.get_attr(name, "1"), nullptr, 10)); }

// The most slots a row of cells takes: its cells' columns, and every column a cell above may
// span down into.
int64_t mostSlotsOf(const litehtml::element::ptr& row, size_t spannedColumns, int64_t& cells) {
    litehtml::go_inside_table inside;
    litehtml::table_cells_selector cellSelector;
    int64_t slots = int64_t(spannedColumns);
    litehtml::elements_iterator cellsOfRow(row, &inside, &cellSelector);
    for (litehtml::element::ptr cell = cellsOfRow.next(); cell; cell = cellsOfRow.next(false)) {
        slots += std::max(1, spanOf(*cell, "colspan"));
        ++cells;
    }
    return slots;
}

}  // namespace

void makeTableGrid(litehtml::html_tag& table, std::unique_ptr<litehtml::table_grid>& grid) {
    if (grid) grid->clear();
    else grid = std::make_unique<litehtml::table_grid>();
    litehtml::table_grid::rows& rows = (*grid).*rowsOf(GridRows{});

    litehtml::go_inside_table inside;
    litehtml::table_rows_selector rowSelector;
    litehtml::table_cells_selector cellSelector;
    // For each column, the last row a cell above spans down to: a cell placed there moves right.
    std::vector<int64_t> spannedThrough;
    // litehtml pads every row to the widest: the grid's slots are its rows times that width.
    int64_t widest = 0;
    int64_t cells = 0;
    std::vector<litehtml::element::ptr> left;   // the rows past the bound, from the first
    litehtml::elements_iterator rowsOfTable(table.shared_from_this(), &inside, &rowSelector);
    for (litehtml::element::ptr row = rowsOfTable.next(false); row; row = rowsOfTable.next(false)) {
        if (!left.empty()) {
            left.push_back(row);
            continue;
        }
        const int64_t width = std::max(widest, mostSlotsOf(row, spannedThrough.size(), cells));
        if (int64_t(rows.size() + 1) * width > kMostGridSlots + kGridSlotsPerCell * cells) {
            left.push_back(row);
            continue;
        }
        grid->begin_row(row);
        const int64_t at = int64_t(rows.size()) - 1;
        std::vector<litehtml::table_cell>& slots = rows.back();
        litehtml::elements_iterator cellsOfRow(row, &inside, &cellSelector);
        for (litehtml::element::ptr cell = cellsOfRow.next(); cell; cell = cellsOfRow.next(false)) {
            while (slots.size() < spannedThrough.size() && spannedThrough[slots.size()] >= at) slots.emplace_back();
            litehtml::table_cell placed;
            placed.el = cell;
            placed.colspan = spanOf(*cell, "colspan");
            placed.rowspan = spanOf(*cell, "rowspan");
            placed.borders = cell->get_borders();
            // Only the cell's own column is spanned down, as in litehtml's grid: the other
            // columns of a cell that spans both ways are left to the rows below.
            if (placed.rowspan > 1) {
                if (spannedThrough.size() <= slots.size()) spannedThrough.resize(slots.size() + 1, -1);
                spannedThrough[slots.size()] = std::max(spannedThrough[slots.size()], at + placed.rowspan - 1);
            }
            const int colspan = placed.colspan;
            slots.push_back(std::move(placed));
            for (int i = 1; i < colspan; ++i) slots.emplace_back();
        }
        widest = std::max(widest, int64_t(slots.size()));
    }
    // Rows the grid has no room for are not laid out, nor drawn.
    for (const litehtml::element::ptr& row : left)
        if (const litehtml::element::ptr parent = row->parent()) parent->removeChild(row);
    if (!left.empty()) ++tablesCut;
    for (const litehtml::element::ptr& child : table.children())
        if (child->get_display() == litehtml::display_table_caption) grid->captions().push_back(child);
    grid->finish();
}

size_t tablesCutShort() { return tablesCut; }

}  // namespace ui::web
