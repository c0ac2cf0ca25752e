/*
 * Turns costly litehtml boxes (tables and their parts, inline blocks and floats) into ordinary
 * ones by writing their protected display and float through member pointers. layOutPlainlyFrom
 * finds the outermost such box around where a layout ran out, then makes it and every box after it
 * in document order ordinary. The other functions test or change one element at a time.
 */
#include "web/PlainLayout.h"

#include <litehtml/html_tag.h>

#include <vector>

namespace ui::web {
namespace {

// litehtml keeps an element's display and float in protected members and offers no setters.
struct LayoutOf : litehtml::html_tag {
    // A pointer to a protected member may be formed only through a derived class's name; once
    // made, it reaches that member of any html_tag.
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
        // Columns and column groups are not shown at all once their table is a block.
        case litehtml::display_table_column_group: return litehtml::display_none;
        case litehtml::display_inline_block: case litehtml::display_inline_table: case litehtml::display_table:
            return litehtml::display_block;
        // The other table parts (cells, rows, row groups, captions) become blocks; any other
        // display, such as block or inline, is returned as it is.
        default: return isTablePart(display) ? litehtml::display_block : display;
    }
}

// Where a table part belongs: in which display it may stand.
bool belongsIn(litehtml::style_display part, litehtml::style_display around) {
    const bool table = around == litehtml::display_table || around == litehtml::display_inline_table;
    switch (part) {
        case litehtml::display_table_cell: return around == litehtml::display_table_row;
        case litehtml::display_table_row:
            return table || around == litehtml::display_table_row_group ||
                   around == litehtml::display_table_header_group || around == litehtml::display_table_footer_group;
        // Captions, row groups and columns stand only directly in a table or inline table; a row
        // group inside a row, for example, does not belong.
        default: return table;   // row groups, captions, columns
    }
}

// What a table, row or row group may hold (besides white space).
bool holdsOnlyItsParts(const litehtml::element& element) {
    const litehtml::style_display display = element.get_display();
    const bool container = display == litehtml::display_table || display == litehtml::display_inline_table ||
                           display == litehtml::display_table_row || display == litehtml::display_table_row_group ||
                           display == litehtml::display_table_header_group ||
                           display == litehtml::display_table_footer_group;
    // Elements other than tables, rows and row groups hold anything; a cell is not checked here.
    if (!container) return true;
    for (size_t i = 0; i < element.get_children_count(); ++i) {
        const auto child = element.get_child(int(i));
        // White space and hidden children are skipped; any other child that is not a part fitting
        // this container, such as a block inside a row, makes the answer false.
        if (child->is_white_space() || child->get_display() == litehtml::display_none) continue;
        if (!isTablePart(child->get_display()) || !belongsIn(child->get_display(), display)) return false;
    }
    return true;
}

}  // namespace

bool laysOutMoreThanOnce(const litehtml::element& element) {
    const auto* tag = dynamic_cast<const litehtml::html_tag*>(&element);
    return tag && tag->get_children_count() > 0 &&
           (ordinary(tag->*LayoutOf::display) != tag->*LayoutOf::display || tag->*LayoutOf::floating != litehtml::float_none);
}

bool needsAnonymousTableBoxes(const litehtml::element& element) {
    const litehtml::style_display display = element.get_display();
    const auto parent = element.parent();
    // The root has no parent and is checked against display_none, which no table part belongs in.
    if (isTablePart(display) && !belongsIn(display, parent ? parent->get_display() : litehtml::display_none)) return true;
    return !holdsOnlyItsParts(element);
}

void makeOrdinaryWithParts(litehtml::element& element) {
    // Only direct children are changed; a table part nested deeper keeps its display.
    makeOrdinary(element);
    for (size_t i = 0; i < element.get_children_count(); ++i) {
        const auto child = element.get_child(int(i));
        if (isTablePart(child->get_display())) makeOrdinary(*child);
    }
}

bool makeOrdinary(litehtml::element& element) {
    auto* tag = dynamic_cast<litehtml::html_tag*>(&element);
    // Non-tag elements and empty ones (an image) keep their kind and give false.
    if (!tag || tag->get_children_count() == 0) return false;
    litehtml::style_display& display = tag->*LayoutOf::display;
    litehtml::element_float& floating = tag->*LayoutOf::floating;
    // Worked out before writing, so the result tells whether display or float actually changed.
    const bool changed = ordinary(display) != display || floating != litehtml::float_none;
    display = ordinary(display);
    floating = litehtml::float_none;
    return changed;
}

bool layOutPlainlyFrom(const litehtml::element::ptr& root, const litehtml::element& ranOutAt) {
    const litehtml::element* from = &ranOutAt;
    // Climbs to the root, so `from` ends as the outermost ancestor that lays out more than once,
    // or ranOutAt itself when there is none.
    for (auto ancestor = ranOutAt.parent(); ancestor; ancestor = ancestor->parent())
        if (laysOutMoreThanOnce(*ancestor)) from = ancestor.get();
    bool reached = false, changed = false;
    std::vector<litehtml::element*> stack{root.get()};   // a page nests deeper than the call stack allows
    while (!stack.empty()) {
        litehtml::element* element = stack.back();
        stack.pop_back();
        // Every element popped after `from` follows it in document order (its descendants, then
        // what comes after), so all of them are made ordinary while the elements before keep their
        // look.
        reached = reached || element == from;
        if (reached) changed = makeOrdinary(*element) || changed;
        // Children are pushed last to first so the first child is popped first, which gives
        // document order.
        for (size_t i = element->get_children_count(); i-- > 0;) stack.push_back(element->get_child(int(i)).get());
    }
    return changed;
}

}  // namespace ui::web
