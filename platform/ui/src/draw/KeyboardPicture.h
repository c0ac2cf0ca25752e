// The on-screen keyboard as the screen shows it: letter keys with their
// captions, shift, delete, the number switch, the space bar and return.
#pragma once

#include <string>
#include <vector>

#include "ui/Font.h"
#include "ui/Geometry.h"

namespace ui {

class Context;

struct KeyCap {
    enum class Kind { Letter, Space, Shift, Delete, Function };
    Rect frame;           // in the coordinates the keyboard's frame is given in
    std::string caption;  // empty for shift and delete, which are drawn as symbols
    Kind kind;
    Font font;
};

// The keys of a keyboard occupying `frame`, row by row.
std::vector<KeyCap> keyboardKeys(const Rect& frame);

void drawKeyboard(Context& context, const Rect& frame);

}  // namespace ui
