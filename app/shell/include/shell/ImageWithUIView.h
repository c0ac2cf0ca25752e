// A picture of a view and everything in it, as it would be drawn now.
#pragma once

#include "ui/Image.h"
#include "ui/View.h"

namespace shell {

// A new image of the view at the main screen's scale, laid out first and
// clipped to its bounds. Transparent where nothing is drawn: the image is not
// opaque and nothing fills it. On systems before 7.0 the image takes the size
// of the view's frame, as the layer rendering of those systems did.
ui::ImagePtr imageWithUIView(ui::View& view);

}  // namespace shell
