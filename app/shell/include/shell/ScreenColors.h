// The colours every screen's own header and background use.
#pragma once

#include "ui/Color.h"

namespace shell {

// The red header bar drawn at the top of each screen, the height of the navigation bar.
inline const ui::Color kHeaderRed = ui::Color::withRGB255(226, 36, 39);
// The grey behind every screen's content.
inline const ui::Color kScreenGrey = ui::Color::withRGB255(242, 242, 242);

}  // namespace shell
