// Whether the screen may show something new since it was last composed. Views mark every change of
// their tree, geometry, look and content (setNeedsDisplay for what draw() paints), and what is drawn
// over them (status bar, keyboard, brightness) marks its own; running animations are asked apart
// (anyAnimationRunning). A host composes and presents again only when the count moved.
#pragma once

#include <cstdint>

namespace ui {

// Main thread only.
void markScreenChanged();
uint64_t screenChangeCount();

}  // namespace ui
