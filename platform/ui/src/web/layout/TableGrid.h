// A table's grid of cells (which cell takes which rows and columns) as litehtml lays tables out
// from it, made in time that grows with the cells. litehtml's own places each cell by looking at
// every row above it for a cell that spans down to it, so a table's grid took time that grew with
// the square of its rows: a 2 MB table of 26,000 rows spent nine seconds there alone.
#pragma once

#include <litehtml/litehtml.h>
#include <litehtml/html_tag.h>

#include <cstdint>
#include <memory>

namespace ui::web {

// litehtml pads every row of a grid to its widest, and lays out every slot: a grid holds at most
// this many slots beyond kGridSlotsPerCell for each cell it places. An ordinary table's rows are
// about as wide as one another, a row of one cell under a heading of a dozen at the most; a few
// cells spanning 1,000 columns each above a thousand rows of one cell would take 30 million.
inline constexpr int64_t kMostGridSlots = 50'000;
inline constexpr int64_t kGridSlotsPerCell = 16;

// Makes `table`'s grid into `grid` as litehtml's own making of it does (its rows and cells in the
// same order, the same cells spanning rows and columns, its captions), keeping for each column the
// last row a cell above spans down to instead of looking up every row. The rows from the first
// that would take the grid past its bound are taken out of the table (see tablesCutShort).
void makeTableGrid(litehtml::html_tag& table, std::unique_ptr<litehtml::table_grid>& grid);

// How many tables this process's grids have cut short so far: a page whose layout made it grow
// tells its reader it was cut.
size_t tablesCutShort();

// Whether an element of `display` lays its children out in a grid.
inline bool isTable(litehtml::style_display display) {
    return display == litehtml::display_table || display == litehtml::display_inline_table;
}

}  // namespace ui::web
