// What a style sheet costs litehtml beyond reading it: every selector is tried against every
// element of the page, so its cost is its selectors times the page's elements.
#pragma once

#include <cstddef>
#include <string_view>

namespace ui::web {

// The selectors of a sheet's rules, those inside grouping rules (@media, @supports) included.
// Declarations, comments, strings and at-rules such as @font-face count nothing.
size_t selectorCount(std::string_view css);

}  // namespace ui::web
