// Colours of the knowledge map, written as six hexadecimal digits (red, green, blue) without "#".
#pragma once

#include <string_view>

#include "ui/Color.h"

namespace knowledgemap {

class ViewUtils {
public:
    // Characters 0-1, 2-3 and 4-5 as red, green and blue over 255, alpha 1. A text shorter than
    // six characters, or with a pair that is not hexadecimal, gives opaque black.
    static ui::Color getColor(std::string_view hex);
};

}  // namespace knowledgemap
