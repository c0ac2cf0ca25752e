// The order in which Tab and Shift+Tab take the focus through a screen's text inputs.
#pragma once

#include <vector>

namespace ui {

class View;
class Window;

// The text inputs of the screen `focused` is on (the view of the nearest controller holding it)
// that are shown, in reading order: top to bottom, then left to right. Those under the keyboard
// count: Tab reaches what a finger could only reach with the keyboard down.
std::vector<View*> tabOrder(View& focused);

// With no input focused: the shown text inputs of the window that a finger could touch (on the
// screen on top, under no other screen or alert), in reading order.
std::vector<View*> reachableTextInputs(Window& window);

}  // namespace ui
