// Tables inside tables, however the page makes them. litehtml lays a table's cells out again for
// each table around it, so its time doubles or more with every level: PageBounds keeps table
// tags a few deep, and this keeps tables given by style (display: table, table-cell ...) as deep.
#pragma once

#include <litehtml/litehtml.h>

#include <cstddef>

namespace ui::web {

// Below `mostDepth` tables, every table and table part in the tree under `root` is laid out as
// a block (an inline table as an inline block; columns not at all). Call once the document is
// made, before it is laid out.
void flattenDeepTables(const litehtml::element::ptr& root, size_t mostDepth);

}  // namespace ui::web
