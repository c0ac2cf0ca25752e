#include "web/LayoutRepeats.h"

#include <litehtml/html_tag.h>

#include <vector>

namespace ui::web {
namespace {

// litehtml keeps an element's display and float in protected members and offers no setters.
struct LayoutOf : litehtml::html_tag {
    static constexpr litehtml::style_display litehtml::html_tag::*display = &LayoutOf::m_display;
    static constexpr litehtml::element_float litehtml::html_tag::*floating = &LayoutOf::m_float;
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

// The display a table, an inline block or a table part has when laid out as an ordinary box.
litehtml::style_display ordinary(litehtml::style_display display) {
    switch (display) {
        case litehtml::display_table_column:
        case litehtml::display_table_column_group: return litehtml::display_none;
        case litehtml::display_inline_block: case litehtml::display_inline_table: case litehtml::display_table:
            return litehtml::display_block;
        default: return isTablePart(display) ? litehtml::display_block : display;
    }
}

// How many times litehtml lays the content of `tag` out for each layout of `tag` itself (a table
// floated or inline measures its cells no more often than any other).
size_t layoutsOfContent(const litehtml::html_tag& tag, litehtml::style_display display, litehtml::element_float floating) {
    if (isTable(display)) return 3;
    const bool shrinksToFit = floating != litehtml::float_none || display == litehtml::display_inline_block;
    return shrinksToFit && tag.get_css_width().is_predefined() ? 2 : 1;
}

}  // namespace

void flattenRepeatedLayouts(const litehtml::element::ptr& root, size_t mostLayouts) {
    struct Visit {
        litehtml::element* element;
        size_t layouts;        // of the element, in one layout of the page
        bool inFlattenedTable; // its table parts are ordinary boxes too
    };
    std::vector<Visit> stack{{root.get(), 1, false}};   // a page nests deeper than the call stack allows
    while (!stack.empty()) {
        Visit visit = stack.back();
        stack.pop_back();
        auto* tag = dynamic_cast<litehtml::html_tag*>(visit.element);
        if (!tag) continue;
        litehtml::style_display& display = tag->*LayoutOf::display;
        litehtml::element_float& floating = tag->*LayoutOf::floating;
        size_t layouts = visit.layouts * layoutsOfContent(*tag, display, floating);
        bool inFlattenedTable = visit.inFlattenedTable;
        if (layouts > mostLayouts && tag->get_children_count() > 0) {
            inFlattenedTable = inFlattenedTable || isTable(display);
            if (!isTablePart(display)) display = ordinary(display);   // a part of a kept table only stops floating
            floating = litehtml::float_none;
            layouts = visit.layouts;
        }
        if (inFlattenedTable && isTablePart(display)) display = ordinary(display);
        for (size_t i = tag->get_children_count(); i-- > 0;)
            stack.push_back({tag->get_child(int(i)).get(), layouts, inFlattenedTable});
    }
}

}  // namespace ui::web
