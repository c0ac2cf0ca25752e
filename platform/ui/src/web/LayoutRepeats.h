// Boxes whose content litehtml lays out more than once, nested. A table lays its cells out about
// three times (for their narrowest and widest and at the width they get); a shrink-to-fit box (a
// float or an inline block whose width is not given) lays its content out twice (to measure it,
// then at the width found). Each layout of a box repeats all of this inside it, so such boxes
// inside one another cost time exponential in their depth: twenty floats a second, sixty a
// minute. (Boxes placed absolutely are laid out again only where they stand, not for each box
// around them.) PageBounds keeps table tags a few deep; this bounds the repeats of every kind.
#pragma once

#include <litehtml/litehtml.h>

#include <cstddef>

namespace ui::web {

// Every box in the tree under `root` whose content one layout of the page would lay out more
// than `mostLayouts` times is laid out as an ordinary box instead: a float stays in the flow,
// inline blocks, tables and their parts become blocks (a table's columns nothing). A box with
// nothing inside (an image) keeps its kind. Call once the document is made, before it is laid
// out.
void flattenRepeatedLayouts(const litehtml::element::ptr& root, size_t mostLayouts);

}  // namespace ui::web
