// Multi-line text measuring inside a box, as the knowledge map sizes its labels: lines break
// between characters within the box's width, and only the lines that fit the box's height count.
#pragma once

#include <string_view>

#include "ui/Font.h"
#include "ui/Geometry.h"

namespace knowledgemap {

// Through the current ui::TextMeasurer. An empty text measures (0, 0).
ui::Size measureInBox(std::string_view text, const ui::Font& font, ui::Size box);

// The box of node labels: 280 points wide, 200 high.
inline constexpr ui::Size kNodeLabelBox{280, 200};

}  // namespace knowledgemap
