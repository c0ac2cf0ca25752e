// What a page is laid out as once one layout of it spent its budget (MeteredElement.h). litehtml
// lays a table's cells out about three times (for their narrowest and widest and at the width
// they get) and a shrink-to-fit box's content (a float or an inline block whose width is not
// given) twice, and each layout of a box repeats all of this inside it, so such boxes inside one
// another, or many of them, cost time without end. The rest of the page from the costly box the
// budget ran out in is laid out as ordinary boxes: a float stays in the flow, inline blocks,
// tables and their parts become blocks (a table's columns nothing). A box with nothing inside (an
// image) keeps its kind. What came before keeps its look: it was laid out within the budget.
// The same ordinary boxes stand in for table parts past their own budget while the page is styled.
#pragma once

#include <litehtml/litehtml.h>

namespace ui::web {

// Makes the boxes of the page under `root`, from the outermost table, table part, float or inline
// block around `ranOutAt` (or `ranOutAt` itself) on in document order, ordinary ones. True when a
// box changed.
bool layOutPlainlyFrom(const litehtml::element::ptr& root, const litehtml::element& ranOutAt);

// Whether litehtml lays what `element` holds out more than once for each layout of it: a table
// or a table part, an inline block or a float, holding something.
bool laysOutMoreThanOnce(const litehtml::element& element);
// Makes `element` an ordinary box (see above); true when it was not.
bool makeOrdinary(litehtml::element& element);
// Whether litehtml puts table boxes of its own around or inside `element`: a table part outside
// the part or table it belongs in, or a table or part holding what does not belong in it.
bool needsAnonymousTableBoxes(const litehtml::element& element);
// Makes `element` and the table parts it holds ordinary boxes.
void makeOrdinaryWithParts(litehtml::element& element);

}  // namespace ui::web
