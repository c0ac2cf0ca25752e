// Composition of a view tree into pixels: frames, transforms, alpha,
// clipping, hidden views, corner radii, borders and shadows, with running
// animations at the clock's current time.
#pragma once

#include "ui/Image.h"

namespace ui {

class Context;
class View;

// Draws `view` and its subviews into `context`, whose origin is the view's
// superview origin (the view lands at its frame).
void drawViewTree(View& view, Context& context);

// Draws `view` and its subviews in the coordinates of its own bounds: for
// snapshots of a view. Lays the tree out first.
void drawViewHierarchy(View& view, Context& context);

// A new image of the view's bounds at `scale`: transparent where nothing is
// drawn unless `opaque` (then white underneath).
ImagePtr snapshotView(View& view, double scale, bool opaque = false);

class Window;

// The whole screen as hosts show it: black where the window leaves it
// uncovered, the window's tree with the on-screen keyboard (while it is up)
// over the screens and under the alerts and sheets, then the status bar
// unless the application hides it. Lays the window out first. Window size in points times `scale`.
// `reuse`, the screen composed before, is drawn over when nobody else holds it (see Image::render).
ImagePtr composeScreen(Window& window, double scale, ImagePtr reuse = nullptr);
// The scale the last screen was composed at, the main screen's before the first: what views that
// draw ahead of their frames draw for.
double composedScale();

}  // namespace ui
