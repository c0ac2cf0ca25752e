// A table's grid of cells (which cell takes which rows and columns) as litehtml lays tables out
// from it, made in time that grows with the cells. litehtml's own places each cell by looking at
// every row above it for a cell that spans down to it, so a table's grid took time that grew with
// the square of its rows: a 2 MB table of 26,000 rows spent nine seconds there alone.
#pragma once

#include <litehtml/litehtml.h>
#include <litehtml/html_tag.h>

#include <memory>

namespace ui::web {

// Makes `table`'s grid into `grid` as litehtml's own making of it does (its rows and cells in the
// same order, the same cells spanning rows and columns, its captions), keeping for each column the
// last row a cell above spans down to instead of looking up every row.
void makeTableGrid(litehtml::html_tag& table, std::unique_ptr<litehtml::table_grid>& grid);

// Whether an element of `display` lays its children out in a grid.
inline bool isTable(litehtml::style_display display) {
    return display == litehtml::display_table || display == litehtml::display_inline_table;
}

}  // namespace ui::web
