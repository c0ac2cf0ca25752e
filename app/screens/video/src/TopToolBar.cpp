/*
 * Supplies a clear, empty view for the player's top strip.
 */
#include "screens/video/TopToolBar.h"

namespace screens::video {

TopToolBar::TopToolBar(const ui::Rect& frame) : ui::View(frame) { setBackgroundColor(ui::Color::clearColor()); }

}  // namespace screens::video
