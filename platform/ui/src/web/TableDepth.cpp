/*
 * Walks the element tree depth first on its own stack, carrying for each element how many tables
 * around it are kept and whether it lies under one too deep. From the first table met with
 * mostDepth kept tables around it, that table and every table and table part under it get a
 * block-like display, written through a member pointer to litehtml's protected display.
 */
#include "web/TableDepth.h"

#include <litehtml/html_tag.h>

#include <utility>
#include <vector>

namespace ui::web {
namespace {

// litehtml keeps an element's display in a protected member and offers no setter.
struct DisplayOf : litehtml::html_tag {
    static constexpr litehtml::style_display litehtml::html_tag::*member = &DisplayOf::m_display;
};

bool isTable(litehtml::style_display display) {
    return display == litehtml::display_table || display == litehtml::display_inline_table;
}

bool isTablePart(litehtml::style_display display) {
    switch (display) {
        case litehtml::display_table_caption: case litehtml::display_table_cell: case litehtml::display_table_column:
        case litehtml::display_table_column_group: case litehtml::display_table_footer_group:
        case litehtml::display_table_header_group: case litehtml::display_table_row:
        case litehtml::display_table_row_group: return true;
        default: return false;
    }
}

// Called only for tables and table parts, which all become blocks except inline tables and
// columns.
litehtml::style_display flattened(litehtml::style_display display) {
    switch (display) {
        case litehtml::display_inline_table: return litehtml::display_inline_block;
        case litehtml::display_table_column:
        case litehtml::display_table_column_group: return litehtml::display_none;
        default: return litehtml::display_block;
    }
}

}  // namespace

void flattenDeepTables(const litehtml::element::ptr& root, size_t mostDepth) {
    struct Visit {
        litehtml::element* element;
        size_t tables;   // kept tables around it
        bool flattening;
    };
    std::vector<Visit> stack{{root.get(), 0, false}};   // a page nests deeper than the call stack allows
    while (!stack.empty()) {
        Visit visit = stack.back();
        stack.pop_back();
        auto* tag = dynamic_cast<litehtml::html_tag*>(visit.element);
        // Elements that are not tags are skipped, and nothing under them is visited.
        if (!tag) continue;
        litehtml::style_display& display = tag->*DisplayOf::member;
        if (isTable(display)) {
            // With mostDepth 2, for example, tables at nesting 1 and 2 are kept, and the third
            // table in, with everything below it, is flattened.
            if (visit.tables >= mostDepth) visit.flattening = true;
            else ++visit.tables;
        }
        // Only tables and their parts change; other elements under a flattened table keep their
        // display.
        if (visit.flattening && (isTable(display) || isTablePart(display))) display = flattened(display);
        for (size_t i = tag->get_children_count(); i-- > 0;)
            stack.push_back({tag->get_child(int(i)).get(), visit.tables, visit.flattening});
    }
}

}  // namespace ui::web
