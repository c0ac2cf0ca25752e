// The style every page starts from: how HTML elements look before the page's
// own CSS, and the elements that are never shown (scripts and embedded code).
#pragma once

namespace ui::web {

extern const char* const kDefaultStyleSheet;

}  // namespace ui::web
