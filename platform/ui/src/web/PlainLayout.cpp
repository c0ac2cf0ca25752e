#include "web/PlainLayout.h"

#include <litehtml/html_tag.h>

#include <vector>

namespace ui::web {
namespace {

// litehtml keeps an element's display and float in protected members and offers no setters.
struct LayoutOf : litehtml::html_tag {
    static constexpr litehtml::style_display litehtml::html_tag::*display = &LayoutOf::m_display;
    static constexpr litehtml::element_float litehtml::html_tag::*floating = &LayoutOf::m_float;
};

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

// Whether litehtml lays the content of `element` out more than once for each layout of it.
bool isCostly(const litehtml::element& element) {
    const auto* tag = dynamic_cast<const litehtml::html_tag*>(&element);
    return tag && tag->get_children_count() > 0 &&
           (ordinary(tag->*LayoutOf::display) != tag->*LayoutOf::display || tag->*LayoutOf::floating != litehtml::float_none);
}

// Makes `element` an ordinary box; true when it was not.
bool makeOrdinary(litehtml::element& element) {
    auto* tag = dynamic_cast<litehtml::html_tag*>(&element);
    if (!tag || tag->get_children_count() == 0) return false;
    litehtml::style_display& display = tag->*LayoutOf::display;
    litehtml::element_float& floating = tag->*LayoutOf::floating;
    const bool changed = ordinary(display) != display || floating != litehtml::float_none;
    display = ordinary(display);
    floating = litehtml::float_none;
    return changed;
}

}  // namespace

bool layOutPlainlyFrom(const litehtml::element::ptr& root, const litehtml::element& ranOutAt) {
    const litehtml::element* from = &ranOutAt;
    for (auto ancestor = ranOutAt.parent(); ancestor; ancestor = ancestor->parent())
        if (isCostly(*ancestor)) from = ancestor.get();
    bool reached = false, changed = false;
    std::vector<litehtml::element*> stack{root.get()};   // a page nests deeper than the call stack allows
    while (!stack.empty()) {
        litehtml::element* element = stack.back();
        stack.pop_back();
        reached = reached || element == from;
        if (reached) changed = makeOrdinary(*element) || changed;
        for (size_t i = element->get_children_count(); i-- > 0;) stack.push_back(element->get_child(int(i)).get());
    }
    return changed;
}

}  // namespace ui::web
