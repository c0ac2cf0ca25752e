// Text written right to left takes its direction, and that of the digits and signs about it, from
// far away (the bidirectional algorithm reads a whole paragraph): a text holding any is laid out
// whole, never a stretch at a time.
#pragma once

#include <string_view>

namespace ui {

// Whether the text holds a letter written right to left, or an embedding or isolate of another
// direction.
bool holdsRightToLeft(std::string_view text);

}  // namespace ui
