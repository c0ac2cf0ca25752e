// The page's markup cut down before the HTML parser builds it. The parser's work grows faster
// than the page: each tag looks through the elements open around it, and formatting elements
// left open are built again for every paragraph after them, so 50 KB can cost seconds and
// gigabytes. A quick scan follows the tags roughly as the parser will and drops what would make
// that work grow past the page bounds.
#pragma once

#include <string>
#include <string_view>

#include "web/layout/PageBounds.h"

namespace ui::web {

// The markup as the parser gets it, and whether its end was cut off.
struct BoundedMarkup {
    std::string markup;
    bool cut = false;
};

// `html` with start tags dropped (and their end tags) past `mostParseDepth` open elements or
// `mostOpenFormatting` formatting elements left open, and cut where the elements the parser would
// build pass `mostParsedElements`. Text, comments and everything else stay as they were.
BoundedMarkup withinParseBounds(std::string_view html, const PageBounds& bounds);

}  // namespace ui::web
